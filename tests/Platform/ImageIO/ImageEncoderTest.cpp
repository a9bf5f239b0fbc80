// Guards against encoded files that other programs cannot read, that lose the metadata handed to the
// encoder (keywords, camera, profile) or that carry a location or orientation they were not given.
#include "Platform/ImageIO/ImageEncoder.hpp"

#include <gtest/gtest.h>

#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using testing::ImageFixtures;
using testing::runTool;

// Each test encodes a bitmap and judges the resulting bytes from outside the encoder: a tool or
// tag reader inspects the written file, or ImageReader probes or decodes the bytes again. The
// parameterised tests take JPEG, PNG, TIFF and HEIC in turn, and the plain ones cover what
// concerns one or two formats. Files live in an ImageFixtures folder that each test creates for
// itself, so the fixtures must outlive the tool calls. vipsField cuts the newline that vipsheader
// prints after a value, so fields can be compared exactly.
std::string vipsField(const std::filesystem::path& file, const std::string& field) {
  std::string value = runTool({"vipsheader", "-f", field, file.string()}).output;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

struct EncodeCase {
  ImageEncodeFormat format;
  const char* extension;
  // The name vipsheader must report for the written file. It ties the content to the format, where
  // the extension alone would prove nothing.
  const char* vipsLoader;
};

class ImageEncoderFormats : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(ImageEncoderFormats, WritesFilesOtherToolsReadWithTheGivenMetadata) {
  ImageFixtures fixtures;
  const auto source = ImageReader::decode(fixtures.portraitJpeg());
  ASSERT_TRUE(source.has_value());

  ImageEncodeOptions options{.format = GetParam().format, .quality = 0.8};
  options.metadata = source->info.metadata.blobs;
  const auto bytes = ImageEncoder::encode(*source->bitmap, options);
  ASSERT_TRUE(bytes.has_value()) << imageIOErrorName(bytes.error());
  const auto out = fixtures.write(std::string("out.") + GetParam().extension, *bytes);

  EXPECT_EQ(vipsField(out, "vips-loader"), GetParam().vipsLoader);
  // The source stores 60x40 pixels with orientation 6 and decodes upright to 40x60. The encoder is
  // handed those upright pixels, so swapped numbers here mean a picture on its side.
  EXPECT_EQ(vipsField(out, "width"), "40");
  EXPECT_EQ(vipsField(out, "height"), "60");
  // IPTC where the format has a slot for it, the XMP mirror elsewhere.
  const bool viaXmp =
      GetParam().format == ImageEncodeFormat::png || GetParam().format == ImageEncodeFormat::heic;
  // The group prefix matters: without it a keyword found in some other block would satisfy the
  // check. The two keywords come back as one string joined by a comma and a space.
  const auto tags = ImageFixtures::readTags(out, {"Make", viaXmp ? "XMP-dc:Subject" : "IPTC:Keywords"});
  EXPECT_EQ(tags, (std::vector<std::string>{"Kelmora Test", "Alpha, Beta"}));
}

// GoogleTest expands the suite when it starts, so the parameterised tests further down run with
// these four cases too. The extension becomes part of the test name and must therefore be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Formats, ImageEncoderFormats,
                         ::testing::Values(EncodeCase{ImageEncodeFormat::jpeg, "jpg", "jpegload"},
                                           EncodeCase{ImageEncodeFormat::png, "png", "pngload"},
                                           EncodeCase{ImageEncodeFormat::tiff, "tif", "tiffload"},
                                           EncodeCase{ImageEncodeFormat::heic, "heic", "heifload"}),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST_P(ImageEncoderFormats, EmbedsTheBitmapsProfileOrNoneWhenAsked) {
  ImageFixtures fixtures;
  const auto png = fixtures.twoTone("PNG24:red.png");
  const auto p3 = fixtures.path("p3.png");
  // Converting to libvips' built-in P3 profile gives a bitmap whose profile is not plain sRGB, so
  // an encoder that wrote a default profile would be noticed below.
  ASSERT_EQ(runTool({"vips", "icc_transform", png.string(), p3.string(), "p3"}).exitCode, 0);
  const auto source = ImageReader::decode(p3);
  ASSERT_TRUE(source.has_value());

  // With iccProfile left unset the bitmap's own profile is embedded. The last check of this half
  // compares it byte for byte, not just by its description.
  const auto withProfile = ImageEncoder::encode(*source->bitmap, {.format = GetParam().format});
  ASSERT_TRUE(withProfile.has_value());
  const auto profiled = fixtures.write(std::string("p3.") + GetParam().extension, *withProfile);
  EXPECT_EQ(ImageFixtures::readTag(profiled, "ProfileDescription"), "sP3C");
  const auto back = ImageReader::probe(*withProfile);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(std::ranges::equal(back->iccProfile, source->bitmap->iccProfile()));

  // A set but empty profile means "embed none", which differs from leaving the option unset as
  // above.
  const auto without = ImageEncoder::encode(
      *source->bitmap, {.format = GetParam().format, .iccProfile = std::vector<std::uint8_t>{}});
  ASSERT_TRUE(without.has_value());
  const auto bare = fixtures.write(std::string("bare.") + GetParam().extension, *without);
  // No profile asked for and no metadata given: none of either, not even an encoder's default EXIF.
  EXPECT_EQ(ImageFixtures::readTags(bare, {"ProfileDescription", "ExifVersion", "ColorSpace"}),
            (std::vector<std::string>{"", "", ""}));
}

TEST_P(ImageEncoderFormats, KeepsTransparencyWhereTheFormatHasIt) {
  std::vector<std::uint8_t> rgba(16 * 16 * 4, 0);
  for (std::size_t i = 0; i < 16 * 16; ++i) {
    rgba[i * 4] = 255;                                                  // red
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(i % 16 < 8 ? 255 : 0);  // left half opaque
  }
  // Straight alpha: the right half keeps red 255 beside alpha 0, a colour that must not show up
  // again in the output.
  const auto bitmap = *ImageBitmap::fromStraightRGBA(16, 16, rgba);
  const auto bytes = ImageEncoder::encode(*bitmap, {.format = GetParam().format});
  ASSERT_TRUE(bytes.has_value());
  const auto back = ImageReader::decode(*bytes);
  ASSERT_TRUE(back.has_value());
  // Row 8, column 12 is the middle of the transparent half (columns 8 to 15), away from the seam
  // where a lossy codec mixes both sides. Decoded bytes are blue, green, red, alpha, so index 2 is
  // red and index 3 is alpha.
  const std::uint8_t* right = back->bitmap->pixels().data() + 8 * back->bitmap->stride() + 12 * 4;
  if (GetParam().format == ImageEncodeFormat::jpeg) {
    // No alpha in JPEG: transparent pixels come out as if over black.
    EXPECT_FALSE(back->info.hasAlpha);
    // Red 255 at alpha 0 over black gives 0, and the margin is for JPEG's losses. Dropping the
    // alpha without blending would leave red near 255.
    EXPECT_LT(right[2], 40);
  } else {
    EXPECT_TRUE(back->info.hasAlpha);
    EXPECT_LT(right[3], 40);
  }
}

TEST_P(ImageEncoderFormats, EncodesTinyAndOddSizes) {
  // HEVC codes 4:2:0 in blocks; odd and one-pixel sides must still come back at their size.
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{2, 17}}) {
    // The value 200 fills the alpha byte too, so these bitmaps are translucent as well as small.
    const std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height) * 4, 200);
    const auto bitmap = *ImageBitmap::fromStraightRGBA(width, height, rgba);
    const auto bytes = ImageEncoder::encode(*bitmap, {.format = GetParam().format});
    ASSERT_TRUE(bytes.has_value()) << width << "x" << height;
    const auto back = ImageReader::probe(*bytes);
    ASSERT_TRUE(back.has_value()) << width << "x" << height;
    EXPECT_EQ(back->width, width);
    EXPECT_EQ(back->height, height);
  }
}

