// Guards against settings and profiles that decode partially, accept wrong enum texts, or overflow when a
// limit is huge.
#include "Shared/Conversion/ImageConvertSettings.hpp"

#include "Shared/Conversion/ImageConvertProfile.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Shared/Json/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using nlohmann::json;

TEST(ImageConvertSettings, PresetsRoundTripAndWriteOnlyPresentSizes) {
  for (const auto& preset : {ImageConvertSettings::webshop(), ImageConvertSettings::highQuality(),
                             ImageConvertSettings::originalSize()}) {
    json j = preset;
    // The two size limits are left out when they are absent and not written as null, which
    // explains the difference of two keys.
    EXPECT_EQ(j.size(), preset.maxWidth ? 14u : 12u);
    EXPECT_EQ(j.get<ImageConvertSettings>(), preset);
  }
  json web = ImageConvertSettings::webshop();
  EXPECT_EQ(web["format"], "webp");
  EXPECT_EQ(web["maxWidth"], 1600);
  EXPECT_EQ(ImageConvertSettings::originalSize().colorProfile, ImageConvertColorProfile::preserveSource);
  EXPECT_NE(ImageConvertSettings::originalSize(), ImageConvertSettings::highQuality());
}

TEST(ImageConvertSettings, DecodingIsStrictAndAllOrNothing) {
  const json good = ImageConvertSettings::highQuality();
  struct Case {
    const char* what;
    std::function<void(json&)> edit;
    bool decodes;
  };
  // An optional size may be null and unknown keys are ignored, but other fields must be present
  // with the right type. Enum texts match exactly, including case. The fractional row matters
  // because the JSON library would otherwise cut 12.5 down to 12 without an error.
  const Case cases[] = {
      {"unchanged", [](json&) {}, true},
      {"maxWidth null", [](json& j) { j["maxWidth"] = nullptr; }, true},
      {"extra key", [](json& j) { j["somethingElse"] = 3; }, true},
      {"format jpg", [](json& j) { j["format"] = "jpg"; }, false},
      {"format JPEG", [](json& j) { j["format"] = "JPEG"; }, false},
      {"missing jpegBackgroundWhite", [](json& j) { j.erase("jpegBackgroundWhite"); }, false},
      {"missing format", [](json& j) { j.erase("format"); }, false},
      {"Boolean as number", [](json& j) { j["includeMetadata"] = 1; }, false},
      {"maxWidth as text", [](json& j) { j["maxWidth"] = "1600"; }, false},
      {"maxWidth fractional", [](json& j) { j["maxWidth"] = 12.5; }, false},
      {"unit unknown", [](json& j) { j["sizeLimitUnit"] = "bytes"; }, false},
  };
  for (const auto& c : cases) {
    // Each row edits a fresh copy, so that one broken field can't hide the effect of the next.
    json j = good;
    c.edit(j);
    bool decoded = true;
    try {
      (void)j.get<ImageConvertSettings>();
    } catch (const json::exception&) {
      // Only the library's own exceptions count as a refusal; another type would escape and fail
      // the test.
      decoded = false;
    }
    EXPECT_EQ(decoded, c.decodes) << c.what;
  }
  EXPECT_THROW((void)json::array().get<ImageConvertSettings>(), json::exception);
}

TEST(ImageConvertSettings, ClampsCustomQualityOnlyWhenMade) {
  auto make = [](double q) {
    return ImageConvertSettings::make(ImageConvertOutputFormat::jpeg, {}, {}, false, 1,
                                      ImageConvertSizeLimitUnit::kilobytes,
                                      ImageConvertQualityStrategy::custom, q, ImageConvertColorProfile::sRGB,
                                      true, true, false, ImageConvertDestinationMode::chosenFolder, true);
  };
  EXPECT_DOUBLE_EQ(make(0.01).customQuality, 0.05);
  EXPECT_DOUBLE_EQ(make(1.5).customQuality, 1.0);
  // NaN compares false with both bounds, so an ordinary clamp would let it through. It has to end
  // at the lower bound.
  EXPECT_DOUBLE_EQ(make(std::nan("")).customQuality, 0.05);
  EXPECT_DOUBLE_EQ(make(0.3).effectiveQuality(), 0.3);

  // Decoding keeps the stored 0.01 although make would raise it to 0.05. Code that reads decoded
  // settings can't rely on the lower bound.
  json j = make(0.5);
  j["customQuality"] = 0.01;
  EXPECT_DOUBLE_EQ(j.get<ImageConvertSettings>().customQuality, 0.01);

  auto high = make(0.3);
  high.qualityStrategy = ImageConvertQualityStrategy::high;
  // The high strategy has a fixed quality and ignores the custom 0.3. The unused custom value
  // still takes part in equality, as the next check shows.
  EXPECT_DOUBLE_EQ(high.effectiveQuality(), 0.92);
  auto other = high;
  other.customQuality = 0.31;
  EXPECT_NE(high, other);
}

