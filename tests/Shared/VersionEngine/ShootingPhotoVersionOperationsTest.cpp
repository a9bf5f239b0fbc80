// Guards the moves of version packages on disk: a package that lands outside Trash/Versions, an emptied
// photo folder left behind (or a still-used one removed), an earlier trashed package that blocks the
// move, and records or symbolic links that would carry a folder other than the package away.
#include "Shared/VersionEngine/ShootingPhotoVersionOperations.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Shared/Session/LiveShootingPhoto.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace Ops = ShootingPhotoVersionOperations;
namespace Engine = ShootingPhotoVersionEngine;

// Builds real package folders in a temporary container and runs the trash move against them, so
// the checks read the resulting disk state as well as the returned value. makePackage takes a
// version record from the engine and writes the files that record names; package() and trashed()
// then ask the same engine where the package lives before and after a move. A refused or failed
// move has to leave the package where it was, which the tests check next to the error kind.
struct PackagesTest : ::testing::Test {
  test::TempDir dir;
  fs::path container = dir / "Container";

  // The version gets a random ID, so two calls with one photoID give two packages in the same
  // photo folder. Only the parent of the main file is created; the preview needs a folder that
  // exists by then, because an ofstream that cannot open its file stays silent.
  ShootingPhotoVersion makePackage(const std::string& photoID) {
    LiveShootingPhoto photo;
    photo.photoID = photoID;
    auto v = Engine::makeDerivedVersion(photo, UUID::random(), ShootingExternalApplication::photoshop,
                                        ShootingVersionFileType::psd, "Edit", "psd", "PS", Date::now(),
                                        std::nullopt);
    const fs::path file = container / v.relativeFilePath;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "psd";
    std::ofstream(container / *v.previewRelativePath) << "jpg";
    return v;
  }
  fs::path trashed(const ShootingPhotoVersion& v) const {
    return container / Engine::trashPackageRelativePath(v.photoID, v.versionID);
  }
  // The optional is read unchecked, so this suits only versions whose path lies in a package, not
  // the edited copies in the refusal test.
  fs::path package(const ShootingPhotoVersion& v) const {
    return container / *Engine::packageRelativeDirectory(v);
  }
};

TEST_F(PackagesTest, MovingTheLastPackageRemovesTheEmptiedPhotoFolderButKeepsVersions) {
  auto only = makePackage("p");
  // This file lies beside the package, not in it. The photo folder must still count as emptied, so
  // removing it only when it holds no entry at all would fail here.
  std::ofstream(package(only).parent_path() / ".DS_Store") << "x";
  ASSERT_TRUE(Ops::movePackageToTrash(container, only));
  EXPECT_TRUE(fs::exists(trashed(only) / "Edit.psd"));
  EXPECT_FALSE(fs::exists(container / "Versions/p"));
  EXPECT_TRUE(fs::is_directory(container / "Versions"));
}

TEST_F(PackagesTest, MovingOneOfTwoPackagesKeepsThePhotoFolder) {
  auto first = makePackage("p");
  auto second = makePackage("p");
  ASSERT_TRUE(Ops::movePackageToTrash(container, first));
  EXPECT_TRUE(fs::exists(package(second)));
  EXPECT_TRUE(fs::exists(trashed(first)));
}

TEST_F(PackagesTest, ASecondTrashingReplacesTheEarlierPackageAndAGonePackageIsNoError) {
  auto v = makePackage("p");
  // The target of the move is taken before the move starts. old.psd has to vanish, so the earlier
  // folder is replaced as a whole and not merged with the new one.
  fs::create_directories(trashed(v));
  std::ofstream(trashed(v) / "old.psd") << "old";
  ASSERT_TRUE(Ops::movePackageToTrash(container, v));
  EXPECT_FALSE(fs::exists(trashed(v) / "old.psd"));
  EXPECT_TRUE(fs::exists(trashed(v) / "Edit.psd"));
  // The source is gone and the trash holds the only copy. Clearing the target before looking for
  // the source would lose it, which the next check would show.
  EXPECT_TRUE(Ops::movePackageToTrash(container, v));  // already gone: nothing happens
  EXPECT_TRUE(fs::exists(trashed(v) / "Edit.psd"));
}

