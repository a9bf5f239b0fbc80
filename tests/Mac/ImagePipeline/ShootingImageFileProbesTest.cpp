// Guards against viewer probes that read a photo's or video's size without its orientation (a
// portrait laid out as landscape), thumbnails and posters that come out sideways or mirrored, and
// files that are not images, or are missing, reading as something other than empty.
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"

#include <gtest/gtest.h>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/BitmapCompare.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::ImageFixtures;

// A 60 x 40 JPEG of four quadrants tagged with the orientation.
fs::path orientedJpeg(ImageFixtures& fixtures, int orientation) {
  const auto file = fixtures.quadrants(ImageFixtures::numbered("o", orientation, ".jpg"));
  // The # makes exiftool take the value as the raw number instead of an orientation's name. Only
  // the tag changes; the stored pixels stay 60 x 40.
  fixtures.exiftool({"-Orientation#=" + std::to_string(orientation)}, file);
  return file;
}

// Width and height are those stored in the file, before orientation; layout is the size after it,
// and is empty where the probe must give none.
struct ProbeCase {
  std::string name;
  fs::path file;
  std::int64_t width, height;
  int orientation;
  std::optional<ShootingLayoutPixels> layout;
  std::optional<double> durationSeconds = std::nullopt;  // a video's, as its header states it
};

TEST(ShootingImageFileProbes, MetaAndLayoutOfFilesMadeByOtherTools) {
  ASSERT_TRUE(testing::toolsInstalled({"convert", "exiftool", "heif-enc", "ffmpeg"}));
  ImageFixtures fixtures;
  std::vector<ProbeCase> cases;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    // Orientations 5 to 8 include a quarter turn, so 60 x 40 is laid out as 40 x 60. Orientations
    // 1 to 4 only flip or turn by half and keep the sides.
    const bool quarter = orientation >= 5;
    cases.push_back({"jpeg " + std::to_string(orientation), orientedJpeg(fixtures, orientation), 60, 40,
                     orientation, quarter ? ShootingLayoutPixels{40, 60} : ShootingLayoutPixels{60, 40}});
  }
  cases.push_back({"png", fixtures.quadrants("q.png"), 60, 40, 1, ShootingLayoutPixels{60, 40}});
  cases.push_back({"heic", fixtures.twoTone("t.heic"), 60, 40, 1, ShootingLayoutPixels{60, 40}});
  // A video's rotation is reported as an image orientation: 90 degrees reads as 6, and the stored
  // 64 x 48 is laid out as 48 x 64.
  cases.push_back({"mp4 90", fixtures.video("p.mp4", 90), 64, 48, 6, ShootingLayoutPixels{48, 64}, 1.0});
  cases.push_back({"mov 90", fixtures.video("p.mov", 90), 64, 48, 6, ShootingLayoutPixels{48, 64}, 1.0});
  // The size is still read as 1 x 30, but an image one pixel wide gets no layout.
  cases.push_back(
      {"one pixel wide", fixtures.convert({"-size", "1x30", "xc:red"}, "thin.png"), 1, 30, 1, std::nullopt});
  cases.push_back(
      {"not an image", fixtures.write("notes.jpg", {'h', 'e', 'l', 'l', 'o'}), 0, 0, 1, std::nullopt});
  cases.push_back({"missing", fixtures.path("gone.jpg"), 0, 0, 1, std::nullopt});

  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShootingImageMeta meta = ShootingImageFileProbes::imageMeta(c.file);
    std::error_code ec;
    // The error_code form does not throw for the missing file, which is then expected to report 0
    // bytes. The text file is no image, yet must still report its 5 bytes.
    const auto size = fs::file_size(c.file, ec);
    ShootingImageMeta expected{c.width, c.height, ec ? 0 : static_cast<std::int64_t>(size), c.orientation};
    // This must stop the test on a mismatch, because the duration is dereferenced below.
    ASSERT_EQ(meta.durationSeconds.has_value(), c.durationSeconds.has_value());
    if (c.durationSeconds) {
      EXPECT_NEAR(*meta.durationSeconds, *c.durationSeconds, 0.05);
      // The duration was checked with a tolerance, so the measured value is copied over. Otherwise
      // a reading of 1.02 s would pass above and fail the exact comparison of the whole record.
      expected.durationSeconds = meta.durationSeconds;
    }
    EXPECT_EQ(meta, expected);
    EXPECT_EQ(ShootingImageFileProbes::orientedLayoutPixels(c.file), c.layout);
  }
}

