// Guards the depth reader against misreading phone portraits: a damaged or oversized auxiliary image
// read as depth, a depth map taken for disparity, mattes lost or mis-scaled, statistics that the
// renderers' gain depends on computed from the wrong samples.
#include "Platform/ImageIO/DepthFileReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/ImageIO/DepthMetadataText.hpp"
#include "tests/Support/ImageIO/DepthHeifFixture.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using testing::DepthHeifAuxiliary;
using testing::DepthHeifFixtureSpec;

// Every sample of the plane has the same value, so a test may check any index, and lossy coding
// has no edge to smear. The cast widens `w` before the product is taken, so the byte count is not
// computed in `int`. With `xmp` left empty, the image carries no type and no range of its own.
DepthHeifAuxiliary greyAux(const char* type, int w, int h, std::uint8_t value, std::string xmp = {}) {
  return {type,           w,    h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, value),
          std::move(xmp), false};
}

// The range says what the 8-bit codes stand for: code 0 is `min`, code 255 is `max`, and a code
// between them is min + (max - min) * code / 255. All three arguments go into the XMP as text,
// unescaped, which lets a test give the format as letters or as a decimal number.
std::string describing(const char* format, const char* min = "0", const char* max = "1") {
  return std::string(
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
             "<rdf:Description xmlns:d=\"http://ns.kelmora.test/depth/1.0/\" d:NativeFormat=\"") +
         format + "\" d:DepthMin=\"" + min + "\" d:DepthMax=\"" + max + "\"/></rdf:RDF></x:xmpmeta>";
}

class DepthFileReaderTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const DepthHeifFixtureSpec& spec) {
    auto path = files_.path(name);
    // EXPECT and not ASSERT, because ASSERT may only be used in a function that returns void. A
    // failed write is recorded and the test goes on with the path.
    EXPECT_TRUE(testing::writeDepthHeif(path, spec));
    return path;
  }
  testing::ImageFixtures files_;
};

TEST_F(DepthFileReaderTest, PortraitWithDisparityAndMattesReadsMapAndFourMattes) {
  // The spec already holds the disparity map and the portrait matte, so the three mattes added
  // below make four.
  auto spec = testing::syntheticPortrait(64, 48, 32, 24);
  spec.auxiliaries.push_back(greyAux(testing::hairMatteType, 16, 12, 255));
  spec.auxiliaries.push_back(greyAux(testing::skinMatteType, 16, 12, 128));
  // All black, yet it must still be reported: a matte is present because the file has it, not
  // because of what it shows.
  spec.auxiliaries.push_back(greyAux(testing::glassesMatteType, 16, 12, 0));
  const auto path = write("portrait.heic", spec);
  // The fixture is checked on its own first, so that a file written wrongly stops the test here
  // and is not taken for a fault of the reader. The depth channel has its own flag and is not
  // among the four auxiliary images counted.
  const auto check = testing::inspectDepthHeif(path);
  ASSERT_TRUE(check.opened);
  ASSERT_TRUE(check.hasDepthChannel);
  ASSERT_EQ(check.auxiliaryCount, 4);

  const MacDepthFileRead read = MacDepthFileReader::read(path.string());
  EXPECT_TRUE(read.readable);
  EXPECT_EQ(read.container, "public.heic");
  EXPECT_EQ(read.width, 64);
  EXPECT_EQ(read.height, 48);
  EXPECT_EQ(read.imageCount, 1);
  EXPECT_TRUE(read.disparityPresent);
  EXPECT_FALSE(read.depthPresent);
  EXPECT_TRUE(read.portraitMatte && read.hair && read.skin && read.glasses);
  EXPECT_FALSE(read.teeth || read.sky);
  EXPECT_EQ(read.sourceKind, "disparity");
  ASSERT_TRUE(read.map);
  EXPECT_EQ(read.map->width, 32);
  EXPECT_EQ(read.map->height, 24);
  EXPECT_EQ(read.map->typeFourCC, "fdis");
  EXPECT_FALSE(read.map->isDepth());
  EXPECT_TRUE(read.map->portraitMatte);
  // The mattes were added as hair, skin, glasses, so this list does not follow the order of
  // adding. The portrait matte has its own flag and is not listed.
  EXPECT_EQ(read.map->semanticMattes, (std::vector<std::string>{"skin", "hair", "glasses"}));
  // The ground (0.2) and the square (1.0) through the XMP's range; lossy coding moves a code or two.
  EXPECT_NEAR(read.map->values[0], 0.2f, 0.02f);
  // Row 12, column 16 of the 32-wide map (index 400) is its middle, inside the square, while index
  // 0 is a corner on the ground.
  EXPECT_NEAR(read.map->values[12 * 32 + 16], 1.0f, 0.02f);
  ASSERT_TRUE(read.mattes.portrait && read.mattes.hair && read.mattes.skin && read.mattes.glasses);
  EXPECT_FALSE(read.mattes.teeth);
  EXPECT_EQ(read.mattes.hair->pixelFormat, "L008");
  EXPECT_NEAR(read.mattes.hair->values[5], 1.0f, 0.02f);
  EXPECT_NEAR(read.mattes.skin->values[5], 128 / 255.0f, 0.02f);
  EXPECT_NEAR(read.mattes.glasses->values[5], 0.0f, 0.02f);
}