TEST(ImageConvertSettings, NonFiniteValuesAreRefusedWhenEncoding) {
  auto s = ImageConvertSettings::webshop();
  // JSON has no infinity, and the library would write null in its place, so encoding must refuse
  // the value before it is lost.
  s.sizeLimitValue = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(encodeJson(s));
}

TEST(ImageConvertSettings, ByteLimitRoundsAndNeverOverflows) {
  struct Case {
    bool enabled;
    double value;
    ImageConvertSizeLimitUnit unit;
    std::optional<std::int64_t> bytes;
  };
  constexpr auto kb = ImageConvertSizeLimitUnit::kilobytes;
  constexpr auto mb = ImageConvertSizeLimitUnit::megabytes;
  // Units are powers of 1024, and the product is rounded: 0.3 MB is 314572.8, so 314573 bytes. A
  // product that rounds to zero means no limit: 0.0004 KB is 0.41 bytes, while 0.0005 KB is 0.51
  // and becomes 1. NaN also gives no limit. Huge values are capped, because converting an
  // out-of-range double to an integer is undefined.
  const Case cases[] = {
      {false, 500, kb, std::nullopt},
      {true, 500, kb, 512000},
      {true, 2.5, kb, 2560},
      {true, 1.5, mb, 1572864},
      {true, 0.3, mb, 314573},
      {true, 0, kb, std::nullopt},
      {true, -4, kb, std::nullopt},
      {true, 0.0004, kb, std::nullopt},
      {true, 0.0005, kb, 1},
      {true, std::nan(""), kb, std::nullopt},
      {true, 1e300, mb, std::numeric_limits<std::int64_t>::max()},
      {true, std::numeric_limits<double>::infinity(), kb, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) {
    // Starting from a preset leaves only the three limit fields to vary between rows.
    auto s = ImageConvertSettings::webshop();
    s.sizeLimitEnabled = c.enabled;
    s.sizeLimitValue = c.value;
    s.sizeLimitUnit = c.unit;
    EXPECT_EQ(s.sizeLimitBytes(), c.bytes) << c.value;
  }
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

TEST(ImageConvertProfile, BuiltInsAreFixedAndProfilesDecodeWhole) {
  const auto& builtIn = ImageConvertProfile::builtIn();
  // The IDs and the order are both pinned, so reordering the built-in profiles or giving them new
  // IDs fails here.
  EXPECT_EQ(builtIn[0].id.string(), "A1111111-1111-4111-8111-111111111111");
  EXPECT_EQ(builtIn[1].name, "Hohe Qualit\u00e4t");
  EXPECT_EQ(builtIn[2].name, "Originalgr\u00f6sse");
  EXPECT_EQ(builtIn[2].settings, ImageConvertSettings::originalSize());

  nlohmann::json j = builtIn[1];
  EXPECT_EQ(j["id"], "A2222222-2222-4222-8222-222222222222");
  EXPECT_EQ(decodeJsonValue<ImageConvertProfile>(j), builtIn[1]);
  // IDs are written in upper case but read in either, and both spellings give the same ID.
  j["id"] = "a2222222-2222-4222-8222-222222222222";
  EXPECT_EQ(decodeJsonValue<ImageConvertProfile>(j)->id, builtIn[1].id);
  for (const char* key : {"id", "name", "settings", "isBuiltIn"}) {
    nlohmann::json missing = builtIn[1];
    missing.erase(key);
    EXPECT_FALSE(decodeJsonValue<ImageConvertProfile>(missing)) << key;
  }
  nlohmann::json badSettings = builtIn[1];
  // An error deep inside the settings refuses the whole profile; no default takes the place of the
  // bad part.
  badSettings["settings"]["format"] = "gif";
  EXPECT_FALSE(decodeJsonValue<ImageConvertProfile>(badSettings));
}

}  // namespace
}  // namespace kelmora
