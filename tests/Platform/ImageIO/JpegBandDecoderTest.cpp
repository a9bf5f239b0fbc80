// Guards against a JPEG decoded in bands that differs from the same file decoded whole: seams where
// the chroma upsampling of one band misses the rows of the next, bands shifted or cut at the wrong
// restart interval, restart markers the band decoder refuses, a partial last row of MCUs lost, a
// portrait photo left on its side, and damaged or unsuitable files decoded here instead of by libvips
// as before.

#include "Platform/ImageIO/JpegBandDecoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <jpeglib.h>

#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/JpegExifOrientation.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

using imageio::JpegBandDecoder;

struct BandEncodeCase {
  const char* name;
  int width, height;
  int lumaH, lumaV;     // luma sampling factors; chroma is 1 x 1
  int restartRows;      // restart markers every this many MCU rows (0: see restartInterval)
  int restartInterval;  // restart markers every this many MCUs
  bool progressive = false;
};

void PrintTo(const BandEncodeCase& c, std::ostream* out) {
  *out << c.name;
}

// A picture with colour gradients and fine detail, so chroma upsampling and every block matter.
std::vector<std::uint8_t> picture(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      p[0] = static_cast<std::uint8_t>((x * 255) / width);
      p[1] = static_cast<std::uint8_t>((y * 255) / height);
      p[2] = static_cast<std::uint8_t>(((x / 3 + y / 5) % 2) ? 220 : 30);
    }
  }
  return rgb;
}