TEST_F(DepthFileReaderTest, DepthOnlyAndUndecodableDisparityFallBackToDepth) {
  DepthHeifFixtureSpec depthOnly = testing::syntheticPortrait(64, 48, 16, 12);
  // Assigning the list drops the synthetic portrait's own disparity and matte, leaving depth
  // alone.
  depthOnly.auxiliaries = {greyAux(testing::depthChannelType, 16, 12, 100, describing("fdep", "0.5", "4.5"))};
  const auto depthPath = write("depth.heic", depthOnly);
  ASSERT_TRUE(testing::inspectDepthHeif(depthPath).hasDepthChannel);
  const auto depthRead = MacDepthFileReader::read(depthPath.string());
  EXPECT_FALSE(depthRead.disparityPresent);
  EXPECT_TRUE(depthRead.depthPresent);
  EXPECT_EQ(depthRead.sourceKind, "depth");
  ASSERT_TRUE(depthRead.map);
  EXPECT_TRUE(depthRead.map->isDepth());
  // Code 100 gives 0.5 + 4 * 100 / 255, about 2.07. One code is worth 4 / 255, about 0.016 here,
  // so the wider tolerance still allows only about three codes.
  EXPECT_NEAR(depthRead.map->values[0], 0.5f + 4.0f * 100 / 255, 0.05f);

  DepthHeifFixtureSpec damaged = testing::syntheticPortrait(64, 48, 16, 12);
  // No description is given, and the channel is still expected to count as disparity below.
  auto broken = greyAux(testing::depthChannelType, 16, 12, 200);
  broken.undecodable = true;
  damaged.auxiliaries = {broken, greyAux(testing::depthItemType, 16, 12, 60, describing("fdep"))};
  const auto damagedPath = write("damaged.heic", damaged);
  const auto check = testing::inspectDepthHeif(damagedPath);
  ASSERT_TRUE(check.hasDepthChannel);
  ASSERT_EQ(check.auxiliaryTypes, std::vector<std::string>{testing::depthItemType});
  const auto read = MacDepthFileReader::read(damagedPath.string());
  // Presence tells what the file holds, not what could be decoded: disparity stays true although
  // the map comes from depth.
  EXPECT_TRUE(read.disparityPresent);
  EXPECT_TRUE(read.depthPresent);
  EXPECT_EQ(read.sourceKind, "depth");
  ASSERT_TRUE(read.map);
  // The two images have different codes so that the value shows which was used: 60 gives about
  // 0.24, the broken one's 200 would give about 0.78.
  EXPECT_NEAR(read.map->values[0], 60 / 255.0f, 0.02f);
}

TEST_F(DepthFileReaderTest, OrientationComesFromExifAndMattesShareIt) {
  auto spec = testing::syntheticPortrait(64, 48, 16, 12);
  // A value other than 1, the upright one, so an orientation that was never read cannot pass by
  // default.
  spec.orientation = 6;
  const auto read = MacDepthFileReader::read(write("turned.heic", spec).string());
  EXPECT_EQ(read.orientation, 6);
  ASSERT_TRUE(read.map && read.mattes.portrait);
  EXPECT_EQ(read.map->orientation, 6);
  EXPECT_EQ(read.mattes.portrait->orientation, 6);
}

