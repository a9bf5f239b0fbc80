// Guards the value side of the edit setters: identity values stored as absent, emptied maps made
// absent, unchanged values reported as unchanged (so nothing is written), and non-finite numbers kept
// out of the record so a shooting can always be saved.
#include "Shared/Session/LiveShootingSessionEdits.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelmora {
namespace {

using namespace LiveShootingSessionEdits;
using Outcome = ShootingEditOutcome;
// NaN compares false with every number, so a plain range clamp lets it through, while infinity
// ends up at a limit. That is why both are tried.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Has no photos, but its per-photo maps are present and empty, and the shooting-wide values are
// set. A test that needs a field absent must reset it first.
LiveShootingSession bare() {
  return fixture::fullShooting(0);
}

// The encoder refuses non-finite numbers, so one successful encoding checks every field of the
// record, including those not compared one by one.
void expectWritable(const LiveShootingSession& s) {
  const auto encoded = encodeJson(s);
  EXPECT_TRUE(encoded) << encoded.error().description();
}

// The setters take any ID: "p" belongs to no photo of this shooting. Clearing an entry that does
// not exist counts as unchanged, and so does storing an equal crop twice.
TEST(LiveShootingSessionEdits, PerPhotoMapFollowsTheChangeRule) {
  auto s = bare();
  s.crops.reset();
  const PhotoCropGeometry crop{0.1, 0.1, 0.9, 0.9, 0, 0, std::nullopt};
  EXPECT_EQ(setCrop(s, "p", std::nullopt), Outcome::unchanged);
  EXPECT_EQ(setCrop(s, "p", crop), Outcome::changed);
  EXPECT_EQ(setCrop(s, "p", crop), Outcome::unchanged);
  EXPECT_EQ(setCrop(s, "p", PhotoCropGeometry{}), Outcome::changed) << "a full-frame crop removes the entry";
  EXPECT_FALSE(s.crops) << "an emptied map is absent";
}

// Two answers to a bad number are held apart here: some setters refuse the value and leave the
// record alone, others replace the bad parts and store the rest.
TEST(LiveShootingSessionEdits, NonFiniteValuesNeverReachTheRecord) {
  auto s = bare();
  EXPECT_EQ(setDepthEdit(s, "p", PortableDepthEdit{kNaN, 0.5, 0, 2.8f, 1}), Outcome::refused);
  EXPECT_EQ(
      setDepthEdit(s, "p", PortableDepthEdit{0.5, 0.5, std::numeric_limits<float>::infinity(), 2.8f, 1}),
      Outcome::refused);
  EXPECT_FALSE(s.edits && s.edits->contains("p"));

  // The left edge NaN becomes 0, the infinite right edge becomes 1 and the angle NaN becomes 0,
  // while the finite 0.2 and 0.8 stay as given.
  EXPECT_EQ(setCrop(s, "p", PhotoCropGeometry{kNaN, 0.2, kInf, 0.8, kNaN, 0, std::nullopt}),
            Outcome::changed);
  EXPECT_EQ(s.crops->at("p"), (PhotoCropGeometry{0, 0.2, 1, 0.8, 0, 0, std::nullopt}));
  // An aspect lock has no neutral replacement here: a NaN ratio refuses the whole crop, even
  // though its edges are fine.
  EXPECT_EQ(setCrop(s, "q", PhotoCropGeometry{0.1, 0.1, 0.9, 0.9, 0, 0, CropAspectLock::ratio(kNaN, 1)}),
            Outcome::refused);

  ShootingDevelopSettings develop;
  develop.exposure = kNaN;
  develop.contrast = kInf;
  develop.hsl.blue.luminance = kNaN;
  // This finite value keeps the settings from being identity. Once the bad numbers have gone to 0,
  // settings without it would be stored as absent and the lookups below would find no entry.
  develop.shadows = 12;
  EXPECT_EQ(setDevelopSettings(s, "p", develop), Outcome::changed);
  EXPECT_EQ(s.developSettings->at("p").exposure, 0);
  EXPECT_EQ(s.developSettings->at("p").contrast, 0);

  EXPECT_EQ(
      setPhotoWhiteBalance(s, "p", ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, kNaN, kInf}),
      Outcome::changed);
  // A NaN temperature falls back to 5500, and an infinite tint lands on its upper limit of 150.
  EXPECT_EQ(s.whiteBalanceOverrides->at("p"),
            (ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 5500, 150}));
  EXPECT_EQ(setShootingRenderedWhiteBalance(s, ShootingRenderedWhiteBalance{kNaN, -kInf}), Outcome::changed);
  EXPECT_EQ(s.renderedWhiteBalance, (ShootingRenderedWhiteBalance{0, -100}));
  EXPECT_EQ(setPhotoRenderedWhiteBalance(s, "p", ShootingRenderedWhiteBalance{kNaN, kNaN}), Outcome::changed);
  EXPECT_EQ(s.renderedWhiteBalanceOverrides->at("p"), (ShootingRenderedWhiteBalance{0, 0}));
  expectWritable(s);
}

