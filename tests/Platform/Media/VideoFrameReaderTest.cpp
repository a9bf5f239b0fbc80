// Guards against video posters that come out sideways or mirrored against what a player shows, sizes
// read without the track's rotation, headers that allocate before the pixel limit is checked, and
// "videos" that are really lists making FFmpeg open other files.
#include "Platform/Media/VideoFrameReader.hpp"

#include <gtest/gtest.h>

#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/BitmapCompare.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using testing::ImageFixtures;

constexpr std::uint64_t kLimit = ImageDecodeOptions{}.maxSourcePixels;

// FFmpeg's own first frame, turned as its player turns it.
ImageBitmapRef ffmpegFrame(ImageFixtures& fixtures, const std::filesystem::path& video) {
  const auto out = fixtures.path(video.filename().string() + ".ref.png");
  const auto result =
      testing::runTool({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-frames:v", "1", out.string()});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  auto decoded = ImageReader::decode(out);
  return decoded ? decoded->bitmap : nullptr;
}

struct RotationCase {
  const char* name;
  int degrees;
  int orientation;
};

TEST(VideoFrameReader, PosterIsTurnedLikeFfmpegTurnsTheFirstFrame) {
  ASSERT_TRUE(testing::toolsInstalled({"ffmpeg", "exiftool"}));
  ImageFixtures fixtures;
  for (const RotationCase& c : {RotationCase{"plain.mov", 0, 1}, RotationCase{"portrait.mov", 90, 6},
                                RotationCase{"portrait.mp4", 90, 6}, RotationCase{"upside.mp4", 180, 3},
                                RotationCase{"left.mov", 270, 8}}) {
    SCOPED_TRACE(c.name);
    const auto video = fixtures.video(c.name, c.degrees);
    auto info = VideoFrameReader::probe(video, kLimit);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->storedWidth, 64);
    EXPECT_EQ(info->storedHeight, 48);
    EXPECT_EQ(info->orientation, c.orientation);
    const bool quarter = c.degrees % 180 != 0;
    EXPECT_EQ(info->width, quarter ? 48 : 64);
    EXPECT_EQ(info->height, quarter ? 64 : 48);

    auto poster = VideoFrameReader::posterFrame(video, 0, kLimit);
    ASSERT_TRUE(poster);
    const ImageBitmapRef reference = ffmpegFrame(fixtures, video);
    ASSERT_TRUE(reference);
    EXPECT_EQ((*poster)->width(), reference->width());
    EXPECT_EQ((*poster)->height(), reference->height());
    // Colour conversion differs a little between the two; a wrong turn differs by far more.
    EXPECT_LT(testing::meanDifference(**poster, *reference), 8.0);
  }
}

TEST(VideoFrameReader, PosterFitsTheBoxAndRefusesPicturesPastTheLimitFromTheHeader) {
  ASSERT_TRUE(testing::toolsInstalled({"ffmpeg", "exiftool"}));
  ImageFixtures fixtures;
  const auto video = fixtures.video("clip.mov", 90);
  auto small = VideoFrameReader::posterFrame(video, 32, kLimit);
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)->width(), 24);
  EXPECT_EQ((*small)->height(), 32);

  EXPECT_EQ(VideoFrameReader::probe(video, 64 * 48 - 1).error(), ImageIOError::tooLarge);
  EXPECT_EQ(VideoFrameReader::posterFrame(video, 32, 64 * 48 - 1).error(), ImageIOError::tooLarge);
}

// A player takes a wait shorter than this for a stall, so a gap read short makes it restart a healthy
// video, and a last picture left out cuts a video's end.
TEST(VideoFrameReader, TheLongestFrameGapIsTheLongestAnyPictureStands) {
  ASSERT_TRUE(testing::toolsInstalled({"ffmpeg", "exiftool"}));
  ImageFixtures fixtures;
  // Pictures at 0, 0.5, 4.5 and 5 s, the last until 5.5 s: the longest stands inside the video.
  const auto uneven = fixtures.path("uneven.mp4");
  const auto made =
      testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=red:s=64x48:r=2:d=2,setpts='if(lt(N\\,2)\\,N*0.5\\,N*0.5+3.5)/TB'",
                        "-fps_mode", "vfr", "-c:v", "libx264", "-pix_fmt", "yuv420p", uneven.string()});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  struct Case {
    std::filesystem::path video;
    double gap;
  };
  for (const Case& c :
       {Case{fixtures.video("ten.mov", 0), 0.1}, Case{fixtures.steppedVideo("sparse.mp4", 4, 3), 3.0},
        Case{fixtures.steppedVideo("one.mp4", 1, 2), 2.0}, Case{uneven, 4.0}}) {
    SCOPED_TRACE(c.video.filename().string());
    const auto gap = VideoFrameReader::longestFrameGap(c.video);
    ASSERT_TRUE(gap);
    EXPECT_NEAR(*gap, c.gap, 0.01);
  }
}

TEST(VideoFrameReader, OpensOnlyMovieFilesThemselves) {
  ASSERT_TRUE(testing::toolsInstalled({"ffmpeg", "exiftool"}));
  ImageFixtures fixtures;
  const auto real = fixtures.video("real.mp4", 0);
  // A concatenation list and a playlist would make FFmpeg read the file (or address) they name.
  const std::string list = "ffconcat version 1.0\nfile '" + real.string() + "'\n";
  const auto concat = fixtures.write("list.mov", {list.begin(), list.end()});
  const std::string m3u = "#EXTM3U\n#EXTINF:1,\n" + real.string() + "\n";
  const auto playlist = fixtures.write("play.mp4", {m3u.begin(), m3u.end()});
  const auto jpeg = fixtures.twoTone("still.jpg");
  for (const auto& file : {concat, playlist, jpeg}) {
    EXPECT_FALSE(VideoFrameReader::probe(file, kLimit)) << file;
    EXPECT_FALSE(VideoFrameReader::posterFrame(file, 64, kLimit)) << file;
    EXPECT_FALSE(VideoFrameReader::longestFrameGap(file)) << file;
  }
  EXPECT_EQ(VideoFrameReader::probe(fixtures.path("missing.mov"), kLimit).error(), ImageIOError::io);
  EXPECT_EQ(VideoFrameReader::longestFrameGap(fixtures.path("missing.mov")).error(), ImageIOError::io);
  // A name with a colon is still a plain file.
  std::filesystem::copy_file(real, fixtures.path("a:b.mp4"));
  EXPECT_TRUE(VideoFrameReader::probe(fixtures.path("a:b.mp4"), kLimit));
}

}  // namespace
}  // namespace kelmora