TEST_F(DepthFileReaderTest, OversizedAuxiliaryImageIsRefusedNotDecoded) {
  auto spec = testing::syntheticPortrait(64, 48, 16, 12);
  // Only the width is past the limit and the plane is just 8 high, so the limit must hold for each
  // side, not for the area.
  spec.auxiliaries = {greyAux(testing::depthChannelType, maxDepthPlaneSide + 8, 8, 90, describing("fdis"))};
  const auto read = MacDepthFileReader::read(write("huge.heic", spec).string());
  EXPECT_TRUE(read.disparityPresent);
  EXPECT_FALSE(read.depthData);
  EXPECT_FALSE(read.map);
}

TEST_F(DepthFileReaderTest, FilesWithoutDepthAnswerNoDepth) {
  auto plain = files_.twoTone("plain.heic");
  const auto read = MacDepthFileReader::read(plain.string());
  EXPECT_TRUE(read.readable);
  EXPECT_FALSE(read.disparityPresent || read.depthPresent || read.portraitMatte);
  EXPECT_EQ(read.sourceKind, "none");
  EXPECT_FALSE(read.map);
  EXPECT_EQ(read.loadDepthMs, 0);

  // A path with no file gives an ordinary result with `readable` false, so callers test that flag.
  const auto missing = MacDepthFileReader::read(files_.path("absent.heic").string());
  EXPECT_FALSE(missing.readable);
  EXPECT_EQ(missing.container, "unknown");
}

TEST(DepthFileReaderRules, StillImagesByExtension) {
  for (const char* yes : {"IMG_1.JPG", "photo.HEIF", "a/b.heic", "x.jpeg"})
    EXPECT_TRUE(MacDepthFileReader::isStillImage(yes)) << yes;
  // The last name has its dot in the directory, which must not count as an extension.
  for (const char* no : {"clip.mov", "raw.dng", "noextension", "dir.heic/file"})
    EXPECT_FALSE(MacDepthFileReader::isStillImage(no)) << no;
}

