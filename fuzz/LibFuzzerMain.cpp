// libFuzzer entry of one target; the build names the target with KELMORA_FUZZ_TARGET.
#include <cstdlib>

#include "fuzz/LinkFuzzTargets.hpp"

namespace {

constexpr auto targetIndex() {
  for (std::size_t i = 0; i < std::size(kelmora::fuzz::targets); ++i) {
    if (kelmora::fuzz::targets[i].name == KELMORA_FUZZ_TARGET) return i;
  }
  return std::size(kelmora::fuzz::targets);
}
static_assert(targetIndex() < std::size(kelmora::fuzz::targets), "unknown fuzz target");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kelmora::fuzz::targets[targetIndex()].run(data, size);
}