// The encoders read an opaque bitmap where it lies: its rows `stride` bytes apart, its bytes in blue,
// green, red order. A padded row or a swapped band would change the file.
TEST_P(ImageEncoderFormats, APaddedBitmapEncodesAsItsTightCopyInItsOwnColours) {
  constexpr int width = 37, height = 23;
  // A tight row is 37 * 4 = 148 bytes and a padded one 160. An encoder that ignored the stride
  // would start its second row in the 0x5a filler, three pixels too early.
  constexpr std::size_t tight = width * 4, padded = tight + 12;
  std::vector<std::uint8_t> rows(tight * height), paddedRows(padded * height, 0x5a);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // The factors keep each value inside a byte: green reaches 22 * 10 = 220 and red 36 * 6 =
      // 216. Blue is constant, so a swapped band cannot pass for another.
      const std::uint8_t bgra[4] = {40, static_cast<std::uint8_t>(y * 10), static_cast<std::uint8_t>(x * 6),
                                    255};
      std::copy_n(bgra, 4, rows.data() + y * tight + x * 4);
      std::copy_n(bgra, 4, paddedRows.data() + y * padded + x * 4);
    }
  }
  const auto a = *ImageBitmap::fromPremultipliedBGRA(width, height, tight, rows, {}, false);
  const auto b = *ImageBitmap::fromPremultipliedBGRA(width, height, padded, paddedRows, {}, false);
  const auto tightBytes = ImageEncoder::encode(*a, {.format = GetParam().format});
  const auto paddedBytes = ImageEncoder::encode(*b, {.format = GetParam().format});
  ASSERT_TRUE(tightBytes.has_value() && paddedBytes.has_value());
  EXPECT_EQ(*tightBytes, *paddedBytes);
  // The exact pixel check below needs a lossless round trip, so JPEG and HEIC stop at the
  // comparison of their bytes.
  if (GetParam().format != ImageEncodeFormat::png && GetParam().format != ImageEncodeFormat::tiff) return;
  const auto back = ImageReader::decode(*paddedBytes);
  ASSERT_TRUE(back.has_value());
  // Pixel x = 30, y = 20 was written as blue 40, green 20 * 10 = 200 and red 30 * 6 = 180. With
  // red and blue swapped it would read 180, 200, 40.
  const std::uint8_t* p = back->bitmap->pixels().data() + 20 * back->bitmap->stride() + 30 * 4;
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{40, 200, 180, 255}));
}