TEST(DepthFileReaderRules, MapStatisticsFollowPercentiles) {
  struct Case {
    const char* name;
    std::vector<float> values;
    float low, mid, high, span;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> ramp21, twenty(20), flat(25, 1.5f), nans(9, nan);
  for (int i = 0; i <= 20; ++i) ramp21.push_back(static_cast<float>(i));
  for (int i = 0; i < 20; ++i) twenty[static_cast<std::size_t>(i)] = static_cast<float>(i * 10);
  // In the ramp of 0 to 20 the low, middle and high percentiles fall on samples 1, 10 and 19, so
  // the span is 18. A flat map would have no span, so it gets 0.02 and the high end moves up to
  // 1.52. With nothing but NaN there is no sample to rank, and fixed values stand in.
  const Case cases[] = {
      {"21 samples", ramp21, 1, 10, 19, 18},
      {"20 samples", twenty, 0, 100, 190, 0.2f},
      {"flat", flat, 1.5f, 1.5f, 1.52f, 0.02f},
      {"all NaN", nans, 0, 0, 0.2f, 0.2f},
  };
  for (const auto& c : cases) {
    DepthAuxiliaryData data;
    data.plane.pixelFormat = DepthPixelFormat::greyFloat;
    const int n = static_cast<int>(c.values.size());
    // The width must divide the count, or the last samples would fall outside the plane: 21
    // becomes 3 by 7, 20 becomes 5 by 4, 25 becomes 5 by 5. A new case needs a count that is even
    // or divisible by 3, 5 or 7.
    data.plane.width = n % 3 == 0 ? 3 : (n % 5 == 0 ? 5 : (n % 7 == 0 ? 7 : 2));
    data.plane.height = n / data.plane.width;
    // A reader that ignores the row stride would take the zero padding for samples and shift the
    // percentiles. At width 3 a row is 20 bytes, so sample 4 (row 1, column 1) starts at byte 24.
    data.plane.bytesPerRow = static_cast<std::size_t>(data.plane.width) * 4 + 8;  // padded rows
    data.plane.bytes.assign(data.plane.bytesPerRow * data.plane.height, 0);
    for (int i = 0; i < n; ++i) {
      std::memcpy(
          &data.plane.bytes[(i / data.plane.width) * data.plane.bytesPerRow + (i % data.plane.width) * 4],
          &c.values[static_cast<std::size_t>(i)], 4);
    }
    const auto map = MacDepthFileReader::floatMap(data, 1, false, {});
    ASSERT_TRUE(map) << c.name;
    EXPECT_FLOAT_EQ(map->percentileLow, c.low) << c.name;
    EXPECT_FLOAT_EQ(map->percentileMid, c.mid) << c.name;
    EXPECT_FLOAT_EQ(map->percentileHigh, c.high) << c.name;
    EXPECT_FLOAT_EQ(map->span, c.span) << c.name;
    // NaN samples are left out of the statistics but keep their place in the map, so its size
    // still matches the plane.
    EXPECT_EQ(map->values.size(), c.values.size()) << c.name;
  }
}

TEST(DepthFileReaderRules, MattesScaleByFormatAndRefuseTheRest) {
  // The plane is 2 by 2 without padding, and `bytes` is taken as given, so a case can pass fewer
  // bytes than the rows claim.
  auto plane = [](std::uint32_t format, std::vector<std::uint8_t> bytes, std::size_t sample) {
    DepthAuxiliaryPlane p;
    p.pixelFormat = format;
    p.width = 2;
    p.height = 2;
    p.bytesPerRow = 2 * sample;
    p.bytes = std::move(bytes);
    return p;
  };
  const auto grey8 = MacDepthFileReader::floatMatte(plane(DepthPixelFormat::grey8, {255, 0, 51, 0}, 1), 6);
  ASSERT_TRUE(grey8);
  EXPECT_EQ(grey8->values, (std::vector<float>{1.0f, 0.0f, 0.2f, 0.0f}));
  EXPECT_EQ(grey8->orientation, 6);

  std::vector<std::uint8_t> floats(16);
  const float samples[4] = {1.7f, -0.2f, std::numeric_limits<float>::infinity(), 0.5f};
  std::memcpy(floats.data(), samples, 16);
  const auto f = MacDepthFileReader::floatMatte(plane(DepthPixelFormat::greyFloat, floats, 4), 1);
  ASSERT_TRUE(f);
  // Finite values are clamped to 0 to 1, but infinity becomes 0, not 1, so it has to be caught
  // before the clamp.
  EXPECT_EQ(f->values, (std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f}));
  EXPECT_EQ(f->pixelFormat, "L00f");

  // Eight bytes fill four half-float samples exactly, so the refusal is due to the format, not to
  // missing bytes.
  EXPECT_FALSE(
      MacDepthFileReader::floatMatte(plane(DepthPixelFormat::greyHalf, std::vector<std::uint8_t>(8), 2), 1));
  // Rows that claim more bytes than the plane holds.
  auto short8 = plane(DepthPixelFormat::grey8, {1, 2, 3}, 1);
  EXPECT_FALSE(MacDepthFileReader::floatMatte(short8, 1));
}

TEST(DepthFileReaderRules, FourCharacterCodesAndOrientationBlocks) {
  EXPECT_EQ(MacDepthFileReader::fourCC(DepthPixelFormat::disparityHalf), "hdis");
  // A code that does not spell four printable characters is given as its decimal number.
  EXPECT_EQ(MacDepthFileReader::fourCC(32), "32");
  const std::vector<std::uint8_t> heifExif{0,  0, 0, 6, 'E', 'x', 'i', 'f', 0,    0,    'I', 'I',
                                           42, 0, 8, 0, 0,   0,   1,   0,   0x12, 0x01, 3,   0,
                                           1,  0, 0, 0, 6,   0,   0,   0,   0,    0,    0,   0};
  EXPECT_EQ(DepthMetadataText::exifOrientation(heifExif), 6);
  // A block that cannot be followed gives no value rather than the upright 1, so the caller can
  // tell the two apart.
  EXPECT_EQ(DepthMetadataText::exifOrientation(std::vector<std::uint8_t>{0, 0, 0, 99}), std::nullopt);
  const auto description = DepthMetadataText::description(describing("1717856627", "-1", "2.5"));
  EXPECT_EQ(description.storedType, 1717856627u);  // 'fdis' as its number
  EXPECT_EQ(description.rangeMin, -1.0f);
  EXPECT_EQ(description.rangeMax, 2.5f);
}

}  // namespace
}  // namespace kelmora
