/*
 * Builds the preset settings, derives the quality and byte limit a conversion uses, and maps
 * settings to and from JSON. Presets pass through make, which bounds the custom quality, while
 * decoding fills the fields directly and keeps the number it reads. The small read helpers check
 * presence and kind before extracting a value and report problems through one throwing function.
 * Decoding works on a local copy that is handed over only at the end.
 */
#include "Shared/Conversion/ImageConvertSettings.hpp"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "Shared/Json/JsonError.hpp"

namespace kelmora {
namespace {

using nlohmann::json;

// Raises a type from the nlohmann exception family, so a caller that catches
// nlohmann::json::exception also gets these errors. Being noreturn, it lets the helpers below use
// a value right after their check.
[[noreturn]] void fail(const std::string& what) {
  throw json::other_error::create(501, what, nullptr);
}

// The returned reference points into object, so it must not outlive it.
const json& required(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) fail(std::string("missing key ") + key);
  return *it;
}

bool readBool(const json& object, const char* key) {
  const json& v = required(object, key);
  if (!v.is_boolean()) fail(std::string("not a Boolean: ") + key);
  return v.get<bool>();
}

double readDouble(const json& object, const char* key) {
  const json& v = required(object, key);
  // Accepts integers as well as fractions, so a limit written as 500 reads as 500.0. A null is not
  // a number and is refused.
  if (!v.is_number()) fail(std::string("not a number: ") + key);
  return v.get<double>();
}

// Absent and null both mean no value; a number with a fractional form such as 1600.0 is refused
// rather than rounded.
std::optional<std::int64_t> readOptionalInt(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  // Unsigned values must be handled first, because is_number_integer is also true for them and a
  // plain signed read would wrap. 9223372036854775808, one above the signed maximum, fails here.
  if (it->is_number_unsigned()) {
    if (it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      fail(std::string("out of range: ") + key);
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  if (!it->is_number_integer()) fail(std::string("not an integer: ") + key);
  return it->get<std::int64_t>();
}

// The parse function turns the stored text into the enumeration and returns nothing for a text it
// doesn't know, which becomes an error instead of a silent default.
template <typename E>
E readEnum(const json& object, const char* key, std::optional<E> (*parse)(std::string_view)) {
  const json& v = required(object, key);
  if (!v.is_string()) fail(std::string("not a text: ") + key);
  auto parsed = parse(v.get_ref<const std::string&>());
  if (!parsed) fail(std::string("unknown value for ") + key);
  return *parsed;
}

// JSON has no form for NaN or infinity, and nlohmann would write them as null, which readDouble
// then refuses. Stopping at encode time keeps such a record from being written.
double finite(double value, const char* key) {
  if (!std::isfinite(value)) throw JsonEncodeError(JsonErrorKind::nonFinite, "non-finite number", key);
  return value;
}

}  // namespace

ImageConvertSettings ImageConvertSettings::make(
    ImageConvertOutputFormat format, std::optional<std::int64_t> maxWidth,
    std::optional<std::int64_t> maxHeight, bool sizeLimitEnabled, double sizeLimitValue,
    ImageConvertSizeLimitUnit sizeLimitUnit, ImageConvertQualityStrategy qualityStrategy,
    double customQuality, ImageConvertColorProfile colorProfile, bool includeMetadata,
    bool includeKelmoraAttributes, bool includeLocation, ImageConvertDestinationMode destinationMode,
    bool jpegBackgroundWhite) {
  double clamped = customQuality;
  // The negated comparison is deliberate: NaN fails every comparison, so it lands on 0.05 here,
  // whereas clamped < 0.05 would let it through. An input of 1.7 becomes 1.0 on the next line.
  if (!(clamped >= 0.05)) clamped = 0.05;
  if (clamped > 1.0) clamped = 1.0;
  // The values are matched to the members by position, so this list must follow the declaration
  // order in the struct. Swapping two neighbouring bools would still compile and change the
  // meaning.
  return ImageConvertSettings{format,
                              maxWidth,
                              maxHeight,
                              sizeLimitEnabled,
                              sizeLimitValue,
                              sizeLimitUnit,
                              qualityStrategy,
                              clamped,
                              colorProfile,
                              includeMetadata,
                              includeKelmoraAttributes,
                              includeLocation,
                              destinationMode,
                              jpegBackgroundWhite};
}

ImageConvertSettings ImageConvertSettings::webshop() {
  // The size limit is off, so 500 kilobytes is only the value waiting there if the limit is
  // switched on. The 1600 bounds apply to both sides.
  return make(ImageConvertOutputFormat::webp, 1600, 1600, false, 500.0, ImageConvertSizeLimitUnit::kilobytes,
              ImageConvertQualityStrategy::high, 0.9, ImageConvertColorProfile::sRGB, true, true, false,
              ImageConvertDestinationMode::chosenFolder, true);
}

ImageConvertSettings ImageConvertSettings::highQuality() {
  return make(ImageConvertOutputFormat::jpeg, std::nullopt, std::nullopt, false, 500.0,
              ImageConvertSizeLimitUnit::kilobytes, ImageConvertQualityStrategy::high, 0.9,
              ImageConvertColorProfile::sRGB, true, true, false, ImageConvertDestinationMode::chosenFolder,
              true);
}

// Starts from highQuality, which sets no width or height bound, and changes only the colour
// profile. A later change to highQuality therefore carries over to this preset.
ImageConvertSettings ImageConvertSettings::originalSize() {
  ImageConvertSettings s = highQuality();
  s.colorProfile = ImageConvertColorProfile::preserveSource;
  return s;
}

// For the custom strategy the stored number is returned as it is; a value assigned directly or
// decoded from JSON has not been through the clamp in make.
double ImageConvertSettings::effectiveQuality() const {
  return qualityStrategy == ImageConvertQualityStrategy::custom ? customQuality
                                                                : defaultQuality(qualityStrategy);
}

std::optional<std::int64_t> ImageConvertSettings::sizeLimitBytes() const {
  if (!sizeLimitEnabled) return std::nullopt;
  std::int64_t bytes = byteCount(sizeLimitUnit, sizeLimitValue);
  // A limit that comes to less than one byte counts as no limit, so callers that get a value can
  // rely on it being at least 1.
  if (bytes < 1) return std::nullopt;
  return bytes;
}

void to_json(nlohmann::json& j, const ImageConvertSettings& s) {
  j = json::object();
  j["format"] = rawValue(s.format);
  // An absent bound leaves its key out instead of writing null; readOptionalInt reads both forms
  // back as absent.
  if (s.maxWidth) j["maxWidth"] = *s.maxWidth;
  if (s.maxHeight) j["maxHeight"] = *s.maxHeight;
  j["sizeLimitEnabled"] = s.sizeLimitEnabled;
  j["sizeLimitValue"] = finite(s.sizeLimitValue, "sizeLimitValue");
  j["sizeLimitUnit"] = rawValue(s.sizeLimitUnit);
  j["qualityStrategy"] = rawValue(s.qualityStrategy);
  j["customQuality"] = finite(s.customQuality, "customQuality");
  j["colorProfile"] = rawValue(s.colorProfile);
  j["includeMetadata"] = s.includeMetadata;
  j["includeKelmoraAttributes"] = s.includeKelmoraAttributes;
  j["includeLocation"] = s.includeLocation;
  j["destinationMode"] = rawValue(s.destinationMode);
  j["jpegBackgroundWhite"] = s.jpegBackgroundWhite;
}

void from_json(const nlohmann::json& j, ImageConvertSettings& out) {
  // Checked up front so that a wrong top-level kind is reported as such and not as a missing
  // format key.
  if (!j.is_object()) fail("settings is not an object");
  ImageConvertSettings s;
  s.format = readEnum<ImageConvertOutputFormat>(j, "format", outputFormatFromRaw);
  s.maxWidth = readOptionalInt(j, "maxWidth");
  s.maxHeight = readOptionalInt(j, "maxHeight");
  s.sizeLimitEnabled = readBool(j, "sizeLimitEnabled");
  s.sizeLimitValue = readDouble(j, "sizeLimitValue");
  s.sizeLimitUnit = readEnum<ImageConvertSizeLimitUnit>(j, "sizeLimitUnit", sizeLimitUnitFromRaw);
  s.qualityStrategy = readEnum<ImageConvertQualityStrategy>(j, "qualityStrategy", qualityStrategyFromRaw);
  s.customQuality = readDouble(j, "customQuality");
  s.colorProfile = readEnum<ImageConvertColorProfile>(j, "colorProfile", colorProfileFromRaw);
  s.includeMetadata = readBool(j, "includeMetadata");
  s.includeKelmoraAttributes = readBool(j, "includeKelmoraAttributes");
  s.includeLocation = readBool(j, "includeLocation");
  s.destinationMode = readEnum<ImageConvertDestinationMode>(j, "destinationMode", destinationModeFromRaw);
  s.jpegBackgroundWhite = readBool(j, "jpegBackgroundWhite");
  // Reached only when each read above has succeeded, so a failed decode leaves the caller's
  // settings unchanged.
  out = s;
}

}  // namespace kelmora
