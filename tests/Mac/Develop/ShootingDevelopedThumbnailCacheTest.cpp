// Guards against developed thumbnails served for another render key, written outside the shooting,
// left at full size, overwritten by an older write that lost its claim, or put back for a removed photo.
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace Cache = ShootingDevelopedThumbnailCache;

// The tests share one photo below Shoot/Originals, its decoded bitmap and a photo ID, and drive
// the cache with different render keys. A stored thumbnail is two files, the picture and a
// ".token" file that names its key, so most tests check how the two stay in step. Claims are kept
// per photo ID rather than per path, which is why SetUp derives the ID from the fixture's folder.
class ShootingDevelopedThumbnailCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(fixtures.folder() / "Shoot" / "Originals");
    original = fixtures.folder() / "Shoot" / "Originals" / "a.jpg";
    fs::copy_file(fixtures.convert({"-size", "1200x800", "xc:orange"}, "big.jpg"), original);
    image = ImageReader::decode(original)->bitmap;
    photoID = "dev-" + fixtures.folder().filename().string();  // the claim table is process-wide
  }
  testing::ImageFixtures fixtures;
  fs::path original;
  ImageBitmapRef image;
  std::string photoID;
};

TEST_F(ShootingDevelopedThumbnailCacheTest, StoresAFittedJpegWithItsTokenAndLoadsOnlyThatKey) {
  ASSERT_TRUE(Cache::store(image, original, photoID, "rendered|0|0|dev0|id|px360|none"));
  const auto file = Cache::file(original, photoID);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->parent_path(), fixtures.folder() / "Shoot" / "Thumbnails" / "Developed");
  // The token is a number line followed by the key line, and load compares both.
  EXPECT_EQ(*FileSystem::readTextFile(file->string() + ".token"), "1\nrendered|0|0|dev0|id|px360|none\n");
  const auto loaded = Cache::load(original, photoID, "rendered|0|0|dev0|id|px360|none");
  ASSERT_TRUE(loaded);
  // 1200x800 is fitted to a long edge of 512: 800 * 512 / 1200 = 341.3, so the height is 341.
  EXPECT_EQ(loaded->width(), 512);
  EXPECT_EQ(loaded->height(), 341);
  // This key lacks only the last field, so a prefix match would wrongly serve the stored picture.
  EXPECT_FALSE(Cache::load(original, photoID, "rendered|0|0|dev0|id|px360"));
  Cache::remove(original, photoID);
  EXPECT_FALSE(Cache::load(original, photoID, "rendered|0|0|dev0|id|px360|none"));
  EXPECT_FALSE(fs::exists(*file));
}

TEST_F(ShootingDevelopedThumbnailCacheTest, OnlyTheNewestClaimIsWritten) {
  Cache::claim(photoID, "A");
  Cache::storeIfClaimed(image, original, photoID, "A");
  // The test does not fix whether A's write has already run here. In either order A must end up
  // unreadable, being skipped or replaced by B.
  Cache::claim(photoID, "B");
  Cache::storeIfClaimed(image, original, photoID, "B");
  test::flush(Cache::writeQueue());
  EXPECT_FALSE(Cache::load(original, photoID, "A"));
  EXPECT_TRUE(Cache::load(original, photoID, "B"));
  // A direct store is held to the claim as well: B is still claimed, so A is refused and B's files
  // stay.
  EXPECT_FALSE(Cache::store(image, original, photoID, "A")) << "a write against the claim";
  EXPECT_TRUE(Cache::load(original, photoID, "B"));
  Cache::remove(original, photoID);
  // Removal also drops the claim on B. Otherwise the store of C, which nobody claimed, would be
  // refused below.
  EXPECT_FALSE(Cache::claimedKey(photoID));
  EXPECT_TRUE(Cache::store(image, original, photoID, "C"));
}

