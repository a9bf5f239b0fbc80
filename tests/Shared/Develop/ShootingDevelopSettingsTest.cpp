// Guards the develop record: normalisation (non-finite to 0, clamps), the identity tolerance that
// decides whether settings are stored at all, and the cache token that keys developed images.
#include "Shared/Develop/ShootingDevelopSettings.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelmora {
namespace {

TEST(ShootingDevelopSettings, Normalization) {
  ShootingDevelopSettings s;
  s.exposure = 7.3;
  s.contrast = -250;
  EXPECT_EQ(s.normalized().exposure, 5);
  EXPECT_EQ(s.normalized().contrast, -100);
  s.exposure = std::numeric_limits<double>::quiet_NaN();
  // An infinity must be caught before the clamp. Clamped first, it would become 100 or -100, a
  // full-strength edit, instead of 0.
  s.contrast = std::numeric_limits<double>::infinity();
  s.hsl.aqua.hue = -std::numeric_limits<double>::infinity();
  const auto n = s.normalized();
  EXPECT_EQ(n.exposure, 0);
  EXPECT_EQ(n.contrast, 0);
  EXPECT_EQ(n.hsl.aqua.hue, 0);

  ShootingDevelopSettings shadows;
  shadows.shadows = 150;
  // stored() normalises what it keeps: 150 comes back as 100. No settings in means none out.
  EXPECT_EQ(ShootingDevelopSettings::stored(shadows)->shadows, 100);
  EXPECT_FALSE(ShootingDevelopSettings::stored(std::nullopt));
}

// The tolerance is 1e-9 and the boundary itself counts as a change: 5e-10 is identity, 1e-9 is
// not. All identity settings share the token "dev0" and are not stored.
TEST(ShootingDevelopSettings, IdentityTolerance) {
  ShootingDevelopSettings tiny;
  tiny.exposure = tiny.contrast = tiny.saturation = 5e-10;
  tiny.hsl.magenta.luminance = 5e-10;
  EXPECT_TRUE(tiny.isIdentity());
  EXPECT_FALSE(ShootingDevelopSettings::stored(tiny));
  EXPECT_EQ(tiny.cacheToken(), "dev0");
  ShootingDevelopSettings edge;
  edge.hsl.green.saturation = 1e-9;
  EXPECT_FALSE(edge.isIdentity());
  // Only the mixer differs here, and neither of these two flags looks at it. Code that needs to
  // know of any change must ask isIdentity().
  EXPECT_TRUE(edge.hasToneAdjustments() == false && edge.hasColorAdjustments() == false);
}

TEST(ShootingDevelopSettings, CacheTokens) {
  struct Case {
    const char* name;
    ShootingDevelopSettings settings;
    const char* token;
  };
  auto with = [](auto change) {
    ShootingDevelopSettings s;
    change(s);
    return s;
  };
  // Exposure has two decimals, the other values none, and a mixer channel appears only once it is
  // changed. 0.125 is an exact half and goes away from zero to 0.13, while 1.005 is held as a
  // double slightly below that and gives 1.00. The sign of -0.004 survives as "-0.00". A red hue
  // of 0.3 prints as 0, but its channel is still written, because the tolerance and not the
  // rounded number decides.
  const Case cases[] = {
      {"example", with([](auto& s) { s.exposure = 0.5, s.contrast = 10, s.hsl.red.hue = 20; }),
       "e0.50,c10,h0,s0,w0,b0,v0,sat0,redh20s0l0"},
      {"halves away from zero", with([](auto& s) { s.contrast = 2.5, s.blacks = -2.5; }),
       "e0.00,c3,h0,s0,w0,b-3,v0,sat0"},
      {"exposure 0.125", with([](auto& s) { s.exposure = 0.125; }), "e0.13,c0,h0,s0,w0,b0,v0,sat0"},
      {"exposure -0.125", with([](auto& s) { s.exposure = -0.125; }), "e-0.13,c0,h0,s0,w0,b0,v0,sat0"},
      {"exposure 1.005", with([](auto& s) { s.exposure = 1.005; }), "e1.00,c0,h0,s0,w0,b0,v0,sat0"},
      {"negative zero exposure", with([](auto& s) { s.contrast = 1, s.exposure = -0.004; }),
       "e-0.00,c1,h0,s0,w0,b0,v0,sat0"},
      {"small red hue", with([](auto& s) { s.hsl.red.hue = 0.3; }), "e0.00,c0,h0,s0,w0,b0,v0,sat0,redh0s0l0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.settings.cacheToken(), c.token) << c.name;
}

TEST(ShootingDevelopSettings, JsonRequiresEveryKeyAndKeepsValues) {
  ShootingDevelopSettings s;
  s.exposure = 9;  // decoding does not normalise
  s.hsl.purple.saturation = -12.5;
  const auto text = encodeJson(s);
  ASSERT_TRUE(text);
  // The exposure of 9 lies beyond the limit of 5 and comes back unchanged, so whoever uses decoded
  // settings has to normalise them.
  EXPECT_EQ(*decodeJson<ShootingDevelopSettings>(*text), s);
  // The text is parsed afresh before each change, so every check has just one defect: a missing
  // group, a missing channel within it, or a string in place of a number. None of them is filled
  // in with a default.
  auto object = nlohmann::json::parse(*text);
  object.erase("hsl");
  EXPECT_FALSE(decodeJson<ShootingDevelopSettings>(object.dump()));
  object = nlohmann::json::parse(*text);
  object["hsl"].erase("magenta");
  EXPECT_FALSE(decodeJson<ShootingDevelopSettings>(object.dump()));
  object = nlohmann::json::parse(*text);
  object["vibrance"] = "0";
  EXPECT_FALSE(decodeJson<ShootingDevelopSettings>(object.dump()));
}

TEST(ShootingHSLChannel, RawValuesAndFacts) {
  EXPECT_EQ(shootingHSLChannelFromRaw("aqua"), ShootingHSLChannel::aqua);
  EXPECT_FALSE(shootingHSLChannelFromRaw("Red"));
  EXPECT_EQ(hueCenterDegrees(ShootingHSLChannel::purple), 270);
  EXPECT_EQ(adobeSuffix(ShootingHSLChannel::magenta), "Magenta");
  ShootingHSLMixer mixer;
  // The index operator gives access to the named field itself, so a write through it shows in
  // mixer.blue.
  mixer[ShootingHSLChannel::blue].hue = 5;
  EXPECT_EQ(mixer.blue.hue, 5);
  mixer.reset();
  EXPECT_TRUE(mixer.isIdentity());
}

}  // namespace
}  // namespace kelmora
