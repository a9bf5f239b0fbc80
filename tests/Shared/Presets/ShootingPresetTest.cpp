// Guards presets.json coding: dates are reference-date numbers, not ISO text; one bad preset makes the
// file unreadable as a whole (so the caller can keep it aside); a round trip is exact.
#include "Shared/Presets/ShootingPreset.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// Mixes the forms a reader must accept: a null detail, a missing whiteBalance, dates with and
// without a fraction, and an unknown key.
constexpr const char* kPreset =
    R"({"presetID":"AAAAAAAA-0000-4000-8000-000000000001","name":"Wedding","detail":null,"attributes":[)"
    R"({"attributeID":"BBBBBBBB-0000-4000-8000-000000000002","displayName":"Look","sortOrder":0,"createdAt":10.5,)"
    R"("values":[{"valueID":"CCCCCCCC-0000-4000-8000-000000000003","displayName":"Warm","sortOrder":0,"createdAt":11}]}],)"
    R"("schemaVersion":1,"createdAt":700000000.25,"updatedAt":700000001,"unknown":true})";

std::string file(std::string_view preset, int version = 1) {
  return "{\"version\":" + std::to_string(version) + ",\"presets\":[" + std::string(preset) + "]}";
}

TEST(ShootingPreset, DecodesNumbersSinceTheReferenceDate) {
  // Version 2 is read and reported as it stands, not refused or reset to 1.
  const auto decoded = decodePresetStoreFile(file(kPreset, 2));
  ASSERT_TRUE(decoded) << decoded.error().description();
  EXPECT_EQ(decoded->version, 2);
  ASSERT_EQ(decoded->presets.size(), 1u);
  const auto& preset = decoded->presets[0];
  EXPECT_FALSE(preset.detail);
  EXPECT_FALSE(preset.whiteBalance);
  EXPECT_EQ(preset.createdAt, Date::fromSecondsSinceReferenceDate(700000000.25));
  EXPECT_EQ(preset.attributes.at(0).createdAt, Date::fromSecondsSinceReferenceDate(10.5));
  EXPECT_EQ(preset.attributes.at(0).values.at(0).displayName, "Warm");
  EXPECT_TRUE(decodePresetStoreFile(R"({"version":1,"presets":[]})"));
}

TEST(ShootingPreset, OneBadPresetFailsTheWholeFile) {
  std::string noSchema = kPreset;
  // The 18 characters are the whole member with its comma, so the text stays valid JSON and only
  // the missing key can cause the failure.
  noSchema.replace(noSchema.find("\"schemaVersion\":1,"), 18, "");
  std::string isoDate = kPreset;
  isoDate.replace(isoDate.find("700000001"), 9, "\"2025-01-01T00:00:00Z\"");
  std::string badMode = std::string(kPreset);
  // Replacing zero characters inserts the member in front of schemaVersion; the mode text is the
  // only thing wrong with it.
  badMode.replace(badMode.find("\"schemaVersion\""), 0, R"("whiteBalance":{"mode":"auto"},)");
  for (const std::string& preset : {noSchema, isoDate, badMode}) {
    // A good preset goes first, so the failure shows that the reader doesn't return the ones it
    // could decode.
    EXPECT_FALSE(decodePresetStoreFile(file(std::string(kPreset) + "," + preset))) << preset;
  }
}

TEST(ShootingPreset, RoundTripWritesVersionOneWithoutNulls) {
  auto decoded = *decodePresetStoreFile(file(kPreset, 3));
  // kPreset has no white balance, so one is added to take that field through the round trip too.
  decoded.presets[0].whiteBalance = ShootingWhiteBalance::manual(5500, 0);
  const auto text = encodePresetStoreFile(decoded);
  ASSERT_TRUE(text);
  // The null detail is left out on writing, and the unknown key is lost, since decoding doesn't
  // keep it.
  EXPECT_EQ(text->find("null"), std::string::npos);
  EXPECT_EQ(text->find("unknown"), std::string::npos);
  EXPECT_NE(text->find("\"createdAt\":700000000.25"), std::string::npos);
  const auto again = decodePresetStoreFile(*text);
  ASSERT_TRUE(again);
  // The version read was 3, but writing always puts 1. That is why the presets are compared below
  // and not the whole files.
  EXPECT_EQ(again->version, 1);
  EXPECT_EQ(again->presets, decoded.presets);
}

}  // namespace
}  // namespace kelmora
