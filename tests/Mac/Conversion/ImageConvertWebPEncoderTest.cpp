// Guards against WebP output that loses its metadata chunks, writes empty chunks, mis-rounds straight alpha,
// or crashes on sizes libwebp cannot take.
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"

#include <gtest/gtest.h>

#include "tests/Mac/Conversion/ConversionTestTools.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace ImageConvertWebPEncoder;

// An opaque RGBA test picture, four bytes per pixel without row padding. Red and green wrap at 256
// through the cast: pixel 37 has 37 * 7 = 259, stored as 3.
std::vector<std::uint8_t> gradient(int w, int h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
  for (int i = 0; i < w * h; ++i) {
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(i * 7);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(i * 3);
    rgba[i * 4 + 2] = 200;
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

TEST(ImageConvertWebPEncoder, UnpremultipliesWithHalfAwayRounding) {
  struct Case {
    std::array<std::uint8_t, 4> in, out;
  };
  // Each colour becomes value * 255 / alpha, rounded and capped at 255. 64 at alpha 128 is 127.5
  // and rounds up to 128; 1 at alpha 100 is 2.55 and gives 3; 200 at alpha 100 would be 510 and
  // stops at 255. Alpha 0 clears the colours, which avoids a division by zero.
  const Case cases[] = {{{64, 64, 64, 128}, {128, 128, 128, 128}},
                        {{10, 20, 30, 255}, {10, 20, 30, 255}},
                        {{90, 1, 255, 0}, {0, 0, 0, 0}},
                        {{200, 0, 1, 100}, {255, 0, 3, 100}}};
  for (const auto& c : cases) {
    // Copied because unpremultiply changes the pixels in place and the cases are const.
    auto px = c.in;
    unpremultiply(px.data(), 1);
    EXPECT_EQ(px, c.out);
  }
}

TEST(ImageConvertWebPEncoder, WritesOnlyPresentNonEmptyChunks) {
  test::TempDir dir;
  auto rgba = gradient(16, 8);
  ImageConvertBytes exif{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
  ImageConvertBytes xmp{'<', 'x', '/', '>'};
  // Filler, not a real profile: the test looks for the chunk's name in the tool's output and does
  // not read its content.
  ImageConvertBytes icc(200, 7);
  struct Case {
    const char* name;
    std::optional<ImageConvertWebPPackets> packets;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"bare", std::nullopt, {}, {"EXIF", "XMP", "ICC profile"}},
      {"empty", ImageConvertWebPPackets{}, {}, {"EXIF", "XMP", "ICC profile"}},
      {"icc", ImageConvertWebPPackets{std::nullopt, std::nullopt, icc}, {"ICC profile"}, {"EXIF", "XMP"}},
      {"emptyExif",
       ImageConvertWebPPackets{ImageConvertBytes{}, xmp, std::nullopt},
       {"XMP"},
       {"EXIF", "ICC profile"}},
      {"all", ImageConvertWebPPackets{exif, xmp, icc}, {"EXIF", "XMP", "ICC profile"}, {}},
  };
  // The reference for the cases that carry no metadata: absent packets and packets that are all
  // empty must both give exactly these bytes.
  auto bare = encodeRGBA(rgba.data(), 16, 8, 0.8f, false, std::nullopt);
  ASSERT_TRUE(bare);
  for (const auto& c : cases) {
    auto bytes = encodeRGBA(rgba.data(), 16, 8, 0.8f, false, c.packets);
    ASSERT_TRUE(bytes) << c.name;
    if (!c.packets || c.packets->isEmpty()) {
      EXPECT_EQ(*bytes, *bare) << c.name;
    }
    auto file = dir / (std::string(c.name) + ".webp");
    testing::writeFile(file, *bytes);
    // The chunks are listed by a separate tool, so the check does not rely on the code that wrote
    // them.
    auto info = testing::runTool({"webpmux", "-info", file.string()});
    ASSERT_EQ(info.exitCode, 0) << info.out;
    for (const auto& chunk : c.present)
      EXPECT_NE(info.out.find(chunk), std::string::npos) << c.name << info.out;
    for (const auto& chunk : c.absent)
      EXPECT_EQ(info.out.find(chunk), std::string::npos) << c.name << info.out;
    auto dims = testing::runTool({"webpinfo", file.string()});
    EXPECT_NE(dims.out.find("Width: 16"), std::string::npos) << dims.out;
  }
}

TEST(ImageConvertWebPEncoder, RefusesSizesLibwebpCannotTake) {
  // Room for four pixels only. The 16384-wide call below must therefore be refused before any
  // pixel is read, or it would run far past the end of this buffer.
  std::vector<std::uint8_t> row(4 * 4, 255);
  EXPECT_FALSE(acceptsDimensions(16384, 1));
  EXPECT_FALSE(acceptsDimensions(1, 0));
  EXPECT_FALSE(acceptsDimensions(std::int64_t{1} << 40, 1));
  // 16383 is the longest side the WebP format takes, so this is the largest accepted size and
  // 16384 above is the first refused one.
  EXPECT_TRUE(acceptsDimensions(16383, 16383));
  EXPECT_FALSE(encodeRGBA(row.data(), 16384, 1, 0.9f, false, std::nullopt));
  EXPECT_TRUE(encodeRGBA(row.data(), 4, 1, 0.9f, true, std::nullopt));
}

}  // namespace
}  // namespace kelmora