TEST(ShootingImageFileProbes, ThumbnailsAndPostersAreUprightLikeTheOtherToolsShowThem) {
  ASSERT_TRUE(testing::toolsInstalled({"convert", "exiftool", "heif-enc", "ffmpeg"}));
  ImageFixtures fixtures;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const auto file = orientedJpeg(fixtures, orientation);
    // ImageMagick turns the pixels themselves upright, which gives a reference that does not
    // depend on the code under test. PNG adds no further loss.
    const auto reference = fixtures.convert({file.string(), "-auto-orient"},
                                            ImageFixtures::numbered("ref", orientation, ".png"));
    const ImageBitmapRef expected = ImageReader::decode(reference)->bitmap;
    // The limit of 360 is above the long edge of 60, so the thumbnail keeps its full size and can
    // be compared pixel by pixel with the reference.
    const ShootingThumbSourceProbe probe = ShootingImageFileProbes::probedThumbnail(file, 360);
    EXPECT_TRUE(probe.opened);
    ASSERT_TRUE(probe.thumbnail);
    // A mean difference is used because two JPEG decoders may round the same file slightly
    // differently.
    EXPECT_LT(testing::meanDifference(*probe.thumbnail, *expected), 6.0);
  }

  const auto video = fixtures.video("portrait.mov", 90);
  const auto frame = fixtures.path("frame.png");
  // ffmpeg applies the rotation in the file by default, so the first frame it writes is already
  // upright.
  ASSERT_EQ(
      testing::runTool({"ffmpeg", "-v", "error", "-i", video.string(), "-frames:v", "1", frame.string()})
          .exitCode,
      0);
  const ImageBitmapRef expected = ImageReader::decode(frame)->bitmap;
  const ShootingThumbSourceProbe probe = ShootingImageFileProbes::probedThumbnail(video, 360);
  EXPECT_TRUE(probe.opened);
  ASSERT_TRUE(probe.thumbnail);
  EXPECT_LT(testing::meanDifference(*probe.thumbnail, *expected), 8.0);

  // Shrunk to the asked long edge, never enlarged.
  const auto big = fixtures.convert({"-size", "1200x800", "xc:gray"}, "big.jpg");
  // The long edge of 1200 x 800 is its width, so that becomes 360.
  EXPECT_EQ(ShootingImageFileProbes::probedThumbnail(big, 360).thumbnail->width(), 360);
  // Upright, the video is 48 x 64, so its height is the long edge and becomes 32. If the rotation
  // were ignored, the width would be 32 and the height 24.
  EXPECT_EQ(ShootingImageFileProbes::probedThumbnail(video, 32).thumbnail->height(), 32);

  // One file exists but holds a single byte, the other is absent. Both must read as not opened, so
  // existing on disk is not enough to count as opened.
  for (const fs::path& none : {fixtures.write("notes.png", {'x'}), fixtures.path("gone.png")}) {
    const ShootingThumbSourceProbe nothing = ShootingImageFileProbes::probedThumbnail(none, 360);
    EXPECT_FALSE(nothing.thumbnail) << none;
    EXPECT_FALSE(nothing.opened) << none;
  }
  // Here expected is the 48 x 64 video frame, which must come back equal to what was passed in.
  EXPECT_EQ(ShootingImageFileProbes::snapshotExportThumbnail(expected), expected);
}

}  // namespace
}  // namespace kelmora