TEST_F(PackagesTest, PhotosWhoseIDsSanitizeAlikeShareAFolderButKeepTheirPackages) {
  auto colon = makePackage("a:b");
  auto slash = makePackage("a/b");
  // Both IDs lead to one photo folder, so only the version ID folder below it keeps the two
  // packages apart.
  EXPECT_EQ(package(colon).parent_path(), package(slash).parent_path());
  ASSERT_TRUE(Ops::movePackageToTrash(container, colon));
  EXPECT_TRUE(fs::exists(package(slash)));
}

TEST_F(PackagesTest, UnusablePathsAreRefusedBeforeTheDiskIsTouched) {
  fs::create_directories(container / "Originals");
  std::ofstream(container / "Originals/IMG.HEIC") << "x";
  auto base = makePackage("p");
  struct Case {
    const char* name;
    std::function<void(ShootingPhotoVersion&)> edit;
  };
  // Each row breaks one condition. The first keeps a valid path, so the flag alone must refuse it.
  // The "unsafe" row climbs out of Versions to a file that exists, so it cannot be refused merely
  // for being missing. In the last row the parent is Versions/p itself, and moving that would
  // carry every package of the photo away.
  const Case cases[] = {
      {"original", [](auto& v) { v.isOriginal = true; }},
      {"no folder", [](auto& v) { v.relativeFilePath = "Edit.psd"; }},
      {"unsafe", [](auto& v) { v.relativeFilePath = "Versions/../Originals/IMG.HEIC"; }},
      {"originals folder", [](auto& v) { v.relativeFilePath = "Originals/IMG.HEIC"; }},
      {"photo folder", [](auto& v) { v.relativeFilePath = "Versions/p/Edit.psd"; }},
  };
  for (const auto& c : cases) {
    auto v = base;
    c.edit(v);
    auto moved = Ops::movePackageToTrash(container, v);
    ASSERT_FALSE(moved) << c.name;
    EXPECT_EQ(moved.error().error, ShootingPhotoVersionError::invalidRelativePath) << c.name;
  }
  EXPECT_TRUE(fs::exists(container / "Originals/IMG.HEIC"));
  EXPECT_TRUE(fs::exists(package(base)));
  // Even an empty Trash folder would fail this, so the path has to be judged before any target
  // folder is created.
  EXPECT_FALSE(fs::exists(container / "Trash"));
}

TEST_F(PackagesTest, SymbolicLinksOnTheWayAreRefused) {
  auto v = makePackage("p");
  // A photo folder that is a link to a folder outside the container.
  const fs::path outside = dir / "Outside";
  // The linked folder holds an entry named after the version ID, so a move that followed the link
  // would find something to carry away.
  fs::create_directories(outside / v.versionID.string());
  std::ofstream(outside / v.versionID.string() / "keep.txt") << "mine";
  // The real photo folder must go first, since a link cannot be created under a name that is in
  // use.
  fs::remove_all(container / "Versions/p");
  fs::create_directory_symlink(outside, container / "Versions/p");
  auto moved = Ops::movePackageToTrash(container, v);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().error, ShootingPhotoVersionError::invalidRelativePath);
  EXPECT_TRUE(fs::exists(outside / v.versionID.string() / "keep.txt"));
  // The text of this path is harmless and has no "..", so only a look at the disk can show that
  // Versions/p is a link.
  EXPECT_FALSE(Ops::resolveInside(container, v.relativeFilePath));
  EXPECT_FALSE(Ops::existsInside(container, v.relativeFilePath));
  EXPECT_TRUE(Ops::resolveInside(container, "Versions/q/not-yet.psd"));  // need not exist
}

TEST_F(PackagesTest, AFailedMoveLeavesThePackageInPlace) {
  auto v = makePackage("p");
  fs::create_directories(container / "Trash");
  // A regular file under this name keeps the target folder from being created. The package path
  // itself is valid, so the result is trashFailed with a file error attached, not
  // invalidRelativePath.
  std::ofstream(container / "Trash/Versions") << "a file where the folder belongs";
  auto moved = Ops::movePackageToTrash(container, v);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().error, ShootingPhotoVersionError::trashFailed);
  EXPECT_TRUE(moved.error().fileError);
  EXPECT_TRUE(fs::exists(container / v.relativeFilePath));
}

}  // namespace
}  // namespace kelmora
