// Guards against a bookmark that silently resolves to a different folder after the original moved away,
// foreign bytes taken for a bookmark, a folder on an unplugged disk taken for the bare mount point left
// on the root disk, a disk mounted again elsewhere that is not found, and bookmarks made before volumes
// were recorded that no longer resolve.

#include "Platform/Bookmarks/FolderBookmark.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Volumes/MountTable.hpp"
#include "tests/Support/FileSystem/MountNamespace.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

TEST(FolderBookmark, ResolvesToTheSameFolderAndNotStale) {
  test::TempDir dir;
  fs::create_directories(dir / "Shoot");
  auto data = FolderBookmark::create(dir / "Shoot");
  ASSERT_TRUE(data);
  auto resolved = FolderBookmark::resolve(*data);
  ASSERT_TRUE(resolved);
  // The resolved path is compared in canonical form, because the temporary directory may itself be
  // reached through a symlink.
  EXPECT_EQ(resolved->path, fs::canonical(dir / "Shoot"));
  EXPECT_FALSE(resolved->stale);
}

// One bookmark is resolved in two situations: with nothing at the recorded path it is an error,
// and with another folder there it is a result marked stale. A caller that ignores the stale flag
// would therefore work in the wrong folder.
TEST(FolderBookmark, MovedAwayIsNotFoundAndReplacedIsStale) {
  test::TempDir dir;
  fs::create_directories(dir / "Shoot");
  auto data = FolderBookmark::create(dir / "Shoot");
  ASSERT_TRUE(data);
  // Renamed, not deleted: the first folder keeps its inode in use, so the new "Shoot" made below
  // cannot be given the same number and pass for the old one.
  fs::rename(dir / "Shoot", dir / "Moved");
  auto gone = FolderBookmark::resolve(*data);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), BookmarkError::notFound);

  fs::create_directories(dir / "Shoot");  // a new folder under the old name is another folder
  auto replaced = FolderBookmark::resolve(*data);
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(replaced->stale);
}

TEST(FolderBookmark, RefusesMissingTargetsAndForeignData) {
  test::TempDir dir;
  EXPECT_EQ(FolderBookmark::create(dir / "missing").error(), BookmarkError::notFound);
  // The last two texts each break one rule: the first has the right magic but a relative path, the
  // second an absolute path but a foreign magic. All of them must be malformed and not notFound,
  // since isTemporary treats those two errors differently.
  for (std::string text : {"", "not json", "{}", R"({"magic":"kelmora-bookmark","path":"relative",
      "device":1,"inode":1,"volume":1})",
                           R"({"magic":"other","path":"/","device":1,"inode":1,"volume":1})"}) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto result = FolderBookmark::resolve(bytes);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), BookmarkError::malformed) << text;
  }
}

TEST(FolderBookmark, RecordsTheVolumeAndThePathBelowItsMountPoint) {
  test::TempDir dir;
  fs::create_directories(dir / "Shoot" / "Day 1");
  const auto data = FolderBookmark::create(dir / "Shoot" / "Day 1");
  ASSERT_TRUE(data);
  const auto volume = FolderBookmark::volume(*data);
  ASSERT_TRUE(volume);
  const fs::path real = fs::canonical(dir / "Shoot" / "Day 1");
  // The table is read anew here, so the expected volume comes from the current mounts and not from
  // the bookmark under test.
  const auto table = MountTable::read();
  const auto mount = table.mountFor(real);
  ASSERT_TRUE(mount);
  EXPECT_EQ(volume->id, table.identify(*mount).id);
  EXPECT_EQ(volume->mountPoint, mount->mountPoint);
  // Mount point and relative path must join to the full path again. With the mount point "/" and
  // the folder /tmp/t/Shoot/Day 1, the relative path is tmp/t/Shoot/Day 1.
  EXPECT_EQ(mount->mountPoint / volume->relativePath, real);
}

TEST(FolderBookmark, ABookmarkMadeBeforeVolumesWereRecordedStillResolves) {
  test::TempDir dir;
  fs::create_directories(dir / "Old");
  const fs::path real = fs::canonical(dir / "Old");
  struct stat st {};
  struct statvfs vfs {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  ASSERT_EQ(::statvfs(real.c_str(), &vfs), 0);
  // Built by hand because it must lack the volumeID, mountPoint, relativePath and volumeRoot keys.
  // The device, inode and file system numbers are the folder's real ones, as the result is
  // expected not to be stale.
  const nlohmann::json old = {{"magic", "kelmora-bookmark"},
                              {"version", 1},
                              {"path", real.string()},
                              {"device", static_cast<std::uint64_t>(st.st_dev)},
                              {"inode", static_cast<std::uint64_t>(st.st_ino)},
                              {"volume", static_cast<std::uint64_t>(vfs.f_fsid)}};
  const std::string text = old.dump();
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto resolved = FolderBookmark::resolve(bytes);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, real);
  EXPECT_FALSE(resolved->stale);
  // The numeric "volume" key above is not a volume record, so code that asks for one must cope
  // with getting none even though the bookmark resolves.
  EXPECT_FALSE(FolderBookmark::volume(bytes));
}

