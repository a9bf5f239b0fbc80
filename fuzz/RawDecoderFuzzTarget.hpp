#pragma once

// Fuzz target of the RAW decoder: RAW files are outside input (a camera, a card, a phone), so any bytes
// must end in a refusal or in a well-formed image, never in a crash, a hang or an allocation beyond the
// caps. The bytes are written to a file of their own (LibRaw opens files the way the application does)
// and go through open, the as-shot neutral and a small half-size decode. The same function runs under
// libFuzzer (fuzz_raw_decoder) and in the test suite, which replays damaged chart files through it.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/ImageIO/RawDevelopDecoder.hpp"

namespace kelmora::fuzz {

inline void rawCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

// At most 16 megapixels: the decoder refuses larger headers before unpacking, so a fuzzer cannot
// spend its time on a claimed 100,000 × 100,000 sensor.
inline constexpr std::uint64_t rawFuzzMaxPixels = std::uint64_t{1} << 24;

inline int rawDecoder(const std::uint8_t* data, std::size_t size) {
  std::string name = (std::filesystem::temp_directory_path() / "kelmora-rawfuzz-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const auto n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (written == size) {
    if (auto opened = RawDevelopDecoder::open(name, rawFuzzMaxPixels)) {
      auto& decoder = **opened;
      rawCheck(decoder.nativeWidth() > 0 && decoder.nativeHeight() > 0, "an opened file has a size");
      rawCheck(
          std::uint64_t(decoder.nativeWidth()) * std::uint64_t(decoder.nativeHeight()) <= rawFuzzMaxPixels,
          "an opened file is within the pixel cap");
      if (const auto neutral = decoder.asShotNeutral()) {
        rawCheck(neutral->temperature >= ShootingColorTemperature::minKelvin &&
                     neutral->temperature <= ShootingColorTemperature::maxKelvin &&
                     neutral->tint >= ShootingColorTemperature::minTint &&
                     neutral->tint <= ShootingColorTemperature::maxTint,
                 "the as-shot neutral is within the sliders' range");
      }
      RawDevelopDecoder::Options options;
      options.maxPixel = 64;
      if (auto image = decoder.decodeHalfSize(options)) {
        rawCheck(image->width > 0 && image->height > 0, "a decoded image has a size");
        rawCheck(image->rgb.size() == std::size_t(image->width) * std::size_t(image->height) * 3,
                 "a decoded image holds three samples a pixel");
        for (const float v : image->rgb) rawCheck(std::isfinite(v), "decoded samples are finite");
      }
    }
  }
  std::remove(name.c_str());
  return 0;
}

}  // namespace kelmora::fuzz
