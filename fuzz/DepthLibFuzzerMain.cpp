// libFuzzer entry of one depth target; the build names the target with KELMORA_FUZZ_TARGET.
#include "fuzz/DepthFuzzTargets.hpp"

namespace {

constexpr auto depthTargetIndex() {
  for (std::size_t i = 0; i < std::size(kelmora::fuzz::depthTargets); ++i) {
    if (kelmora::fuzz::depthTargets[i].name == KELMORA_FUZZ_TARGET) return i;
  }
  return std::size(kelmora::fuzz::depthTargets);
}
static_assert(depthTargetIndex() < std::size(kelmora::fuzz::depthTargets), "unknown fuzz target");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kelmora::fuzz::depthTargets[depthTargetIndex()].run(data, size);
}
