// Guards the staged container copy: names from shooting.json never reach outside Originals, symbolic
// links are never followed into the library, and a failed swap puts the old container back.
#include "Mac/Library/ShootingContainerCopy.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/Mac/Library/LibraryFixture.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

LiveShootingPhoto photo(const std::string& committed, std::optional<std::string> paired = std::nullopt) {
  LiveShootingPhoto p;
  p.photoID = committed;
  p.committedName = committed;
  p.pairedCommittedName = std::move(paired);
  if (p.pairedCommittedName) p.mediaType = ShootingMediaType::livePhoto;
  return p;
}

struct CopyWorld {
  test::TempDir dir;
  fs::path source = dir / "source";
  fs::path library = dir / "Lib.kelmoralibrary";
  LiveShootingSession session;

  CopyWorld() {
    session.sessionID = UUID::random();
    session.photos = {photo("a.jpg", std::string("a.mov")), photo("link.jpg"),
                      photo("gone.jpg", std::string(""))};
    test::writeText(source / "Originals" / "a.jpg", "still");
    test::writeText(source / "Originals" / "a.mov", "video!");
    test::writeText(dir / "secret.txt", "private");
    fs::create_symlink(dir / "secret.txt", source / "Originals" / "link.jpg");
    test::writeText(source / "Thumbnails" / "a.jpg", "t");
    test::writeText(source / "OverviewThumbnails" / "o.jpg", "o");
    test::writeText(source / "Versions" / "a" / "v1.jpg", "v");
    fs::create_directories(dir / "outside");
    fs::create_directories(source / "Edits");
    fs::create_directories(source / "Trash");
    test::writeText(dir / "outside" / "key", "ssh");
    fs::create_directory_symlink(dir / "outside", source / "Edits" / "linked");
    fs::create_symlink(dir / "secret.txt", source / "Trash" / "x.jpg");
  }
  fs::path container() const { return library / "Shootings" / session.sessionID.string(); }
};

TEST(ShootingContainerCopy, OriginalNamesSkipUnsafeAndEmptyNames) {
  CopyWorld world;
  world.session.photos.insert(world.session.photos.begin() + 2, photo("../secret.txt", std::string("..")));
  EXPECT_EQ(ShootingContainerCopy::originalNames(world.session),
            (std::vector<std::string>{"a.jpg", "a.mov", "link.jpg", "gone.jpg"}));
}

TEST(ShootingContainerCopy, StagedCopyReplacesTheOldContainerWithoutFollowingLinks) {
  CopyWorld world;
  test::writeText(world.container() / "old.txt", "old");
  test::writeText(
      world.library / "Shootings" / (std::string(".migrating-") + world.session.sessionID.string()) / "junk",
      "x");

  const auto result =
      ShootingContainerCopy::stageLibraryContainer(world.session, world.source, world.library);
  ASSERT_TRUE(result) << static_cast<int>(result.error());
  EXPECT_EQ(*result, world.container());
  const fs::path c = world.container();
  EXPECT_EQ(test::readText(c / "Originals" / "a.jpg"), "still");
  EXPECT_EQ(test::readText(c / "Originals" / "a.mov"), "video!");
  EXPECT_FALSE(fs::exists(fs::symlink_status(c / "Originals" / "link.jpg")));
  EXPECT_FALSE(fs::exists(world.library / "Shootings" / "secret.txt"));
  EXPECT_EQ(test::readText(c / "Thumbnails" / "o.jpg"), "o");
  EXPECT_EQ(test::readText(c / "Versions" / "a" / "v1.jpg"), "v");
  EXPECT_FALSE(fs::exists(fs::symlink_status(c / "Edits" / "linked")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(c / "Trash" / "x.jpg")));
  EXPECT_FALSE(fs::exists(c / "old.txt"));
  for (const auto& entry : fs::directory_iterator(world.library / "Shootings")) {
    EXPECT_EQ(entry.path().filename(), world.session.sessionID.string())
        << "no staging or previous folder is left";
  }
  EXPECT_TRUE(fs::exists(c / "shooting.json"));
}

TEST(ShootingContainerCopy, FailedRenameIntoPlaceRestoresTheOldContainer) {
  CopyWorld world;
  test::writeText(world.container() / "old.txt", "old");
  {
    test::ScopedFileFault fault(
        {FileOperation::rename, EIO, std::string("Shootings/") + world.session.sessionID.string(), 0, 1});
    const auto result =
        ShootingContainerCopy::stageLibraryContainer(world.session, world.source, world.library);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ShootingCopyError::destinationFailed);
  }
  EXPECT_EQ(test::readText(world.container() / "old.txt"), "old");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(world.library / "Shootings")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{world.session.sessionID.string()});
}

TEST(ShootingContainerCopy, ExistingDestinationOfAnotherSizeFailsVerification) {
  CopyWorld world;
  test::writeText(world.dir / "dest" / "Originals" / "a.jpg", "different size");
  EXPECT_EQ(ShootingContainerCopy::copyContainerContents(world.source, world.dir / "dest", {"a.jpg"}).error(),
            ShootingCopyError::verificationFailed);
  EXPECT_EQ(test::readText(world.dir / "dest" / "Originals" / "a.jpg"), "different size");
}

}  // namespace
}  // namespace kelmora