std::vector<std::uint8_t> encode(const BandEncodeCase& c) {
  const auto rgb = picture(c.width, c.height);
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(c.width);
  info.image_height = static_cast<JDIMENSION>(c.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  info.comp_info[0].h_samp_factor = c.lumaH;
  info.comp_info[0].v_samp_factor = c.lumaV;
  info.restart_in_rows = c.restartRows;
  info.restart_interval = static_cast<unsigned>(c.restartInterval);
  if (c.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(info.next_scanline) * c.width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// The same bytes decoded whole, in one pass, to B, G, R, A.
std::vector<std::uint8_t> decodeWhole(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
  std::vector<std::uint8_t> out(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

class JpegBandDecoderCutTest : public ::testing::TestWithParam<BandEncodeCase> {};

TEST_P(JpegBandDecoderCutTest, BandsGiveThePixelsOfOneWholeDecode) {
  const auto jpeg = encode(GetParam());
  const auto layout = JpegBandDecoder::layout(jpeg);
  ASSERT_TRUE(layout);
  for (int threads : {2, 3, 7}) {
    const auto bands = JpegBandDecoder::decodeBGRA(jpeg, threads);
    ASSERT_TRUE(bands) << threads;
    EXPECT_TRUE(*bands == decodeWhole(jpeg)) << threads << " bands";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, JpegBandDecoderCutTest,
    ::testing::Values(
        // 4:2:0 with a partial last row of MCUs and a partial last column.
        BandEncodeCase{"yuv420RestartEveryRow", 1003, 707, 2, 2, 1, 0},
        // 4:2:2 with intervals of a fifth of a row.
        BandEncodeCase{"yuv422FifthsOfARow", 800, 600, 2, 1, 0, 10},
        // 4:4:4 with intervals spanning two rows, and intervals that end on a row only every third.
        BandEncodeCase{"yuv444TwoRows", 640, 480, 1, 1, 2, 0},
        BandEncodeCase{"yuv420IntervalsAcrossRows", 800, 800, 2, 2, 0, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegBandDecoderTest, FilesThatCannotBeCutDecodeWholeOrAnswerNothing) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> jpeg;
    bool decodes;  // whole, on the calling thread
  } cases[] = {
      {"no restart markers", encode({"plain", 800, 600, 2, 2, 0, 0}), true},
      {"too few rows to cut", encode({"small", 200, 64, 2, 2, 1, 0}), true},
      {"progressive", encode({"progressive", 800, 600, 2, 2, 1, 0, true}), false},
      {"not a JPEG", std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(JpegBandDecoder::layout(c.jpeg)) << c.name;
    const auto decoded = JpegBandDecoder::decodeBGRA(c.jpeg, 4);
    ASSERT_EQ(decoded.has_value(), c.decodes) << c.name;
    if (decoded) {
      EXPECT_TRUE(*decoded == decodeWhole(c.jpeg)) << c.name;
    }
  }
}

TEST(JpegBandDecoderTest, DecodingIntoABitmapsBytesFillsEveryByteAndTakesOnlyThePicturesSize) {
  for (const auto& jpeg : {encode({"cut", 800, 600, 2, 2, 1, 0}), encode({"whole", 800, 600, 2, 2, 0, 0})}) {
    const std::vector<std::uint8_t> expected = decodeWhole(jpeg);
    // Bytes an earlier picture left behind: none may show through.
    std::vector<std::uint8_t> out(expected.size(), 0xAB);
    ASSERT_TRUE(JpegBandDecoder::decodeBGRAInto(jpeg, 4, out));
    EXPECT_TRUE(out == expected);
    std::fill(out.begin(), out.end(), 0xAB);
    ASSERT_TRUE(JpegBandDecoder::decodeWholeInto(jpeg, out));
    EXPECT_TRUE(out == expected);
    for (const std::size_t size : {expected.size() - 1, expected.size() + 4}) {
      std::vector<std::uint8_t> wrong(size);
      EXPECT_FALSE(JpegBandDecoder::decodeBGRAInto(jpeg, 4, wrong)) << size;
      EXPECT_FALSE(JpegBandDecoder::decodeWholeInto(jpeg, wrong)) << size;
    }
  }
}

TEST(JpegBandDecoderTest, DamagedScansAreLeftToLibvips) {
  const auto jpeg = encode({"damaged", 800, 600, 2, 2, 1, 0});
  // Cut short: no end of the scan, and libjpeg warns of the missing data.
  EXPECT_FALSE(JpegBandDecoder::decodeBGRA(std::vector(jpeg.begin(), jpeg.end() - 4000), 4));
  const auto plain = encode({"damagedPlain", 800, 600, 2, 2, 0, 0});
  EXPECT_FALSE(JpegBandDecoder::decodeBGRA(std::vector(plain.begin(), plain.end() - 4000), 4));
  // A restart marker lost: the count of intervals no longer matches the picture.
  auto lost = jpeg;
  const auto layout = JpegBandDecoder::layout(jpeg);
  ASSERT_TRUE(layout);
  const std::size_t marker = layout->restartMarkers[layout->restartMarkers.size() / 2];
  lost.erase(lost.begin() + static_cast<std::ptrdiff_t>(marker),
             lost.begin() + static_cast<std::ptrdiff_t>(marker) + 2);
  EXPECT_FALSE(JpegBandDecoder::decodeBGRA(lost, 4));
}

// Through the reader: a file with restart markers decodes in bands to the pixels of one whole decode,
// upright, with and without a size limit it is within.
class JpegBandReaderTest : public ::testing::Test {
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

TEST_F(JpegBandReaderTest, ReaderDecodesBandsUprightAsTheWholeDecode) {
  const BandEncodeCase c{"reader", 960, 640, 2, 2, 1, 0};
  const auto jpeg = encode(c);
  const auto whole = decodeWhole(jpeg);
  for (std::uint8_t orientation : {1, 6, 3}) {
    const auto file =
        write("o" + std::to_string(orientation) + ".jpg", testing::jpegWithOrientation(jpeg, orientation));
    for (const auto& options : {ImageDecodeOptions{}, ImageDecodeOptions{.maxPixelSize = 8000}}) {
      const auto decoded = ImageReader::decode(file, options);
      ASSERT_TRUE(decoded) << int(orientation) << " " << int(decoded.error());
      const auto& bitmap = *decoded->bitmap;
      const bool turned = orientation == 6;
      ASSERT_EQ(bitmap.width(), turned ? c.height : c.width);
      ASSERT_EQ(bitmap.height(), turned ? c.width : c.height);
      EXPECT_EQ(decoded->info.orientation, orientation);
      // Every upright pixel is the stored pixel its orientation names.
      std::size_t mismatches = 0;
      for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
          int sx = x, sy = y;
          if (orientation == 6) {
            sx = y;
            sy = c.height - 1 - x;
          } else if (orientation == 3) {
            sx = c.width - 1 - x;
            sy = c.height - 1 - y;
          }
          const std::uint8_t* got =
              bitmap.pixels().data() + static_cast<std::size_t>(y) * bitmap.stride() + x * 4;
          const std::uint8_t* want = whole.data() + (static_cast<std::size_t>(sy) * c.width + sx) * 4;
          if (std::memcmp(got, want, 4) != 0) ++mismatches;
        }
      }
      EXPECT_EQ(mismatches, 0u) << "orientation " << int(orientation);
    }
  }
}

TEST_F(JpegBandReaderTest, LibvipsGivesThePixelsOfTheDirectDecode) {
  // A progressive file goes the libvips road; decoded sequentially by libjpeg, its pixels are those
  // libvips gives, and those the direct decode gives for a baseline file of the same picture.
  const auto progressive = encode({"progressive", 960, 640, 2, 2, 0, 0, true});
  const auto decoded = ImageReader::decode(write("progressive.jpg", progressive));
  ASSERT_TRUE(decoded);
  const auto pixels = decoded->bitmap->pixels();
  EXPECT_TRUE(std::vector<std::uint8_t>(pixels.begin(), pixels.end()) == decodeWhole(progressive));
  const auto plain = encode({"plain", 960, 640, 2, 2, 0, 0});
  const auto direct = ImageReader::decode(write("plain.jpg", plain));
  ASSERT_TRUE(direct);
  const auto directPixels = direct->bitmap->pixels();
  EXPECT_TRUE(std::vector<std::uint8_t>(directPixels.begin(), directPixels.end()) == decodeWhole(plain));
}

}  // namespace
}  // namespace kelmora
