// Guards the image preparation of an upload on the real codec: the size and quality rules, the EXIF
// orientation applied before scaling (a portrait capture must not arrive sideways), and a header that
// declares a huge image refused before any pixel memory is taken.
#include "Platform/ImageIO/VipsUploadImageCodec.hpp"
#include "Shared/Capture/APIUploadImagePreparer.hpp"
#include "Shared/Capture/KelmoraCameraAspectGeometry.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <fstream>
#include <iterator>

#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora::upload_codec_test {
namespace {

using Preparer = std::expected<APIPreparedUploadImage, APIUploadImagePreparationError>;
using Kind = APIUploadImagePreparationError::Kind;

// Reads the file in binary to its end; the default-built second iterator marks the end of the
// stream. A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Counts the encodes, so a test can see how far the quality ladder ran.
class CountingCodec final : public UploadImageCodec {
 public:
  // Each override hands its arguments on to `real`, so the preparer sees true decodes, sizes and
  // bytes; encodeJPEG alone does more, noting the quality it was asked for before it encodes.
  ImageRef decodeUpright(std::span<const std::uint8_t> bytes) const override {
    return real.decodeUpright(bytes);
  }
  ImageRef scaled(const Image& image, std::int64_t w, std::int64_t h) const override {
    return real.scaled(image, w, h);
  }
  ImageRef cropped(const Image& image, std::int64_t x, std::int64_t y, std::int64_t w,
                   std::int64_t h) const override {
    return real.cropped(image, x, y, w, h);
  }
  std::optional<std::vector<std::uint8_t>> encodeJPEG(const Image& image, double quality) const override {
    qualities.push_back(quality);
    return real.encodeJPEG(image, quality);
  }
  std::optional<std::string> preferredMIMEType(std::string_view extension) const override {
    return real.preferredMIMEType(extension);
  }
  // Mutable because encodeJPEG is const in the interface. Qualities stay in call order, so the
  // front is the first attempt and the back the last.
  mutable std::vector<double> qualities;
  VipsUploadImageCodec real;
};

// Takes the size from the encoded bytes rather than from anything the preparer reports. A failed
// probe records a test failure and gives 0 x 0, so the caller's comparison fails too instead of
// reading an empty result.
std::pair<int, int> sizeOf(const std::vector<std::uint8_t>& jpeg) {
  const auto info = ImageReader::probe(jpeg);
  EXPECT_TRUE(info);
  return info ? std::pair<int, int>{static_cast<int>(info->width), static_cast<int>(info->height)}
              : std::pair<int, int>{0, 0};
}

// Neither RAW files nor original bytes may pass through, and no size limit is set, so every
// capture prepared with it is decoded and encoded again.
const APIDataImagePolicy kReencode{false, false, std::nullopt};

TEST(UploadImagePreparationTest, ScalesToTheLongEdge) {
  testing::ImageFixtures fixtures;
  const VipsUploadImageCodec codec;
  struct Case {
    const char* size;
    std::pair<int, int> result;
  };
  // A long edge over 2048 is brought down to it: 3024 * 2048 / 4032 = 1536. One already at 2048
  // keeps its size. For 10000x1 the short edge would come to about 0.2, and must be held at 1
  // rather than round to an empty image.
  const Case cases[] = {{"4032x3024", {2048, 1536}}, {"2048x1000", {2048, 1000}}, {"10000x1", {2048, 1}}};
  for (const Case& c : cases) {
    const auto file = fixtures.convert({"-size", c.size, "gradient:red-blue"}, std::string(c.size) + ".jpg");
    const auto prepared =
        APIUploadImagePreparer::prepare(codec, readFile(file), "IMG.HEIC", std::nullopt, kReencode, true);
    ASSERT_TRUE(prepared) << c.size;
    EXPECT_EQ(sizeOf(prepared->data), c.result) << c.size;
    // The output is a JPEG whatever the capture was called, so the name must lose its HEIC
    // extension to agree with the MIME type.
    EXPECT_EQ(prepared->filename, "IMG.jpg");
    EXPECT_EQ(prepared->mimeType, "image/jpeg");
    EXPECT_FALSE(prepared->usedOriginalBytes);
  }
}

TEST(UploadImagePreparationTest, AnOrientedCaptureGoesUpUpright) {
  testing::ImageFixtures fixtures;
  // The long edge is already 2048, so no scaling is due and the swapped sides below can come only
  // from the orientation.
  const auto file = fixtures.convert({"-size", "2048x1536", "gradient:white-black"}, "sideways.jpg");
  // With -n exiftool takes the orientation as its number; 6 means the picture needs a quarter turn
  // clockwise to stand upright.
  fixtures.exiftool({"-n", "-Orientation=6"}, file);
  const VipsUploadImageCodec codec;
  const auto prepared =
      APIUploadImagePreparer::prepare(codec, readFile(file), "sideways.jpg", "image/jpeg", kReencode, true);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(sizeOf(prepared->data), (std::pair<int, int>{1536, 2048}));
  const auto reread = ImageReader::probe(prepared->data);
  ASSERT_TRUE(reread);
  // Once the pixels are turned the tag must be gone or say 1; a 6 left in place would make a
  // viewer turn the picture a second time.
  EXPECT_LE(reread->orientation, 1);
}

TEST(UploadImagePreparationTest, NoiseRunsTheWholeQualityLadder) {
  testing::ImageFixtures fixtures;
  // Random noise hardly compresses, so lowering the quality does not bring the file under the size
  // at which the ladder would stop early.
  const auto file = fixtures.convert({"-size", "2048x2048", "xc:", "+noise", "Random"}, "noise.png");
  const CountingCodec codec;
  const auto prepared =
      APIUploadImagePreparer::prepare(codec, readFile(file), "noise.png", std::nullopt, kReencode, true);
  ASSERT_TRUE(prepared);
  // Seven encodes are six drops from 0.85 to 0.37, 0.48 in all, or 0.08 a step when even. The last
  // value is compared with a tolerance because such fractions are not exact in binary.
  ASSERT_EQ(codec.qualities.size(), 7u);
  EXPECT_DOUBLE_EQ(codec.qualities.front(), 0.85);
  EXPECT_NEAR(codec.qualities.back(), 0.37, 1e-9);
  EXPECT_GT(prepared->data.size(), 1'000'000u);  // the last step stands whatever its size

  // The same capture under a hard limit fails with both numbers.
  const auto limited = APIUploadImagePreparer::prepare(codec.real, readFile(file), "noise.png", std::nullopt,
                                                       {false, false, 0.5}, true);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind, Kind::exceedsMaxFileSize);
  // The policy's limit counts decimal megabytes: 0.5 becomes 500000 bytes, not 524288.
  EXPECT_EQ(limited.error().limitBytes, 500000);
  // Matches the unlimited run's result, so the limit is judged on the ladder's last encode, and
  // the same input must encode to the same number of bytes.
  EXPECT_EQ(limited.error().actualBytes, static_cast<std::int64_t>(prepared->data.size()));
}

