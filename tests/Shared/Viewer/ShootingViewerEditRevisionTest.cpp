// Guards the edit tokens and the zoom detail binding rules: a token read back wrongly lets a detail of
// an old edit stand for the new one, or throws away details a crop change did not touch.

#include "Shared/Viewer/ShootingViewerEditRevision.hpp"

#include <gtest/gtest.h>

#include "Shared/Viewer/ShootingZoomDetailCachePolicy.hpp"

namespace kelmora {
namespace {

using ShootingViewerEditRevision::developToken;

TEST(ShootingViewerEditRevisionTest, TokensOfEditStates) {
  using ShootingViewerEditRevision::token;
  EXPECT_EQ(token(std::nullopt, ShootingWhiteBalance::asShot(), std::nullopt, std::nullopt),
            "none|asShot|r0|dev0");
  EXPECT_EQ(token(std::nullopt, ShootingWhiteBalance::manual(5200, 10), std::nullopt, std::nullopt),
            "none|manual|5200|10|r0|dev0");
  // A shift that rounds to 0 inside the cache token still is an edit.
  const auto rendered = token(std::nullopt, {}, ShootingRenderedWhiteBalance{0.2, 0}, std::nullopt);
  EXPECT_NE(rendered, "none|asShot|r0|dev0");
  EXPECT_EQ(rendered, "none|asShot|r|0|0|dev0");
  EXPECT_EQ(token(std::nullopt, {}, ShootingRenderedWhiteBalance{0, 0}, ShootingDevelopSettings{}),
            "none|asShot|r0|dev0");
  const auto crop = PhotoCropGeometry::edges(0.1, 0, 1, 1, 0, 0);
  EXPECT_EQ(token(crop, {}, std::nullopt, std::nullopt), crop.cacheToken() + "|cro3|asShot|r0|dev0");
}

TEST(ShootingViewerEditRevisionTest, DevelopTokenReadsBack) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  const auto crop = PhotoCropGeometry::edges(0.1, 0, 1, 1, 0, 0).cacheToken();
  const std::string cropped = crop + "|cro3|manual|5000|0|r0|dev0";
  const Case cases[] = {
      {"none|asShot|r0|dev0", "asShot|r0|dev0"},
      {"asShot|r0|dev0", "asShot|r0|dev0"},
      {cropped.c_str(), "manual|5000|0|r0|dev0"},
      {"4000x3000|o6|none|asShot|r0|dev0", "asShot|r0|dev0"},
      {"4000x3000|o6|asShot|r0|dev0", std::nullopt},
      {"abc", std::nullopt},
      {" \n\t", std::nullopt},
      {"  none|asShot|r0|dev0\n", "asShot|r0|dev0"},
  };
  for (const auto& c : cases) EXPECT_EQ(developToken(c.text), c.expected) << c.text;
}

TEST(ShootingViewerEditRevisionTest, ZoomDetailBindingRules) {
  using namespace ShootingZoomDetailCachePolicy;
  EXPECT_EQ(cacheKey("p", 4600, "r"), "p|r|e4600");
  EXPECT_TRUE(mayBindSourceToRevision(std::string("t"), "x|t"));
  EXPECT_FALSE(mayBindSourceToRevision(std::nullopt, "x|t"));
  EXPECT_TRUE(mayRasterizeFromSource(std::nullopt, "x|t"));
  EXPECT_FALSE(mayRasterizeFromSource(std::nullopt, ""));
  // A crop change alone keeps the develop state.
  EXPECT_TRUE(mayBindSourceToRevision(std::string("none|asShot|r0|dev0"), "L0.1|cro3|asShot|r0|dev0"));
  EXPECT_FALSE(mayUseCachedDetail(std::string("a"), std::string("b")));
  EXPECT_TRUE(mayUseCachedDetail(std::string("none|asShot|r0|dev0"), std::string("asShot|r0|dev0")));
  EXPECT_FALSE(mayUseCachedDetail(std::string(""), std::string("")));
  for (const char* token : {"a", "none|asShot|r0|dev0"}) {
    EXPECT_FALSE(mayReuseLocalDetail("k", "k", 4600, 4601, token, token));
  }
  EXPECT_TRUE(mayReuseLocalDetail("k", "k", 4601, 4600, "a", "a"));
  EXPECT_FALSE(mayReuseLocalDetail("k", "j", 4601, 4600, "a", "a"));
  EXPECT_FALSE(shouldReuse(0, 0));
  EXPECT_TRUE(shouldReuse(5, 5));
}

}  // namespace
}  // namespace kelmora
