// Guards the folder accesses behind every user-chosen folder: files written onto the root disk under
// the mount point of an unplugged disk, a folder that does not come back when its disk is plugged in
// again (also at another mount point), a bookmark that can never resolve again taken for a passing
// fault, and a folder inside Pictures or Downloads that is refused for want of a bookmark.

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "tests/Support/FileSystem/MountNamespace.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Availability = SecurityScopedFolderAccess::Availability;

TEST(SecurityScopedFolderAccess, FoldersKeptByTheirPath) {
  test::XdgSandbox sandbox;
  const fs::path pictures = sandbox.home() / "Pictures";
  const fs::path outside = sandbox.root() / "Elsewhere";
  fs::create_directories(outside / "There");
  std::ofstream(outside / "file") << "x";
  struct Case {
    const char* name;
    fs::path path;
    Availability availability;
    const char* status;
    bool createdAfter;
  } cases[] = {
      {"missing inside Pictures is made", pictures / "Kelmora" / "Phone", Availability::available, "", true},
      {"existing folder elsewhere", outside / "There", Availability::available, "", true},
      {"missing elsewhere is not made", outside / "Gone", Availability::temporarilyUnavailable,
       "mac.folder.unavailable", false},
      {"a file", outside / "file", Availability::needsReselection, "mac.folder.needs_reselection", false},
      {"no path", "", Availability::temporarilyUnavailable, "mac.folder.unavailable", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SecurityScopedFolderAccess access(c.path.string(), std::nullopt);
    EXPECT_EQ(access.availability(), c.availability);
    EXPECT_EQ(access.statusText(), c.status);
    EXPECT_EQ(fs::is_directory(c.path), c.createdAfter);
    EXPECT_EQ(access.urlForWriting().has_value(), c.availability == Availability::available);
  }
}

TEST(SecurityScopedFolderAccess, PicturesAndDownloadsAreCoveredByWholeComponents) {
  test::XdgSandbox sandbox;
  const fs::path home = sandbox.home();
  EXPECT_TRUE(SecurityScopedFolderAccess::isCoveredByStaticEntitlement(home / "Pictures"));
  EXPECT_TRUE(SecurityScopedFolderAccess::isCoveredByStaticEntitlement(home / "Pictures/Kelmora/A"));
  EXPECT_TRUE(SecurityScopedFolderAccess::isCoveredByStaticEntitlement(home / "Downloads/x"));
  EXPECT_FALSE(SecurityScopedFolderAccess::isCoveredByStaticEntitlement(home / "Picturesque"));
  EXPECT_FALSE(SecurityScopedFolderAccess::isCoveredByStaticEntitlement(home));
  EXPECT_FALSE(SecurityScopedFolderAccess::isCoveredByStaticEntitlement("/tmp/Pictures"));
}

TEST(SecurityScopedFolderAccess, ACorruptBookmarkAsksForAChoiceAndAStaleOneIsRemadeOnce) {
  test::XdgSandbox sandbox;
  const fs::path folder = sandbox.root() / "Shoot";
  fs::create_directories(folder);
  const std::vector<std::uint8_t> corrupt = {'{', 'x'};
  SecurityScopedFolderAccess broken(folder.string(), corrupt);
  EXPECT_EQ(broken.availability(), Availability::needsReselection);
  EXPECT_EQ(broken.statusText(), "mac.folder.needs_reselection");
  EXPECT_EQ(broken.bookmarkData(), corrupt) << "the bytes are kept for the user to decide";
  EXPECT_FALSE(broken.urlForWriting());

  const auto bookmark = FolderBookmark::create(folder).value();
  SecurityScopedFolderAccess access(folder.string(), bookmark);
  ASSERT_EQ(access.availability(), Availability::available);
  EXPECT_TRUE(access.isAccessing());
  int changes = 0;
  access.onBookmarkDataChanged = [&](const auto&) { ++changes; };
  EXPECT_EQ(access.refresh(), Availability::available);
  EXPECT_EQ(changes, 0) << "a folder that still verifies resolves nothing";

  // Replaced by another folder of the same name: stale, re-recorded once.
  fs::rename(folder, sandbox.root() / "Shoot (old)");  // alive, so its inode cannot be reused
  fs::create_directories(folder);
  SecurityScopedFolderAccess replaced(folder.string(), bookmark);
  replaced.onBookmarkDataChanged = [&](const auto&) { ++changes; };
  EXPECT_EQ(replaced.availability(), Availability::available);
  EXPECT_NE(replaced.bookmarkData(), bookmark) << "re-made while restoring, not reported";
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(replaced.refresh(), Availability::available);
  EXPECT_EQ(changes, 0);
  access.stop();
  EXPECT_FALSE(access.isAccessing());
}

// Runs inside the mount namespace the test below makes; on its own it does nothing.
TEST(SecurityScopedFolderAccess, AFolderOnAnUnpluggedDisk_Child) {
  if (!test::inMountNamespaceChild()) GTEST_SKIP() << "runs only in the namespace of its parent test";
  test::XdgSandbox sandbox;
  const fs::path point = sandbox.root() / "media" / "Card";
  const fs::path elsewhere = sandbox.root() / "media" / "Card1";
  fs::create_directories(point);
  fs::create_directories(elsewhere);
  const std::string source = "kelmora-card-" + std::to_string(::getpid());
  if (::mount(source.c_str(), point.c_str(), "tmpfs", 0, nullptr) != 0) {
    test::skipInChild(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    GTEST_SKIP();
  }
  const fs::path folder = point / "Shoot";
  fs::create_directories(folder);
  SecurityScopedFolderAccess access(folder.string(), std::nullopt);
  ASSERT_TRUE(access.adoptUserSelected(folder));
  ASSERT_EQ(access.availability(), Availability::available);
  std::optional<std::vector<std::uint8_t>> reported;
  access.onBookmarkDataChanged = [&](const auto& data) { reported = data; };

  // Unplugged: the mount point is an empty folder on the root disk, and nothing may be made there.
  ASSERT_EQ(::umount(point.c_str()), 0);
  EXPECT_FALSE(access.urlForWriting());
  EXPECT_EQ(access.availability(), Availability::temporarilyUnavailable);
  EXPECT_EQ(access.refresh(), Availability::temporarilyUnavailable);
  EXPECT_EQ(access.statusText(), "mac.folder.unavailable");
  EXPECT_FALSE(fs::exists(folder)) << "made under the bare mount point";
  EXPECT_FALSE(reported) << "the bookmark is kept while the disk is away";

  // Plugged in again at the same place: back as it was.
  ASSERT_EQ(::mount(source.c_str(), point.c_str(), "tmpfs", 0, nullptr), 0);
  fs::create_directories(folder);
  EXPECT_EQ(access.refresh(), Availability::available);
  EXPECT_EQ(access.urlForWriting(), folder);

  // Mounted at another place: found there, and the new place is recorded.
  ASSERT_EQ(::mount(point.c_str(), elsewhere.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::umount(point.c_str()), 0);
  reported.reset();
  EXPECT_EQ(access.refresh(), Availability::available);
  EXPECT_EQ(access.urlForWriting(), elsewhere / "Shoot");
  EXPECT_EQ(access.displayPath(), (elsewhere / "Shoot").string());
  ASSERT_TRUE(reported);
  EXPECT_EQ(FolderBookmark::volume(*reported)->mountPoint, elsewhere);
  ASSERT_EQ(::umount(elsewhere.c_str()), 0);
}

TEST(SecurityScopedFolderAccess, AFolderOnAnUnpluggedDisk) {
  const auto run = test::runInMountNamespace("SecurityScopedFolderAccess.AFolderOnAnUnpluggedDisk_Child");
  if (run.skipReason) GTEST_SKIP() << *run.skipReason;
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kelmora
