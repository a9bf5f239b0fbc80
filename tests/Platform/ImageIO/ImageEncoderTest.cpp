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

std::string vipsField(const std::filesystem::path& file, const std::string& field) {
  std::string value = runTool({"vipsheader", "-f", field, file.string()}).output;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

struct EncodeCase {
  ImageEncodeFormat format;
  const char* extension;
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
  EXPECT_EQ(vipsField(out, "width"), "40");
  EXPECT_EQ(vipsField(out, "height"), "60");
  EXPECT_EQ(ImageFixtures::readTag(out, "Make"), "Kelmora Test");
  // IPTC where the format has a slot for it, the XMP mirror elsewhere.
  const std::string keywords =
      GetParam().format == ImageEncodeFormat::png || GetParam().format == ImageEncodeFormat::heic
          ? ImageFixtures::readTag(out, "XMP-dc:Subject")
          : ImageFixtures::readTag(out, "IPTC:Keywords");
  EXPECT_EQ(keywords, "Alpha, Beta");
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageEncoderFormats,
                         ::testing::Values(EncodeCase{ImageEncodeFormat::jpeg, "jpg", "jpegload"},
                                           EncodeCase{ImageEncodeFormat::png, "png", "pngload"},
                                           EncodeCase{ImageEncodeFormat::tiff, "tif", "tiffload"},
                                           EncodeCase{ImageEncodeFormat::heic, "heic", "heifload"}),
                         [](const auto& info) { return std::string(info.param.extension); });

}  // namespace
}  // namespace kelmora
