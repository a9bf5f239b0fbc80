// Guards against persistent thumbnails that land outside the shooting's Thumbnails folder, come out
// sideways or full-size, replace one already there, or leave a half-written file when a write fails; and
// against two writers of a new photo's thumbnail (a commit's and the filmstrip's) where the second is
// reported and logged as failed although the thumbnail is in place.
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/ImageIO/BitmapCompare.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

std::size_t entryCount(const fs::path& folder) {
  std::error_code ec;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
}

class ShootingThumbnailStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    container = fixtures.folder() / "Shoot";
    fs::create_directories(container / "Originals");
    fs::create_directories(container / "Thumbnails");
  }

  // Moves a fixture into the shooting's Originals folder.
  fs::path original(const fs::path& fixture, const std::string& name) {
    const fs::path to = container / "Originals" / name;
    fs::rename(fixture, to);
    return to;
  }

  // Schedules the write the way a commit does and waits for the queue.
  std::optional<fs::path> writeFor(const fs::path& file, const std::string& photoID) {
    auto thumbnail = ShootingThumbnailStore::persistentFile(file, photoID);
    if (!thumbnail) return std::nullopt;
    ShootingThumbnailStore::scheduleWrite(file, photoID, thumbnail->parent_path());
    test::flush(ShootingThumbnailStore::queue());
    return thumbnail;
  }

  testing::ImageFixtures fixtures;
  fs::path container;
};

TEST_F(ShootingThumbnailStoreTest, PersistentFileIsBesideOriginalsUnderOneSafeName) {
  const std::string key = "3f2a-dev/ice-a b";
  const auto file = ShootingThumbnailStore::persistentFile("/x/Shoot/Originals/IMG_1.HEIC", key);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, fs::path("/x/Shoot/Thumbnails") / ShootingStorageEngine::overviewThumbnailFileName(key));
  EXPECT_TRUE(FileSystem::isSafeComponent(file->filename().string()));
  for (const char* elsewhere :
       {"/x/Shoot/originals/IMG_1.HEIC", "/x/Shoot/IMG_1.HEIC", "/x/Originals2/a.jpg"}) {
    EXPECT_FALSE(ShootingThumbnailStore::persistentFile(elsewhere, key)) << elsewhere;
  }
}

TEST_F(ShootingThumbnailStoreTest, WritesAnUprightJpegShrunkToTheFilmstripSize) {
  const auto big = original(fixtures.convert({"-size", "1200x600", "xc:green"}, "big.jpg"), "big.jpg");
  const auto portrait = original(fixtures.portraitJpeg(), "portrait.jpg");

  const auto bigThumb = writeFor(big, "k-big");
  ASSERT_TRUE(bigThumb);
  auto info = ImageReader::probe(*bigThumb);
  ASSERT_TRUE(info) << "no JPEG was written";
  EXPECT_EQ(info->type, ImageFileType::jpeg);
  EXPECT_EQ(info->width, ShootingThumbnailStore::kFilmstripMaxPixel);
  EXPECT_EQ(info->height, ShootingThumbnailStore::kFilmstripMaxPixel / 2);

  // Stored 60 x 40 with orientation 6: upright it is 40 x 60, the red left half now on top.
  const auto portraitThumb = writeFor(portrait, "k-portrait");
  ASSERT_TRUE(portraitThumb);
  auto decoded = ImageReader::decode(*portraitThumb);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->info.orientation, 1);
  const ImageBitmap& bitmap = *decoded->bitmap;
  ASSERT_EQ(bitmap.width(), 40);
  ASSERT_EQ(bitmap.height(), 60);
  auto pixel = [&](int x, int y) { return bitmap.pixels().subspan(y * bitmap.stride() + x * 4, 4); };
  EXPECT_GT(pixel(20, 5)[2], 200);   // red on top (BGRA)
  EXPECT_GT(pixel(20, 55)[0], 200);  // blue below
}

TEST_F(ShootingThumbnailStoreTest, NeverReplacesAThumbnailAndNeedsTheThumbnailsFolder) {
  const auto file = original(fixtures.twoTone("a.jpg"), "a.jpg");
  const auto thumbnail = *ShootingThumbnailStore::persistentFile(file, "k");
  ASSERT_TRUE(FileSystem::writeAtomically(thumbnail, std::string_view("mine")));
  writeFor(file, "k");
  EXPECT_EQ(FileSystem::readTextFile(thumbnail).value_or(""), "mine");

  fs::remove_all(container / "Thumbnails");
  writeFor(file, "k");
  EXPECT_FALSE(fs::exists(container / "Thumbnails"));
}

