#pragma once
// The five closed option sets of a conversion. Each is written to JSON and user defaults as its case name.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelmora {

enum class ImageConvertOutputFormat { jpeg, png, webp, heic, tiff };
enum class ImageConvertQualityStrategy { high, medium, low, custom };
enum class ImageConvertColorProfile { sRGB, preserveSource };
enum class ImageConvertSizeLimitUnit { kilobytes, megabytes };
enum class ImageConvertDestinationMode { besideOriginal, chosenFolder };

inline constexpr std::array kImageConvertOutputFormats{
    ImageConvertOutputFormat::jpeg, ImageConvertOutputFormat::png, ImageConvertOutputFormat::webp,
    ImageConvertOutputFormat::heic, ImageConvertOutputFormat::tiff};

// Raw values: the case names, exactly. Parsing is case-sensitive and gives nothing for any other text.
std::string_view rawValue(ImageConvertOutputFormat format);
std::string_view rawValue(ImageConvertQualityStrategy strategy);
std::string_view rawValue(ImageConvertColorProfile profile);
std::string_view rawValue(ImageConvertSizeLimitUnit unit);
std::string_view rawValue(ImageConvertDestinationMode mode);
std::optional<ImageConvertOutputFormat> outputFormatFromRaw(std::string_view raw);
std::optional<ImageConvertQualityStrategy> qualityStrategyFromRaw(std::string_view raw);
std::optional<ImageConvertColorProfile> colorProfileFromRaw(std::string_view raw);
std::optional<ImageConvertSizeLimitUnit> sizeLimitUnitFromRaw(std::string_view raw);
std::optional<ImageConvertDestinationMode> destinationModeFromRaw(std::string_view raw);

// "jpg" for jpeg; the raw value for the others.
std::string_view pathExtension(ImageConvertOutputFormat format);
// Not localised: "JPEG", "PNG", "WebP", "HEIC", "TIFF".
std::string_view displayName(ImageConvertOutputFormat format);
// False for JPEG only: JPEG output is flattened onto the chosen background.
bool supportsAlpha(ImageConvertOutputFormat format);
// JPEG, WebP and HEIC take a quality and take part in the size-limit search.
bool supportsLossyQuality(ImageConvertOutputFormat format);

// 0.92, 0.80, 0.65 and 0.90 for custom.
double defaultQuality(ImageConvertQualityStrategy strategy);

// A size-limit value in bytes: negative or NaN counts as 0, KB = 1024 B, MB = 1,048,576 B, rounded half away
// from zero. Values beyond the 64-bit range are capped at its maximum instead of overflowing.
std::int64_t byteCount(ImageConvertSizeLimitUnit unit, double value);

}  // namespace kelmora
