#pragma once
// One complete set of conversion options, its derived quality and byte limit, and the three presets.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "Shared/Conversion/ImageConvertOptions.hpp"

namespace kelmora {

struct ImageConvertSettings {
  ImageConvertOutputFormat format = ImageConvertOutputFormat::webp;
  std::optional<std::int64_t> maxWidth;   // absent or below 1: no bound
  std::optional<std::int64_t> maxHeight;  // absent or below 1: no bound
  bool sizeLimitEnabled = false;
  double sizeLimitValue = 500.0;
  ImageConvertSizeLimitUnit sizeLimitUnit = ImageConvertSizeLimitUnit::kilobytes;
  ImageConvertQualityStrategy qualityStrategy = ImageConvertQualityStrategy::high;
  double customQuality = 0.9;
  ImageConvertColorProfile colorProfile = ImageConvertColorProfile::sRGB;
  bool includeMetadata = true;
  bool includeKelmoraAttributes = true;
  bool includeLocation = false;
  ImageConvertDestinationMode destinationMode = ImageConvertDestinationMode::chosenFolder;
  bool jpegBackgroundWhite = true;

  // The fourteen fields in declaration order; only customQuality is clamped (into 0.05...1.0, NaN -> 0.05).
  // Assigning the field later and decoding do not clamp.
  static ImageConvertSettings make(ImageConvertOutputFormat format, std::optional<std::int64_t> maxWidth,
                                   std::optional<std::int64_t> maxHeight, bool sizeLimitEnabled,
                                   double sizeLimitValue, ImageConvertSizeLimitUnit sizeLimitUnit,
                                   ImageConvertQualityStrategy qualityStrategy, double customQuality,
                                   ImageConvertColorProfile colorProfile, bool includeMetadata,
                                   bool includeKelmoraAttributes, bool includeLocation,
                                   ImageConvertDestinationMode destinationMode, bool jpegBackgroundWhite);

  static ImageConvertSettings webshop();
  static ImageConvertSettings highQuality();
  static ImageConvertSettings originalSize();

  // The strategy's fixed quality, or customQuality for `custom`.
  double effectiveQuality() const;
  // Absent when the limit is disabled or its byte count is below 1.
  std::optional<std::int64_t> sizeLimitBytes() const;

  bool operator==(const ImageConvertSettings&) const = default;
};

// JSON form: keys are the field names; maxWidth/maxHeight only when present. to_json throws
// JsonEncodeError for a non-finite double; from_json throws nlohmann::json exceptions for a
// missing required key, a wrong kind or an unknown enumeration text (no partial record).
void to_json(nlohmann::json& json, const ImageConvertSettings& settings);
void from_json(const nlohmann::json& json, ImageConvertSettings& settings);

}  // namespace kelmora
