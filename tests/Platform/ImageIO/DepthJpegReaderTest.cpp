// Guards the JPEG side of the depth reader against phone portraits read wrongly (maps and mattes of
// the multi-picture index missed or mixed up, the codes mapped onto the wrong range, the orientation
// lost) and against damaged files: an index whose offsets or lengths leave the file must be refused,
// never followed, and an oversized secondary image must not be decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/ImageIO/DepthFileReader.hpp"
#include "Platform/ImageIO/DepthMpfIndex.hpp"
#include "tests/Support/ImageIO/DepthHeifFixture.hpp"
#include "tests/Support/ImageIO/DepthJpegFixture.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using testing::DepthJpegSecondary;

constexpr const char* kJpegDisparityType = "urn:com:apple:photo:2018:aux:disparity";

DepthJpegSecondary uniform(int w, int h, std::uint8_t value, std::string xmp) {
  return {w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, value), std::move(xmp)};
}

// The square (code 255 → 1.0) in front of the ground (code 51 → 0.2) of a 32 × 24 disparity map.
DepthJpegSecondary squareDisparity() {
  DepthJpegSecondary map{32, 24, {}, testing::depthJpegXmp(kJpegDisparityType, "fdis", "0", "1")};
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) map.grey.push_back(x >= 8 && x < 24 && y >= 6 && y < 18 ? 255 : 51);
  }
  return map;
}

testing::DepthJpegFixtureSpec portraitJpeg() {
  testing::DepthJpegFixtureSpec spec;
  spec.secondaries = {squareDisparity(),
                      uniform(16, 12, 255, testing::depthJpegXmp(testing::portraitMatteType)),
                      uniform(16, 12, 128, testing::depthJpegXmp(testing::hairMatteType)),
                      // An image of no interest (a thumbnail, say) is passed over.
                      uniform(16, 12, 9, {})};
  return spec;
}

class DepthJpegReaderTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const testing::DepthJpegFixtureSpec& spec) {
    const auto path = files_.path(name);
    EXPECT_TRUE(testing::writeDepthJpeg(path, spec));
    return path.string();
  }
  std::string writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = files_.path(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
  }
  testing::ImageFixtures files_;
};

TEST_F(DepthJpegReaderTest, PortraitJpegReadsItsMapAndMattesFromTheIndex) {
  auto spec = portraitJpeg();
  spec.orientation = 6;
  const auto read = MacDepthFileReader::read(write("portrait.jpg", spec));
  EXPECT_TRUE(read.readable);
  EXPECT_EQ(read.container, "public.jpeg");
  EXPECT_EQ(read.width, 64);
  EXPECT_EQ(read.height, 48);
  EXPECT_EQ(read.orientation, 6);
  EXPECT_EQ(read.imageCount, 5);
  EXPECT_TRUE(read.disparityPresent);
  EXPECT_FALSE(read.depthPresent);
  EXPECT_TRUE(read.portraitMatte && read.hair);
  EXPECT_FALSE(read.skin || read.glasses || read.teeth || read.sky);
  EXPECT_EQ(read.sourceKind, "disparity");
  ASSERT_TRUE(read.map);
  EXPECT_EQ(read.map->width, 32);
  EXPECT_EQ(read.map->orientation, 6);
  EXPECT_EQ(read.map->typeFourCC, "fdis");
  EXPECT_NEAR(read.map->values[0], 0.2f, 0.02f);
  EXPECT_NEAR(read.map->values[12 * 32 + 16], 1.0f, 0.02f);
  EXPECT_NEAR(read.map->percentileHigh, 1.0f, 0.02f);
  ASSERT_TRUE(read.mattes.portrait && read.mattes.hair);
  EXPECT_NEAR(read.mattes.hair->values[7], 128 / 255.0f, 0.02f);
  EXPECT_EQ(read.mattes.portrait->orientation, 6);
}

TEST_F(DepthJpegReaderTest, DepthRangeComesFromTheImagesDescription) {
  testing::DepthJpegFixtureSpec spec;
  spec.secondaries = {uniform(
      16, 12, 100, testing::depthJpegXmp("urn:com:apple:photo:2018:aux:depth", "fdep", "0.5", "4.5"))};
  const auto read = MacDepthFileReader::read(write("depth.jpg", spec));
  EXPECT_TRUE(read.depthPresent);
  EXPECT_EQ(read.sourceKind, "depth");
  ASSERT_TRUE(read.map);
  EXPECT_TRUE(read.map->isDepth());
  EXPECT_NEAR(read.map->values[0], 0.5f + 4.0f * 100 / 255, 0.05f);
}

TEST_F(DepthJpegReaderTest, PlainAndOversizedAndDamagedFilesGiveNoMap) {
  const auto plain = MacDepthFileReader::read(write("plain.jpg", {}));
  EXPECT_TRUE(plain.readable);
  EXPECT_FALSE(plain.disparityPresent || plain.depthPresent || plain.portraitMatte);
  EXPECT_EQ(plain.sourceKind, "none");

  testing::DepthJpegFixtureSpec huge;
  huge.secondaries = {uniform(maxDepthPlaneSide + 1, 2, 90, testing::depthJpegXmp(kJpegDisparityType))};
  const auto oversized = MacDepthFileReader::read(write("huge.jpg", huge));
  EXPECT_TRUE(oversized.disparityPresent);
  EXPECT_FALSE(oversized.map) << "an oversized map was decoded";

  // The last secondary image cut short: its entry now reaches past the end and is dropped.
  auto bytes = testing::depthJpegBytes(portraitJpeg());
  bytes.resize(bytes.size() - 20);
  const auto cut = MacDepthFileReader::read(writeBytes("cut.jpg", bytes));
  EXPECT_TRUE(cut.readable);
  EXPECT_TRUE(cut.disparityPresent && cut.portraitMatte && cut.hair);
  EXPECT_TRUE(cut.map);
}

// Every prefix of a valid file and every single damaged byte of its index: the parser never reads
// outside the bytes (the sanitizer builds would see it) and never lists a range that leaves them.
TEST(DepthMpfIndex, DamagedIndexesStayInsideTheFile) {
  const auto bytes = testing::depthJpegBytes(portraitJpeg());
  auto check = [](std::span<const std::uint8_t> file) {
    if (auto picture = DepthMpfIndex::multiPicture(file)) {
      for (const auto& image : picture->secondaries) {
        ASSERT_LE(image.offset + image.size, file.size());
        ASSERT_GE(image.size, 4u);
      }
    }
  };
  for (std::size_t length = 0; length < 400; ++length) check(std::span(bytes).first(length));
  const auto whole = DepthMpfIndex::multiPicture(bytes);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->secondaries.size(), 4u);
  for (std::size_t at = 0; at < 120; ++at) {
    for (std::uint8_t value : {0x00, 0x7F, 0xFF}) {
      auto damaged = bytes;
      damaged[at] = value;
      check(damaged);
    }
  }
  EXPECT_FALSE(DepthMpfIndex::streamFacts(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace kelmora