// The CRC-32 that PNG chunks carry, worked bit by bit from the low end, starting from all ones and
// inverted at the end. Empty input gives 0.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial
    // is mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its integers highest byte first: 30000 is 0x7530 and goes out as 00 00 75 30.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data, so an empty chunk still has a checksum over its type. `type` must
// hold at least four characters.
void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  putBigEndian(png, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  putBigEndian(png, crc32(typed.data(), typed.size()));
}

// The process's peak, in kilobytes on Linux. It never falls, so a difference of two readings shows
// only growth past the earlier peak.
long maxResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(UploadImagePreparationTest, AHugeDeclaredPngIsRefusedFromItsHeader) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBigEndian(header, 30000);
  putBigEndian(header, 30000);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  chunk(png, "IHDR", header);
  // Eight bytes of data against 900 million declared pixels: the file stays tiny, and only a
  // decoder that believes the header would reserve the memory.
  chunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  chunk(png, "IEND", {});
  // Read before the codec exists, so whatever its construction takes counts toward the allowance
  // as well.
  const long before = maxResidentKilobytes();
  const VipsUploadImageCodec codec;
  const auto prepared =
      APIUploadImagePreparer::prepare(codec, png, "huge.png", std::nullopt, kReencode, true);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().kind, Kind::undecodableImage);
  EXPECT_LT(maxResidentKilobytes() - before, 256 * 1024);  // 30000 x 30000 x 4 bytes would be 3.6 GB
}