TEST_F(ShootingThumbnailStoreTest, AFailedWriteLeavesNoFile) {
  const auto text = original(fixtures.write("notes.jpg", {'n', 'o', 'p', 'e'}), "notes.jpg");
  writeFor(text, "k-text");
  const auto video = original(fixtures.twoTone("clip.jpg"), "clip.MOV");
  writeFor(video, "k-video");
  EXPECT_EQ(entryCount(container / "Thumbnails"), 0u);

  const auto image = original(fixtures.twoTone("b.jpg"), "b.jpg");
  for (FileOperation operation : {FileOperation::write, FileOperation::fsync, FileOperation::rename}) {
    test::ScopedFileFault fault({operation, EIO, "Thumbnails"});
    test::LogCapture capture;
    writeFor(image, "k-image");
    EXPECT_TRUE(capture.contains("THUMBNAIL write failed")) << static_cast<int>(operation);
    EXPECT_EQ(entryCount(container / "Thumbnails"), 0u) << static_cast<int>(operation);
  }
  writeFor(image, "k-image");
  EXPECT_EQ(entryCount(container / "Thumbnails"), 1u);
}

TEST_F(ShootingThumbnailStoreTest, AWriterThatComesSecondFindsTheThumbnailInPlaceAndLogsNoFailure) {
  const auto file = original(fixtures.twoTone("c.jpg"), "c.jpg");
  const auto thumbnail = *ShootingThumbnailStore::persistentFile(file, "k-c");
  const auto image = ShootingThumbnailStore::thumbnail(file, ShootingThumbnailStore::kFilmstripMaxPixel);
  ASSERT_TRUE(image);
  bool otherWrote = false;
  // Just before the commit's write moves its file into place, the filmstrip's write of the same
  // thumbnail ends.
  test::ScopedFileFault race({FileOperation::rename, 0, "Thumbnails", 0, 1,
                              [&] { otherWrote = ShootingThumbnailStore::write(*image, thumbnail); }});
  test::LogCapture capture;
  writeFor(file, "k-c");
  EXPECT_TRUE(otherWrote);
  EXPECT_FALSE(capture.contains("THUMBNAIL write failed"));
  EXPECT_EQ(entryCount(container / "Thumbnails"), 1u) << "no partial file is left";
  EXPECT_TRUE(ImageReader::decode(thumbnail)) << "the thumbnail is a whole JPEG";

  // The same race seen by a direct write: it reports the thumbnail there.
  fs::remove(thumbnail);
  test::ScopedFileFault again({FileOperation::rename, 0, "Thumbnails", 0, 1,
                               [&] { otherWrote = ShootingThumbnailStore::write(*image, thumbnail); }});
  EXPECT_TRUE(ShootingThumbnailStore::write(*image, thumbnail));
  EXPECT_EQ(entryCount(container / "Thumbnails"), 1u);
}

TEST_F(ShootingThumbnailStoreTest, AShootingDeletedWhileItsThumbnailIsMadeIsNoFailure) {
  const auto file = original(fixtures.twoTone("d.jpg"), "d.jpg");
  test::LogCapture capture;
  // The shooting is deleted as its thumbnail's file is about to be made.
  test::ScopedFileFault deleted(
      {FileOperation::open, 0, "Thumbnails", 0, 1, [&] { fs::remove_all(container); }});
  writeFor(file, "k-d");
  EXPECT_FALSE(fs::exists(container)) << "the write does not bring the shooting's folder back";
  EXPECT_FALSE(capture.contains("THUMBNAIL write failed"));
}

TEST_F(ShootingThumbnailStoreTest, AVideoOriginalGetsItsUprightPosterFrame) {
  ASSERT_TRUE(testing::toolsInstalled({"ffmpeg", "exiftool"}));
  const auto video = original(fixtures.video("clip.mov", 90), "IMG_2.MOV");
  {
    test::ScopedFileFault fault({FileOperation::fsync, EIO, "Thumbnails"});
    writeFor(video, "k-video");
    EXPECT_EQ(entryCount(container / "Thumbnails"), 0u);
  }
  const auto thumbnail = writeFor(video, "k-video");
  ASSERT_TRUE(thumbnail);
  auto decoded = ImageReader::decode(*thumbnail);
  ASSERT_TRUE(decoded) << "no poster was written";
  const auto frame = fixtures.path("frame.png");
  ASSERT_EQ(
      testing::runTool({"ffmpeg", "-v", "error", "-i", video.string(), "-frames:v", "1", frame.string()})
          .exitCode,
      0);
  // The fine test pattern loses detail to a JPEG of quality 0.72; a wrong turn differs by ~200.
  EXPECT_LT(testing::meanDifference(*decoded->bitmap, *ImageReader::decode(frame)->bitmap), 30.0);
}

}  // namespace
}  // namespace kelmora