TEST(ImageEncoder, HeicOutputIsReadByLibheifsOwnTool) {
  ImageFixtures fixtures;
  const auto source = ImageReader::decode(fixtures.portraitJpeg());
  ASSERT_TRUE(source.has_value());
  const auto bytes = ImageEncoder::encode(
      *source->bitmap,
      {.format = ImageEncodeFormat::heic, .quality = 0.6, .metadata = source->info.metadata.blobs});
  ASSERT_TRUE(bytes.has_value());
  const auto out = fixtures.write("out.heic", *bytes);
  const auto info = runTool({"heif-info", out.string()});
  ASSERT_EQ(info.exitCode, 0) << info.errors;
  EXPECT_NE(info.output.find("image: 40x60"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Exif:"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("XMP:"), std::string::npos) << info.output;
}

// A little-endian TIFF-structured EXIF block with IFD0 holding Make and a long ImageDescription, as
// other writers (not exiv2, which trims its own blocks) may hand it over.
std::vector<std::uint8_t> exifWithLongDescription(const std::string& make, std::size_t descriptionBytes) {
  std::vector<std::uint8_t> b;
  b.reserve(64 + descriptionBytes + make.size());
  // The length is given because the literal contains zero bytes, at which a plain string_view
  // would end. The last four bytes place IFD0 at offset 8, right behind this header.
  for (const char c : std::string_view("II*\0\x08\0\0\0", 8)) b.push_back(static_cast<std::uint8_t>(c));
  auto u16 = [&](unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::size_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // Header 8, entry count 2, two entries of 12 and the next-IFD offset 4: the values start at byte
  // 38.
  const std::size_t dataStart = 8 + 2 + 2 * 12 + 4;
  u16(2);
  // Entries must ascend by tag, and counts include the closing zero. Both strings need at least
  // four characters, because TIFF keeps values of up to four bytes inside the entry instead of at
  // an offset. With 70000 description bytes, Make lies at 38 + 70001 = 70039.
  u16(0x010E), u16(2), u32(descriptionBytes + 1), u32(dataStart);                    // ImageDescription
  u16(0x010F), u16(2), u32(make.size() + 1), u32(dataStart + descriptionBytes + 1);  // Make
  u32(0);
  for (std::size_t i = 0; i < descriptionBytes; ++i) b.push_back('x');
  b.push_back(0);
  for (const char c : make) b.push_back(static_cast<std::uint8_t>(c));
  b.push_back(0);
  return b;
}

TEST(ImageEncoder, ExifTooLargeForAJpegSegmentLosesOnlyItsLargeValues) {
  ImageFixtures fixtures;
  const auto source = ImageReader::decode(fixtures.twoTone("a.png"));
  ASSERT_TRUE(source.has_value());
  ImageMetadataBlobs metadata;
  // A JPEG segment states its length in 16 bits, so this block of over 70000 bytes cannot fit.
  // Make lies behind the long description, so merely cutting the block off would lose it.
  metadata.exif = exifWithLongDescription("Kelmora Test", 70000);

  const auto bytes =
      ImageEncoder::encode(*source->bitmap, {.format = ImageEncodeFormat::jpeg, .metadata = metadata});
  ASSERT_TRUE(bytes.has_value()) << imageIOErrorName(bytes.error());
  const auto out = fixtures.write("out.jpg", *bytes);
  EXPECT_EQ(ImageFixtures::readTags(out, {"Make", "ImageDescription"}),
            (std::vector<std::string>{"Kelmora Test", ""}));
}

TEST(ImageEncoder, LowerQualityGivesSmallerFiles) {
  ImageFixtures fixtures;
  const auto source = ImageReader::decode(
      fixtures.convert({"-size", "256x256", "plasma:fractal", "-seed", "7"}, "noise.png"));
  ASSERT_TRUE(source.has_value());
  // Only the two lossy formats are compared.
  for (const auto format : {ImageEncodeFormat::jpeg, ImageEncodeFormat::heic}) {
    const auto high = ImageEncoder::encode(*source->bitmap, {.format = format, .quality = 0.95});
    const auto low = ImageEncoder::encode(*source->bitmap, {.format = format, .quality = 0.2});
    ASSERT_TRUE(high && low);
    EXPECT_LT(low->size(), high->size());
  }
}

}  // namespace
}  // namespace kelmora
