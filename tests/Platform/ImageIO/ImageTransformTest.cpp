// Guards against resizes that miss the asked size or smear colours across edges, flattening onto the
// wrong background, colours changed by a profile conversion that should not happen (or missing one
// that should), un-premultiplication that rounds or divides wrongly, and a faster resize that no longer
// gives libvips' own pixels.
#include "Platform/ImageIO/ImageTransform.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using testing::ImageFixtures;

std::array<int, 4> bgraAt(const ImageBitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.pixels().data() + static_cast<std::size_t>(y) * bitmap.stride() +
                          static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

ImageBitmapRef solid(int width, int height, std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgba[i % 4];
  return *ImageBitmap::fromStraightRGBA(width, height, pixels);
}

TEST(ImageTransform, ResizeGivesExactlyTheAskedSizeAndKeepsEdges) {
  ImageFixtures fixtures;
  const auto decoded = ImageReader::decode(fixtures.twoTone("a.png"));
  ASSERT_TRUE(decoded.has_value());
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{30, 20}, Case{7, 3}, Case{120, 80}, Case{1, 1}, Case{59, 41}}) {
    const auto resized = ImageTransform::resize(*decoded->bitmap, c.width, c.height);
    ASSERT_TRUE(resized.has_value());
    EXPECT_EQ((*resized)->width(), c.width);
    EXPECT_EQ((*resized)->height(), c.height);
    EXPECT_NE((*resized)->id(), decoded->bitmap->id());
  }
  const auto half = *ImageTransform::resize(*decoded->bitmap, 30, 20);
  EXPECT_EQ(bgraAt(*half, 3, 10), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(bgraAt(*half, 26, 10), (std::array<int, 4>{255, 0, 0, 255}));
  for (const Case c : {Case{0, 10}, Case{10, ImageBitmap::maxSide + 1}}) {
    const auto refused = ImageTransform::resize(*decoded->bitmap, c.width, c.height);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), ImageIOError::tooLarge);
  }
}

TEST(ImageTransform, ResizingHardAlphaEdgesKeepsPixelsValidlyPremultiplied) {
  // Opaque white next to fully transparent: Lanczos rings across that edge.
  std::vector<std::uint8_t> rgba(16 * 16 * 4, 255);
  for (std::size_t i = 0; i < 16 * 16; ++i) {
    if (i % 16 >= 8) rgba[i * 4 + 3] = 0;
  }
  const auto bitmap = *ImageBitmap::fromStraightRGBA(16, 16, rgba);
  const auto resized = *ImageTransform::resize(*bitmap, 11, 11);
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 11; ++x) {
      const auto p = bgraAt(*resized, x, y);
      EXPECT_LE(p[0], p[3]) << x << "," << y;
      EXPECT_LE(p[2], p[3]) << x << "," << y;
    }
  }
  EXPECT_TRUE(resized->hasAlpha());
}

TEST(ImageTransform, ResizingAnOpaqueBitmapGivesTheFullResizesColoursAndOpaqueAlpha) {
  // Colour noise rings as hard as anything can, down and up, by whole and odd factors. An opaque bitmap
  // has only its colours resampled: they must be the bytes the same pixels marked translucent get from
  // the resize of all four channels (whose alpha, all 255, clamps nothing), channel for channel.
  constexpr int side = 48;
  std::vector<std::uint8_t> bgra(side * side * 4, 255);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < side * side; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      seed = seed * 1664525u + 1013904223u;
      bgra[i * 4 + c] = (seed >> 16) & 1 ? 255 : static_cast<std::uint8_t>(seed >> 24) / 4;
    }
  }
  const auto opaque = *ImageBitmap::fromPremultipliedBGRA(side, side, side * 4, bgra, {}, false);
  const auto marked = *ImageBitmap::fromPremultipliedBGRA(side, side, side * 4, std::move(bgra), {}, true);
  struct Case {
    int width, height;
  };
  for (const Case c :
       {Case{24, 24}, Case{31, 17}, Case{5, 7}, Case{1, 1}, Case{48, 13}, Case{97, 61}, Case{200, 150}}) {
    const auto resized = *ImageTransform::resize(*opaque, c.width, c.height);
    const auto full = *ImageTransform::resize(*marked, c.width, c.height);
    EXPECT_FALSE(resized->hasAlpha());
    int translucent = 0, differing = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const auto pixel = bgraAt(*resized, x, y);
        translucent += pixel[3] != 255 || bgraAt(*full, x, y)[3] != 255;
        differing += pixel != bgraAt(*full, x, y);
      }
    }
    EXPECT_EQ(translucent, 0) << c.width << "x" << c.height;
    EXPECT_EQ(differing, 0) << c.width << "x" << c.height;
  }
}

