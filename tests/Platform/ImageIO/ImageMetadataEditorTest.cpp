// Guards against converted files that keep a location the user asked to remove (in EXIF, XMP or
// IPTC), that keep a stale orientation and so show upright pixels sideways, or that garble keywords.
#include "Platform/ImageIO/ImageMetadataEditor.hpp"

#include <gtest/gtest.h>

#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using testing::ImageFixtures;

struct EditCase {
  ImageEncodeFormat format;
  const char* extension;
};

class ImageMetadataEditorFormats : public ::testing::TestWithParam<EditCase> {};

TEST_P(ImageMetadataEditorFormats, OutputCarriesTheEditsAndNoLocation) {
  ImageFixtures fixtures;
  const auto source = ImageReader::decode(fixtures.portraitJpeg());
  ASSERT_TRUE(source.has_value());

  ImageMetadataEditor editor(source->info.metadata.blobs);
  EXPECT_FALSE(editor.droppedUnreadableBlocks());
  EXPECT_EQ(editor.keywords(), (std::vector<std::string>{"Alpha", "Beta"}));
  editor.removeLocation();
  editor.setOrientation(1);
  editor.setPixelSize(source->bitmap->width(), source->bitmap->height());
  auto keywords = editor.keywords();
  keywords.push_back("Straße:Grün");
  editor.setKeywords(keywords);
  editor.setSpecialInstructions("KelmoraAttributes: Straße=Grün");
  const auto blobs = editor.blobs();
  ASSERT_TRUE(blobs.has_value());

  const auto bytes = ImageEncoder::encode(*source->bitmap,
                                          {.format = GetParam().format, .quality = 0.9, .metadata = *blobs});
  ASSERT_TRUE(bytes.has_value()) << imageIOErrorName(bytes.error());
  const auto out = fixtures.write(std::string("edited.") + GetParam().extension, *bytes);

  // exiftool's unqualified names match any group: EXIF GPS, XMP exif:GPS*, IPTC or XMP City. Keywords
  // and instructions are IPTC where the format has a slot for it; PNG and HEIC carry them in XMP.
  const bool viaXmp =
      GetParam().format == ImageEncodeFormat::png || GetParam().format == ImageEncodeFormat::heic;
  const auto tags =
      ImageFixtures::readTags(out, {"Orientation", "ExifImageWidth", "ExifImageHeight", "Make", "GPSLatitude",
                                    "GPSLongitude", "City", viaXmp ? "XMP-dc:Subject" : "IPTC:Keywords",
                                    viaXmp ? "XMP-photoshop:Instructions" : "IPTC:SpecialInstructions"});
  const std::vector<std::string> expected{"1",
                                          "40",
                                          "60",
                                          "Kelmora Test",
                                          "",
                                          "",
                                          "",
                                          "Alpha, Beta, Straße:Grün",
                                          "KelmoraAttributes: Straße=Grün"};
  EXPECT_EQ(tags, expected);

  // Upright pixels with orientation 1 decode the same way up again.
  const auto back = ImageReader::decode(*bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->info.orientation, 1);
  EXPECT_EQ(back->bitmap->width(), 40);
  EXPECT_EQ(back->bitmap->height(), 60);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageMetadataEditorFormats,
                         ::testing::Values(EditCase{ImageEncodeFormat::jpeg, "jpg"},
                                           EditCase{ImageEncodeFormat::png, "png"},
                                           EditCase{ImageEncodeFormat::tiff, "tif"},
                                           EditCase{ImageEncodeFormat::heic, "heic"}),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST(ImageMetadataEditor, KeepsLocationUnlessAskedAndDropsUnreadableBlocks) {
  ImageFixtures fixtures;
  const auto info = ImageReader::probe(fixtures.portraitJpeg());
  ASSERT_TRUE(info.has_value());

  ImageMetadataEditor keeping(info->metadata.blobs);
  const auto kept = keeping.blobs();
  ASSERT_TRUE(kept.has_value());
  const auto keptBack = ImageReader::probe(*ImageEncoder::encode(
      *ImageReader::decode(fixtures.twoTone("plain.jpg"))->bitmap, {.metadata = *kept}));
  ASSERT_TRUE(keptBack.has_value());
  EXPECT_TRUE(keptBack->metadata.gps.contains("GPSLatitude"));
  EXPECT_EQ(keptBack->metadata.xmp.at("photoshop.City"), "Munich");
  // Untouched XMP is passed on byte for byte.
  EXPECT_EQ(kept->xmp, info->metadata.blobs.xmp);

  ImageMetadataBlobs broken = info->metadata.blobs;
  broken.xmp = {'<', 'x', ':', 'n', 'o', 't'};
  broken.iptc = {0x1C, 0x02};
  ImageMetadataEditor dropping(broken);
  EXPECT_TRUE(dropping.droppedUnreadableBlocks());
  const auto rest = dropping.blobs();
  ASSERT_TRUE(rest.has_value());
  EXPECT_TRUE(rest->xmp.empty());
  EXPECT_FALSE(rest->exif.empty());
}

}  // namespace
}  // namespace kelmora