TEST_F(ShootingDevelopedThumbnailCacheTest, AWriteQueuedBeforeThePhotoWasRemovedWritesNothing) {
  std::promise<void> gate;
  // The waiting task blocks the queue, so the write of A is certainly still pending when the photo
  // is removed. Sharing the future keeps the lambda copyable.
  Cache::writeQueue().async([held = gate.get_future().share()] { held.wait(); });
  Cache::storeIfClaimed(image, original, photoID, "A");
  Cache::remove(original, photoID);
  gate.set_value();
  test::flush(Cache::writeQueue());
  const auto file = Cache::file(original, photoID);
  ASSERT_TRUE(file);
  EXPECT_FALSE(fs::exists(*file));
  EXPECT_FALSE(fs::exists(file->string() + ".token"));
}

// Picture and token cannot be replaced in one step, so the order matters: the old token goes
// first, then the picture is replaced, then the new token is installed. A failure at any point may
// lose the thumbnail but must not pair a picture with another picture's key.
TEST_F(ShootingDevelopedThumbnailCacheTest, ANewPictureNeverCarriesTheOldKey) {
  const auto green =
      ImageReader::decode(fixtures.convert({"-size", "600x400", "xc:green"}, "green.jpg"))->bitmap;
  // Pixels are BGRA, so index 2 is red and 1 is green. The red test tells orange from green, and a
  // missing bitmap counts as not orange.
  auto isOrange = [](const ImageBitmapRef& b) { return b && b->pixels()[2] > 200 && b->pixels()[1] > 100; };
  ASSERT_TRUE(Cache::store(image, original, photoID, "old"));
  {
    // The picture is replaced, then installing its token fails.
    test::ScopedFileFault tokenFails({FileOperation::rename, EIO, ".jpg.token"});
    EXPECT_FALSE(Cache::store(green, original, photoID, "new"));
  }
  EXPECT_FALSE(Cache::load(original, photoID, "old"))
      << "the green picture would be served as the old render";
  EXPECT_FALSE(Cache::load(original, photoID, "new"));

  // The first fault left nothing loadable, so the old picture is stored again before the second
  // one.
  ASSERT_TRUE(Cache::store(image, original, photoID, "old"));
  {
    // The old token cannot be removed: the old picture is left as it was.
    test::ScopedFileFault removeFails({FileOperation::unlink, EIO, ".jpg.token"});
    EXPECT_FALSE(Cache::store(green, original, photoID, "new"));
  }
  // The colour is checked too, since a green picture beside the surviving old token would also
  // load.
  EXPECT_TRUE(isOrange(Cache::load(original, photoID, "old")));
}

TEST_F(ShootingDevelopedThumbnailCacheTest, OriginalsElsewhereHaveNoThumbnailAndBadTokensReadAsAbsent) {
  const fs::path loose = fixtures.folder() / "a.jpg";
  EXPECT_FALSE(Cache::store(image, loose, photoID, "A"));
  EXPECT_FALSE(Cache::load(loose, photoID, "A"));
  EXPECT_EQ(Cache::parseToken("1\nkey\n"), (Cache::Token{1, "key"}));
  // A leading plus sign and a missing final newline are both accepted.
  EXPECT_EQ(Cache::parseToken("+1\nkey"), (Cache::Token{1, "key"}));
  // Refused are a word for the number, a number without a key line, trailing characters after the
  // digits and a number too large for 64 bits.
  for (const char* bad : {"one\nkey\n", "1", "", "1x\nkey\n", "99999999999999999999\nk\n"})
    EXPECT_FALSE(Cache::parseToken(bad)) << bad;
  ASSERT_TRUE(Cache::store(image, original, photoID, "K"));
  // This token is well formed and its key matches, so only the number 2 in place of 1 can make
  // load refuse it.
  ASSERT_TRUE(FileSystem::writeAtomically(Cache::file(original, photoID)->string() + ".token", "2\nK\n"));
  EXPECT_FALSE(Cache::load(original, photoID, "K"));
  Cache::remove(original, photoID);
}

}  // namespace
}  // namespace kelmora