// libvips' own resize (Lanczos-3, the factors of the asked size) of all four channels of `bitmap`, each
// colour then clamped to its alpha as a premultiplied pixel must be.
std::vector<std::uint8_t> libvipsResize(const ImageBitmap& bitmap, int width, int height) {
  VipsImage* in = vips_image_new_from_memory(bitmap.pixels().data(), bitmap.pixels().size(), bitmap.width(),
                                             bitmap.height(), 4, VIPS_FORMAT_UCHAR);
  VipsImage* out = nullptr;
  std::vector<std::uint8_t> pixels;
  if (vips_resize(in, &out, double(width) / bitmap.width(), "vscale", double(height) / bitmap.height(),
                  "kernel", VIPS_KERNEL_LANCZOS3, nullptr) == 0 &&
      out->Xsize == width && out->Ysize == height) {
    std::size_t size = 0;
    auto* bytes = static_cast<std::uint8_t*>(vips_image_write_to_memory(out, &size));
    pixels.assign(bytes, bytes + size);
    g_free(bytes);
  }
  if (out) g_object_unref(out);
  g_object_unref(in);
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) pixels[i + c] = std::min(pixels[i + c], pixels[i + 3]);
  }
  return pixels;
}

TEST(ImageTransform, ResizeGivesLibvipsOwnResizeOfTheSamePixels) {
  // Colour noise over hard stripes, once opaque and once with alpha noise: the bytes must be libvips'
  // resize of the same four channels, however ours splits the work, for the screen proxy's factor, a
  // reduction big enough for box pre-shrinking, a slight one, an exact half and an enlargement.
  constexpr int width = 300, height = 200;
  std::vector<std::uint8_t> opaquePixels(width * height * 4), translucentPixels(width * height * 4);
  std::uint32_t seed = 2024;
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const std::uint8_t alpha = (seed >> 8) & 1 ? 255 : static_cast<std::uint8_t>(seed >> 24);
    for (std::size_t c = 0; c < 3; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const std::uint8_t colour = (i % width / 9) % 2 ? 255 : static_cast<std::uint8_t>(seed >> 24);
      opaquePixels[i * 4 + c] = colour;
      translucentPixels[i * 4 + c] = static_cast<std::uint8_t>(colour * alpha / 255);
    }
    opaquePixels[i * 4 + 3] = 255;
    translucentPixels[i * 4 + 3] = alpha;
  }
  const auto opaque =
      *ImageBitmap::fromPremultipliedBGRA(width, height, width * 4, std::move(opaquePixels), {}, false);
  const auto translucent =
      *ImageBitmap::fromPremultipliedBGRA(width, height, width * 4, std::move(translucentPixels), {}, true);
  struct Case {
    int width, height;
  };
  for (const ImageBitmapRef& bitmap : {opaque, translucent}) {
    for (const Case c : {Case{160, 107}, Case{32, 21}, Case{299, 199}, Case{150, 100}, Case{450, 300}}) {
      SCOPED_TRACE(::testing::Message()
                   << (bitmap->hasAlpha() ? "translucent " : "opaque ") << c.width << "x" << c.height);
      const auto resized = ImageTransform::resize(*bitmap, c.width, c.height);
      ASSERT_TRUE(resized.has_value());
      const auto expected = libvipsResize(*bitmap, c.width, c.height);
      ASSERT_EQ(expected.size(), std::size_t(c.width) * c.height * 4);
      const auto pixels = (*resized)->pixels();
      EXPECT_TRUE(std::ranges::equal(pixels, expected));
    }
  }
}

TEST(ImageTransform, FlattenCompositesOverTheBackground) {
  const auto halfRed = solid(4, 4, {255, 0, 0, 128});
  const auto onWhite = ImageTransform::flatten(*halfRed, {255, 255, 255});
  const auto onBlack = ImageTransform::flatten(*halfRed, {0, 0, 0});
  EXPECT_FALSE(onWhite->hasAlpha());
  const auto w = bgraAt(*onWhite, 1, 1);
  EXPECT_EQ(w[3], 255);
  EXPECT_EQ(w[2], 255);
  EXPECT_NEAR(w[1], 127, 1);
  EXPECT_NEAR(w[0], 127, 1);
  const auto b = bgraAt(*onBlack, 1, 1);
  EXPECT_NEAR(b[2], 128, 1);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[3], 255);
}

