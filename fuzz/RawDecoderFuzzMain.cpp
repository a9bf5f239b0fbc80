// libFuzzer entry of the RAW decoder's target.
#include "fuzz/RawDecoderFuzzTarget.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kelmora::fuzz::rawDecoder(data, size);
}