TEST(LiveShootingSessionEdits, WhiteBalanceLevels) {
  auto s = bare();
  // The fixture fills these fields, so they are cleared to make the first call start from a
  // shooting with no white balance at all.
  s.whiteBalance.reset();
  s.lastManualTemperatureKelvin.reset();
  s.lastManualTint.reset();
  s.whiteBalanceOverrides.reset();
  s.renderedWhiteBalanceOverrides.reset();
  s.renderedWhiteBalance.reset();
  const ShootingWhiteBalance asShot{};
  EXPECT_EQ(setShootingWhiteBalance(s, asShot), Outcome::unchanged) << "as shot is stored as absent";
  EXPECT_EQ(setShootingWhiteBalance(s, ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 12000, -200}),
            Outcome::changed);
  // Both inputs are out of range: 12000 becomes 10000 and -200 becomes -150. The remembered manual
  // values are the limited ones, not those passed in.
  EXPECT_EQ(s.whiteBalance, (ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 10000, -150}));
  EXPECT_EQ(s.lastManualTemperatureKelvin, 10000);
  EXPECT_EQ(setShootingWhiteBalance(s, std::nullopt), Outcome::changed);
  EXPECT_EQ(s.lastManualTint, -150) << "clearing keeps the last manual values";

  // The 4000 and 3 mean nothing in as-shot mode and are dropped. For a single photo the entry
  // itself matters, so it stays, whereas the same value for the shooting is stored as absent.
  EXPECT_EQ(setPhotoWhiteBalance(s, "p", ShootingWhiteBalance{ShootingWhiteBalance::Mode::asShot, 4000, 3}),
            Outcome::changed);
  EXPECT_EQ(s.whiteBalanceOverrides->at("p"), asShot) << "an as-shot override is kept, without values";
  EXPECT_EQ(setPhotoRenderedWhiteBalance(s, "p", ShootingRenderedWhiteBalance{}), Outcome::changed);
  EXPECT_TRUE(s.renderedWhiteBalanceOverrides->contains("p")) << "a neutral override is kept";
  EXPECT_EQ(setShootingRenderedWhiteBalance(s, ShootingRenderedWhiteBalance{}), Outcome::unchanged);

  // One call empties both override maps; the second finds nothing to remove and must say so.
  EXPECT_EQ(clearWhiteBalanceOverrides(s), Outcome::changed);
  EXPECT_FALSE(s.whiteBalanceOverrides);
  EXPECT_FALSE(s.renderedWhiteBalanceOverrides);
  EXPECT_EQ(clearWhiteBalanceOverrides(s), Outcome::unchanged);
}

TEST(LiveShootingSessionEdits, IdentityDevelopSettingsAreAbsent) {
  auto s = bare();
  s.developSettings.reset();
  ShootingDevelopSettings tiny;
  // Not exactly zero, yet still treated as identity, so the comparison has a tolerance.
  tiny.exposure = 5e-10;
  EXPECT_EQ(setDevelopSettings(s, "p", tiny), Outcome::unchanged);
  EXPECT_FALSE(s.developSettings);
}

TEST(LiveShootingSessionEdits, GenerationSaturates) {
  auto s = bare();
  // Starts one below the limit: the first step reaches it, and the second must stay there, as
  // signed overflow is undefined in C++.
  s.activeGroupGeneration = std::numeric_limits<std::int64_t>::max() - 1;
  advanceActiveGroupGeneration(s);
  advanceActiveGroupGeneration(s);
  EXPECT_EQ(s.activeGroupGeneration, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace kelmora
