// Guards the develop render against sliders that move pixels the wrong way (or not at all), a mixer
// channel that leaks into other hues, transparent pixels that gain colour, and an identity that copies.

#include "Mac/Develop/ShootingDevelopRender.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace kelmora {
namespace {

using Pixel = std::array<int, 4>;  // r, g, b, alpha (straight)

ImageBitmapRef bitmapOf(const std::vector<Pixel>& pixels) {
  std::vector<std::uint8_t> bytes;
  for (const auto& [r, g, b, a] : pixels) {
    bytes.push_back(static_cast<std::uint8_t>(b * a / 255));
    bytes.push_back(static_cast<std::uint8_t>(g * a / 255));
    bytes.push_back(static_cast<std::uint8_t>(r * a / 255));
    bytes.push_back(static_cast<std::uint8_t>(a));
  }
  const auto width = static_cast<std::int32_t>(pixels.size());
  return *ImageBitmap::fromPremultipliedBGRA(width, 1, static_cast<std::size_t>(width) * 4, std::move(bytes),
                                             {}, true);
}

Pixel at(const ImageBitmapRef& image, int x) {
  const auto* p = image->pixels().data() + x * 4;
  return {p[2], p[1], p[0], p[3]};
}

int spread(const Pixel& p) {
  return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

TEST(ShootingDevelopRender, SlidersMoveThePixelsTheirWay) {
  const Pixel grey{118, 118, 118, 255}, dark{40, 40, 40, 255}, light{210, 210, 210, 255},
      red{200, 40, 40, 255}, blue{40, 60, 200, 255}, clear{0, 0, 0, 0};
  const auto source = bitmapOf({grey, dark, light, red, blue, clear});
  auto settings = [](const std::function<void(ShootingDevelopSettings&)>& edit) {
    ShootingDevelopSettings s;
    edit(s);
    return s;
  };
  const struct Case {
    const char* name;
    ShootingDevelopSettings settings;
    std::function<void(const ImageBitmapRef&)> check;
  } cases[] = {
      {"exposure +1 brightens mid grey by about a stop", settings([](auto& s) { s.exposure = 1; }),
       [](const ImageBitmapRef& out) {
         EXPECT_GT(at(out, 0)[0], 150);
         EXPECT_LT(at(out, 0)[0], 175);
       }},
      {"exposure -1 darkens", settings([](auto& s) { s.exposure = -1; }),
       [](const ImageBitmapRef& out) { EXPECT_LT(at(out, 0)[0], 95); }},
      {"contrast spreads dark and light apart", settings([](auto& s) { s.contrast = 60; }),
       [](const ImageBitmapRef& out) {
         EXPECT_LT(at(out, 1)[0], 40);
         EXPECT_GT(at(out, 2)[0], 210);
       }},
      {"shadows lift the dark, leave the light", settings([](auto& s) { s.shadows = 80; }),
       [](const ImageBitmapRef& out) {
         EXPECT_GT(at(out, 1)[0], 45);
         EXPECT_NEAR(at(out, 2)[0], 210, 3);
       }},
      {"highlights pull the light down, leave the dark", settings([](auto& s) { s.highlights = -80; }),
       [](const ImageBitmapRef& out) {
         EXPECT_LT(at(out, 2)[0], 205);
         EXPECT_NEAR(at(out, 1)[0], 40, 3);
       }},
      {"saturation -100 turns colours grey", settings([](auto& s) { s.saturation = -100; }),
       [](const ImageBitmapRef& out) {
         EXPECT_LE(spread(at(out, 3)), 2);
         EXPECT_LE(spread(at(out, 4)), 2);
       }},
      {"vibrance raises colour", settings([](auto& s) { s.vibrance = 60; }),
       [&](const ImageBitmapRef& out) { EXPECT_GT(spread(at(out, 4)), spread(blue)); }},
      {"the red channel of the mixer leaves blue alone",
       settings([](auto& s) { s.hsl.red.saturation = -100; }),
       [&](const ImageBitmapRef& out) {
         EXPECT_LT(spread(at(out, 3)), spread(red) / 3);
         EXPECT_EQ(at(out, 4), blue);
         EXPECT_EQ(at(out, 0), grey);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out =
        ShootingDevelopRender::apply(source, c.settings, ShootingDevelopRender::Quality::interactive);
    ASSERT_TRUE(out);
    EXPECT_NE(out, source);
    EXPECT_EQ(out->width(), source->width());
    EXPECT_EQ(at(out, 5), clear) << "a transparent pixel stays transparent and black";
    c.check(out);
  }
}

TEST(ShootingDevelopRender, IdentityAndNothingGiveTheImageItself) {
  const auto source = bitmapOf({{10, 20, 30, 255}});
  EXPECT_EQ(ShootingDevelopRender::apply(source, std::nullopt, ShootingDevelopRender::Quality::final),
            source);
  EXPECT_EQ(ShootingDevelopRender::apply(source, ShootingDevelopSettings::identity(),
                                         ShootingDevelopRender::Quality::final),
            source);
  EXPECT_EQ(ShootingDevelopRender::apply(nullptr, ShootingDevelopSettings{.exposure = 1},
                                         ShootingDevelopRender::Quality::final),
            nullptr);
}

}  // namespace
}  // namespace kelmora