TEST(UploadImagePreparationTest, OriginalsRawAndNames) {
  const VipsUploadImageCodec codec;
  const std::vector<std::uint8_t> bytes(600000, 0x42);  // never decoded on the original path
  const APIDataImagePolicy original{false, true, std::nullopt};
  const auto heic = APIUploadImagePreparer::prepare(codec, bytes, "IMG_1.heic", std::nullopt, original, true);
  ASSERT_TRUE(heic);
  EXPECT_TRUE(heic->usedOriginalBytes);
  EXPECT_EQ(heic->filename, "IMG_1.heic");
  EXPECT_EQ(heic->mimeType, codec.preferredMIMEType("heic").value());
  const auto unknown =
      APIUploadImagePreparer::prepare(codec, bytes, "capture.zz9", std::nullopt, original, true);
  // An extension with no known type falls back to the generic binary type, while a type given by
  // the caller wins over the extension, as the next case shows.
  EXPECT_EQ(unknown.value().mimeType, "application/octet-stream");
  const auto given = APIUploadImagePreparer::prepare(codec, bytes, "x.heic", "image/x-given", original, true);
  EXPECT_EQ(given.value().mimeType, "image/x-given");
  const auto tooBig =
      APIUploadImagePreparer::prepare(codec, bytes, "IMG_1.heic", std::nullopt, {false, true, 0.5}, true);
  // Sending the original does not lift an explicit limit: 600000 bytes exceed 0.5 MB, and the
  // error carries the limit first, then the actual size.
  EXPECT_EQ(tooBig.error(), APIUploadImagePreparationError::exceeds(500000, 600000));
  // A RAW capture without allowRaw takes the re-encode path (here: bytes that do not decode).
  EXPECT_EQ(
      APIUploadImagePreparer::prepare(codec, bytes, "IMG_1.DNG", std::nullopt, original, true).error().kind,
      Kind::undecodableImage);
  EXPECT_TRUE(
      APIUploadImagePreparer::prepare(codec, bytes, "IMG_1.DNG", std::nullopt, {true, true, {}}, true));

  EXPECT_TRUE(APIUploadImagePreparer::isRawFilename("a.DNG"));
  // The name itself can mark a RAW, even where the extension alone would not.
  EXPECT_TRUE(APIUploadImagePreparer::isRawFilename("IMG_ProRAW_1.HEIC"));
  EXPECT_FALSE(APIUploadImagePreparer::isRawFilename("a.heic"));
  EXPECT_TRUE(APIUploadImagePreparer::isRawMIMEType("image/x-adobe-dng"));
  EXPECT_TRUE(APIUploadImagePreparer::isRawMIMEType("image/x-Canon-RAW"));
  EXPECT_FALSE(APIUploadImagePreparer::isRawMIMEType(std::nullopt));
  // Only the last extension is replaced; an empty name gets a default stem.
  EXPECT_EQ(APIUploadImagePreparer::jpegFilename("backup.tar.gz"), "backup.tar.jpg");
  EXPECT_EQ(APIUploadImagePreparer::jpegFilename(""), "upload.jpg");
  // The 5 MB default holds only when re-encoding with the second argument false; setting that
  // argument or allowing originals removes it.
  EXPECT_EQ(APIUploadImagePreparer::maxBytes({false, false, std::nullopt}, false), 5'000'000);
  EXPECT_EQ(APIUploadImagePreparer::maxBytes({false, false, std::nullopt}, true), std::nullopt);
  EXPECT_EQ(APIUploadImagePreparer::maxBytes({false, true, std::nullopt}, false), std::nullopt);
  // Converting a double beyond the int64 range is undefined in C++, so an enormous limit has to be
  // clamped to the largest value.
  EXPECT_EQ(APIUploadImagePreparer::maxBytes({false, false, 1e300}, false), INT64_MAX);
}

TEST(CameraAspectCropTest, CutsTheCentredFramingOfAnUprightImage) {
  testing::ImageFixtures fixtures;
  const VipsUploadImageCodec codec;
  const auto image = codec.decodeUpright(readFile(fixtures.quadrants("q.png")));  // 60 x 40
  ASSERT_TRUE(image);
  const auto square =
      KelmoraCameraAspectGeometry::cropOrientedImage(codec, image, KelmoraCameraAspectRatio::square, false);
  // The square takes the short side of 60 x 40.
  EXPECT_EQ(square->width(), 40);
  EXPECT_EQ(square->height(), 40);
  const auto whole =
      KelmoraCameraAspectGeometry::cropOrientedImage(codec, image, KelmoraCameraAspectRatio::standard, false);
  EXPECT_NE(whole, image);  // 60 x 40 is 3:2, not 4:3
  // At 4:3 a height of 40 allows a width of 53.3, cut to 53 whole pixels.
  EXPECT_EQ(whole->width(), 53);
  const auto same =
      KelmoraCameraAspectGeometry::cropOrientedImage(codec, square, KelmoraCameraAspectRatio::square, true);
  // An image that already has the wanted shape comes back as the same reference, with no new crop
  // made.
  EXPECT_EQ(same, square);
}

}  // namespace
}  // namespace kelmora::upload_codec_test
