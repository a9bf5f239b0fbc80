/*
 * Maps the option enums to and from their stored text and answers questions about formats, default
 * quality and byte limits. Each text table serves both directions: rawValue indexes it by
 * enumerator value, and the matching FromRaw function searches it through parse, so a value
 * survives the round trip. Nothing here keeps state.
 */
#include "Shared/Conversion/ImageConvertOptions.hpp"

#include <cmath>
#include <limits>

namespace kelmora {
namespace {

// Casts the index of the matching name to E, which is right only while the enumerators count up
// from 0 in the order of the names. "webp" stands at index 2 of kFormatNames and so gives
// ImageConvertOutputFormat::webp.
template <typename E, std::size_t N>
std::optional<E> parse(std::string_view raw, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == raw) return static_cast<E>(i);
  }
  return std::nullopt;
}

// The tables must follow the order of their enums. The texts are also what gets stored, so
// changing one makes values saved under the old text parse as nothing.
constexpr std::array<std::string_view, 5> kFormatNames{"jpeg", "png", "webp", "heic", "tiff"};
constexpr std::array<std::string_view, 4> kStrategyNames{"high", "medium", "low", "custom"};
constexpr std::array<std::string_view, 2> kProfileNames{"sRGB", "preserveSource"};
constexpr std::array<std::string_view, 2> kUnitNames{"kilobytes", "megabytes"};
constexpr std::array<std::string_view, 2> kModeNames{"besideOriginal", "chosenFolder"};

}  // namespace

std::string_view rawValue(ImageConvertOutputFormat v) {
  // There is no range check here or in the overloads below, so the argument must be a declared
  // enumerator.
  return kFormatNames[static_cast<std::size_t>(v)];
}
std::string_view rawValue(ImageConvertQualityStrategy v) {
  return kStrategyNames[static_cast<std::size_t>(v)];
}
std::string_view rawValue(ImageConvertColorProfile v) {
  return kProfileNames[static_cast<std::size_t>(v)];
}
std::string_view rawValue(ImageConvertSizeLimitUnit v) {
  return kUnitNames[static_cast<std::size_t>(v)];
}
std::string_view rawValue(ImageConvertDestinationMode v) {
  return kModeNames[static_cast<std::size_t>(v)];
}

std::optional<ImageConvertOutputFormat> outputFormatFromRaw(std::string_view raw) {
  return parse<ImageConvertOutputFormat>(raw, kFormatNames);
}
std::optional<ImageConvertQualityStrategy> qualityStrategyFromRaw(std::string_view raw) {
  return parse<ImageConvertQualityStrategy>(raw, kStrategyNames);
}
std::optional<ImageConvertColorProfile> colorProfileFromRaw(std::string_view raw) {
  return parse<ImageConvertColorProfile>(raw, kProfileNames);
}
std::optional<ImageConvertSizeLimitUnit> sizeLimitUnitFromRaw(std::string_view raw) {
  return parse<ImageConvertSizeLimitUnit>(raw, kUnitNames);
}
std::optional<ImageConvertDestinationMode> destinationModeFromRaw(std::string_view raw) {
  return parse<ImageConvertDestinationMode>(raw, kModeNames);
}

std::string_view pathExtension(ImageConvertOutputFormat format) {
  return format == ImageConvertOutputFormat::jpeg ? "jpg" : rawValue(format);
}

std::string_view displayName(ImageConvertOutputFormat format) {
  constexpr std::array<std::string_view, 5> names{"JPEG", "PNG", "WebP", "HEIC", "TIFF"};
  // The array is local, but its views refer to string literals, so the result stays valid after
  // the return.
  return names[static_cast<std::size_t>(format)];
}

bool supportsAlpha(ImageConvertOutputFormat format) {
  return format != ImageConvertOutputFormat::jpeg;
}

bool supportsLossyQuality(ImageConvertOutputFormat format) {
  // A new format counts as not lossy until it is named here.
  return format == ImageConvertOutputFormat::jpeg || format == ImageConvertOutputFormat::webp ||
         format == ImageConvertOutputFormat::heic;
}

double defaultQuality(ImageConvertQualityStrategy strategy) {
  switch (strategy) {
    case ImageConvertQualityStrategy::high:
      return 0.92;
    case ImageConvertQualityStrategy::medium:
      return 0.80;
    case ImageConvertQualityStrategy::low:
      return 0.65;
    case ImageConvertQualityStrategy::custom:
      return 0.90;
  }
  // Reached only for a value outside the enumerators, which is treated like custom.
  return 0.90;
}

std::int64_t byteCount(ImageConvertSizeLimitUnit unit, double value) {
  // Written as a negated test because every comparison with NaN is false; value <= 0 would let NaN
  // through.
  if (!(value > 0)) return 0;  // also NaN
  double bytes = value * 1024.0;
  // Megabytes are scaled twice: 1.5 gives 1536, then 1,572,864 bytes.
  if (unit == ImageConvertSizeLimitUnit::megabytes) bytes *= 1024.0;
  // A tiny positive value can still end as 0: 0.0004 kilobytes is 0.4096 bytes.
  bytes = std::round(bytes);
  // 2^63 is exactly representable; anything at or above it would overflow the conversion.
  constexpr double kLimit = 9223372036854775808.0;
  // Infinity is caught here as well.
  if (bytes >= kLimit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(bytes);
}

}  // namespace kelmora
