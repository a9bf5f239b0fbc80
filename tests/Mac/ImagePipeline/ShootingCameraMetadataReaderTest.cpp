// Guards against camera facts being lost (also those in a camera RAW's header) or left untrimmed when
// they are read from a real file, and against unreadable files failing anything but quietly.
#include "Mac/ImagePipeline/ShootingCameraMetadataReader.hpp"

#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(ShootingCameraMetadataReader, ReadsTrimmedCameraFactsFromAFile) {
  testing::ImageFixtures fixtures;
  const auto file = fixtures.twoTone("camera.jpg");
  fixtures.exiftool(
      {"-Make=  Canon ", "-Model=Canon EOS R5\n", "-Software=Firmware 1.8", "-LensModel=RF24-70mm F2.8"},
      file);
  const auto info = ShootingCameraMetadataReader::read(file);
  EXPECT_EQ(info.make, "Canon");
  EXPECT_EQ(info.model, "Canon EOS R5");
  EXPECT_EQ(info.software, "Firmware 1.8");
  EXPECT_EQ(info.lensModel, "RF24-70mm F2.8");
}

TEST(ShootingCameraMetadataReader, ReadsTheCameraFactsOfARawFile) {
  testing::ImageFixtures fixtures;
  const auto file =
      fixtures.write("DSC_1.dng", testing::dng(64, 48, 1, 48, "NIKON CORPORATION ", "NIKON Z 6_2"));
  const auto info = ShootingCameraMetadataReader::read(file);
  EXPECT_EQ(info.make, "NIKON CORPORATION");
  EXPECT_EQ(info.model, "NIKON Z 6_2");
}

TEST(ShootingCameraMetadataReader, MissingOrUnreadableFilesGiveTheEmptyRecord) {
  testing::ImageFixtures fixtures;
  const auto text = fixtures.write("notes.jpg", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_TRUE(ShootingCameraMetadataReader::read(text).isEmpty());
  EXPECT_TRUE(ShootingCameraMetadataReader::read(fixtures.path("absent.jpg")).isEmpty());
  EXPECT_TRUE(ShootingCameraMetadataReader::read(fixtures.twoTone("plain.png")).isEmpty());
}

}  // namespace
}  // namespace kelmora