TEST(ImageTransform, StraightRGBAUndoesPremultiplicationWithRounding) {
  // Premultiplied B, G, R, A.
  const std::vector<std::uint8_t> premultiplied{64, 64, 64, 128, 10,  200, 30, 0,
                                                1,  2,  3,  255, 200, 0,   0,  200};
  const auto bitmap = *ImageBitmap::fromPremultipliedBGRA(4, 1, 16, premultiplied, {}, true);
  const auto raster = ImageTransform::straightRGBA(*bitmap);
  EXPECT_EQ(raster.stride, 16u);
  const std::vector<std::uint8_t> expected{128, 128, 128, 128, 0, 0, 0, 0, 3, 2, 1, 255, 0, 0, 255, 200};
  EXPECT_EQ(raster.pixels, expected);
}

TEST(ImageTransform, ConvertsProfiledPixelsToSRGBAndLeavesSRGBAlone) {
  ImageFixtures fixtures;
  const auto png = fixtures.twoTone("PNG24:red.png");
  const auto p3 = fixtures.path("p3.png");
  ASSERT_EQ(testing::runTool({"vips", "icc_transform", png.string(), p3.string(), "p3"}).exitCode, 0);

  const auto decoded = ImageReader::decode(p3);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_FALSE(decoded->bitmap->iccProfile().empty());
  // Stored P3 samples of pure sRGB red are far from 255, 0, 0 ...
  EXPECT_LT(bgraAt(*decoded->bitmap, 5, 5)[2], 245);
  EXPECT_GT(bgraAt(*decoded->bitmap, 5, 5)[1], 30);
  // ... and come back to it in sRGB.
  const auto srgb = ImageTransform::convertToSRGB(decoded->bitmap);
  ASSERT_TRUE(srgb.has_value());
  const auto red = bgraAt(**srgb, 5, 5);
  EXPECT_GT(red[2], 245);
  EXPECT_LT(red[1], 12);
  EXPECT_LT(red[0], 12);
  EXPECT_TRUE(std::ranges::equal((*srgb)->iccProfile(), ImageTransform::sRGBProfile()));

  const auto raster = ImageTransform::straightRGBAInSRGB(decoded->bitmap);
  ASSERT_TRUE(raster.has_value());
  EXPECT_GT(raster->pixels[(5 * 60 + 5) * 4], 245);
  EXPECT_EQ(raster->iccProfile, ImageTransform::sRGBProfile());

  const auto plain = solid(2, 2, {1, 2, 3, 255});
  const auto same = ImageTransform::convertToSRGB(plain);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ((*same)->id(), plain->id());
}

TEST(ImageTransform, ApplyOrientationTurnsAndMirrorsLikeImageMagick) {
  ImageFixtures fixtures;
  const auto png = fixtures.quadrants("q.png");
  const ImageBitmapRef stored = ImageReader::decode(png)->bitmap;
  EXPECT_EQ(ImageTransform::applyOrientation(stored, 1), stored);
  EXPECT_EQ(ImageTransform::applyOrientation(stored, 9), stored);
  // ImageMagick's names of the EXIF orientations 1 to 8.
  const char* names[] = {"",        "TopLeft",  "TopRight",    "BottomRight", "BottomLeft",
                         "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  for (int orientation = 2; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    // ImageMagick turns a PNG tagged with the orientation; the reference is its own work.
    const auto reference = fixtures.convert({png.string(), "-orient", names[orientation], "-auto-orient"},
                                            ImageFixtures::numbered("ref", orientation, ".png"));
    const ImageBitmapRef expected = ImageReader::decode(reference)->bitmap;
    const ImageBitmapRef turned = ImageTransform::applyOrientation(stored, orientation);
    ASSERT_EQ(turned->width(), expected->width());
    ASSERT_EQ(turned->height(), expected->height());
    for (int y = 0; y < turned->height(); y += 7) {
      for (int x = 0; x < turned->width(); x += 7) EXPECT_EQ(bgraAt(*turned, x, y), bgraAt(*expected, x, y));
    }
  }
}

}  // namespace
}  // namespace kelmora
