// Guards against a screen-sized decode for the least memory that shows a different picture from the
// default decode at the same size: turned or mirrored the wrong way for an EXIF orientation, shifted
// or smeared by its averaging, of another size, and files it cannot take (progressive, grey, damaged)
// decoded here instead of by the default road.

#include "Platform/ImageIO/JpegFittedDecoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <jpeglib.h>

#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/JpegExifOrientation.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

// Smooth ramps across and down and an off-centre block: any turn, mirror or shift moves them.
std::vector<std::uint8_t> fittedTestPicture(int width, int height, int components) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = samples.data() + (static_cast<std::size_t>(y) * width + x) * components;
      const bool block = x > width / 8 && x < width * 3 / 8 && y > height / 6 && y < height / 2;
      p[0] = static_cast<std::uint8_t>(block ? 250 : (x * 255) / width);
      if (components == 3) {
        p[1] = static_cast<std::uint8_t>((y * 255) / height);
        p[2] = static_cast<std::uint8_t>(block ? 20 : 128);
      }
    }
  }
  return samples;
}

std::vector<std::uint8_t> fittedTestJpeg(int width, int height, bool progressive, int components = 3) {
  const auto samples = fittedTestPicture(width, height, components);
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() +
                                        static_cast<std::size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

std::vector<std::uint8_t> bytesOf(const ImageBitmap& bitmap) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < bitmap.height(); ++y) {
    const auto* row = bitmap.pixels().data() + static_cast<std::size_t>(y) * bitmap.stride();
    out.insert(out.end(), row, row + static_cast<std::size_t>(bitmap.width()) * 4);
  }
  return out;
}

// Mean absolute difference over the colour bytes of two bitmaps of one size.
double meanDifference(const ImageBitmap& a, const ImageBitmap& b) {
  const auto x = bytesOf(a), y = bytesOf(b);
  double sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += std::abs(int(x[i]) - int(y[i]));
  return sum / static_cast<double>(x.size());
}

class JpegFittedDecoderTest : public ::testing::Test {
 protected:
  test::XdgSandbox sandbox;

  std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(sandbox.dataHome());
    const auto path = sandbox.dataHome() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
};

TEST_F(JpegFittedDecoderTest, EveryOrientationAndSizeShowsTheDefaultDecodesPicture) {
  const auto jpeg = fittedTestJpeg(1200, 800, false);
  // 300 is a whole DCT shrink (1/4); 250 and 97 average a shrunken decode into a size between.
  for (const std::int32_t maxPixel : {300, 250, 97}) {
    for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + ", " + std::to_string(maxPixel) + " px");
      const auto file = write("o.jpg", testing::jpegWithOrientation(jpeg, orientation));
      const auto reference = ImageReader::decode(file, {.maxPixelSize = maxPixel});
      const auto fitted = ImageReader::decode(file, {.maxPixelSize = maxPixel, .leastMemory = true});
      ASSERT_TRUE(reference && fitted);
      EXPECT_EQ(fitted->info.orientation, orientation);
      const auto& got = *fitted->bitmap;
      ASSERT_EQ(std::max(got.width(), got.height()), maxPixel);
      ASSERT_EQ(got.width(), reference->bitmap->width());
      ASSERT_EQ(got.height(), reference->bitmap->height());
      EXPECT_FALSE(got.hasAlpha());
      // A wrong turn or mirror moves the ramps and the block by far more (mean differences of 40 and
      // over); the two filters themselves differ by a code or two.
      EXPECT_LT(meanDifference(got, *reference->bitmap), 2.5);
    }
  }
}

TEST_F(JpegFittedDecoderTest, FilesItDoesNotTakeAreDecodedByTheDefaultRoad) {
  const auto baseline = fittedTestJpeg(1200, 800, false);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"progressive", fittedTestJpeg(1200, 800, true)},
      {"grey", fittedTestJpeg(1200, 800, false, 1)},
      {"cut short", std::vector(baseline.begin(), baseline.end() - 3000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = write("f.jpg", c.bytes);
    const auto reference = ImageReader::decode(file, {.maxPixelSize = 250});
    const auto fitted = ImageReader::decode(file, {.maxPixelSize = 250, .leastMemory = true});
    ASSERT_EQ(fitted.has_value(), reference.has_value());
    if (!reference) continue;
    ASSERT_EQ(fitted->bitmap->width(), reference->bitmap->width());
    ASSERT_EQ(fitted->bitmap->height(), reference->bitmap->height());
    if (std::string(c.name) == "grey") {
      // Grey is taken, and becomes RGB without a grey profile, as the default road gives it.
      EXPECT_TRUE(fitted->bitmap->iccProfile().empty());
      EXPECT_LT(meanDifference(*fitted->bitmap, *reference->bitmap), 2.5);
    } else {
      EXPECT_TRUE(bytesOf(*fitted->bitmap) == bytesOf(*reference->bitmap));
    }
  }
  // The decoder alone answers nothing for them, and nothing for a size the picture does not cover.
  using imageio::JpegFittedDecoder;
  EXPECT_FALSE(JpegFittedDecoder::decode(-1, cases[0].bytes, {250, 167, 1}));
  EXPECT_FALSE(JpegFittedDecoder::decode(-1, cases[2].bytes, {250, 167, 1}));
  EXPECT_FALSE(JpegFittedDecoder::decode(-1, baseline, {1201, 800, 1}));
  EXPECT_TRUE(JpegFittedDecoder::decode(-1, baseline, {250, 167, 1}));
}

}  // namespace
}  // namespace kelmora