TEST(FolderBookmark, CorruptVolumeRecordsAreMalformedAndOnlyPermanentErrorsAskForAChoice) {
  test::TempDir dir;
  fs::create_directories(dir / "Shoot");
  const auto data = FolderBookmark::create(dir / "Shoot").value();
  auto j = nlohmann::json::parse(data.begin(), data.end());
  // The version 1 data in the test above lacks all four keys and resolves. Data from create() that
  // has lost just one of them must be refused, not treated as the older form.
  for (const char* key : {"volumeID", "mountPoint", "relativePath", "volumeRoot"}) {
    auto broken = j;
    broken.erase(key);
    const std::string text = broken.dump();
    EXPECT_EQ(FolderBookmark::resolve(std::vector<std::uint8_t>(text.begin(), text.end())).error(),
              BookmarkError::malformed)
        << key;
  }
  auto climbing = j;
  // Joined to a mount point such as /media/Card, this path climbs two levels and ends at /etc,
  // outside the volume, so it has to be refused before it is followed.
  climbing["relativePath"] = "../../etc";
  const std::string text = climbing.dump();
  EXPECT_EQ(FolderBookmark::resolve(std::vector<std::uint8_t>(text.begin(), text.end())).error(),
            BookmarkError::malformed);
  // Temporary errors may pass without the user, for instance when the disk is plugged in again.
  // Malformed or unreadable data does not mend by waiting.
  EXPECT_TRUE(FolderBookmark::isTemporary(BookmarkError::volumeAbsent));
  EXPECT_TRUE(FolderBookmark::isTemporary(BookmarkError::notFound));
  EXPECT_TRUE(FolderBookmark::isTemporary(BookmarkError::unreachable));
  EXPECT_FALSE(FolderBookmark::isTemporary(BookmarkError::malformed));
  EXPECT_FALSE(FolderBookmark::isTemporary(BookmarkError::unreadable));
}

// Runs inside the mount namespace the test below makes; on its own it does nothing.
TEST(FolderBookmark, UnpluggedAndMountedElsewhere_Child) {
  if (!test::inMountNamespaceChild()) GTEST_SKIP() << "runs only in the namespace of its parent test";
  test::TempDir dir;
  const fs::path point = dir / "media" / "Card";
  const fs::path elsewhere = dir / "media" / "Card1";
  fs::create_directories(point);
  fs::create_directories(elsewhere);
  // The volume's id is made from the file system type and this source name, so process 4711
  // expects "source:tmpfs:kelmora-card-4711" below. The process id keeps the name apart from that
  // of another run.
  const std::string source = "kelmora-card-" + std::to_string(::getpid());
  if (::mount(source.c_str(), point.c_str(), "tmpfs", 0, nullptr) != 0) {
    // The reason is recorded for the parent test, because a skipped test does not make the child
    // process fail and the exit status alone would look like a pass.
    test::skipInChild(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    GTEST_SKIP();
  }
  // Made after the mount, so these folders lie on the tmpfs and the directory beneath stays empty
  // until the last step.
  fs::create_directories(point / "DCIM" / "100");
  const auto data = FolderBookmark::create(point / "DCIM" / "100").value();
  EXPECT_EQ(FolderBookmark::volume(data)->id, "source:tmpfs:" + source);
  EXPECT_EQ(FolderBookmark::volume(data)->relativePath, "DCIM/100");
  ASSERT_TRUE(FolderBookmark::resolve(data));
  EXPECT_FALSE(FolderBookmark::resolve(data)->stale);

  // Plugged in at another place (the same volume, moved): found there, stale so the owner re-records.
  ASSERT_EQ(::mount(point.c_str(), elsewhere.c_str(), nullptr, MS_BIND, nullptr), 0);
  // Unmounted only after the bind mount is in place: a tmpfs loses its contents with its last
  // mount, and the folder must survive the move.
  ASSERT_EQ(::umount(point.c_str()), 0);
  const auto moved = FolderBookmark::resolve(data);
  ASSERT_TRUE(moved) << toString(moved.error());
  EXPECT_EQ(moved->path, elsewhere / "DCIM" / "100");
  EXPECT_TRUE(moved->stale);

  // Unplugged: the bare mount point, even with the same folders made on the root disk, is not the card.
  ASSERT_EQ(::umount(elsewhere.c_str()), 0);
  // The recorded path exists again, now on the disk below. A check of the path alone would find a
  // folder and call it stale, as for the replaced folder earlier; the missing volume has to be
  // noticed first.
  fs::create_directories(point / "DCIM" / "100");
  const auto absent = FolderBookmark::resolve(data);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), BookmarkError::volumeAbsent);
}

TEST(FolderBookmark, UnpluggedAndMountedElsewhere) {
  // The name must match the child test's suite and name exactly, so rename both together.
  const auto run = test::runInMountNamespace("FolderBookmark.UnpluggedAndMountedElsewhere_Child");
  if (run.skipReason) GTEST_SKIP() << *run.skipReason;
  // Failed expectations in the child reach this test only through its exit status; the details are
  // in the child's own output.
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kelmora
