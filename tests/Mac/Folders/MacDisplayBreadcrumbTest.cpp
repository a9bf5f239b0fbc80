// Guards the chain of names a folder is shown with: plumbing (system folders, removable-media roots,
// mount points) must never appear, the volume's name must come first, and a name that looks like a
// path must not slip through, or the phone and the dashboard show raw paths again.
#include "Mac/Folders/MacDisplayBreadcrumb.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/Support/FileSystem/MountNamespace.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace B = MacDisplayBreadcrumb;

std::string chain(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* name : names) out += (out.empty() ? "" : " \u203a ") + std::string(name);
  return out;
}

B::Sources sources(const std::string& mountinfo, fs::path devDisk = "/nonexistent") {
  B::Sources s;
  s.mounts = MountTable::parse(mountinfo, std::move(devDisk));
  s.hostName = "desk";
  s.userName = "anna";
  return s;
}

const std::string kMounts =
    "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
    "30 27 254:1 / /home rw - ext4 /dev/vdb rw\n"
    "31 27 8:17 / /media/anna/CARD rw - vfat /dev/sdb1 rw\n"
    "32 27 8:33 / /run/media/anna/Backup rw - ext4 /dev/sdc1 rw\n"
    "33 27 0:40 / /mnt/nas rw - nfs4 nas:/photos rw\n"
    "34 27 8:49 / /home/anna/External rw - exfat /dev/sdd1 rw\n"
    "21 27 0:20 / /proc rw - proc proc rw\n";

TEST(MacDisplayBreadcrumb, TheVolumeComesFirstAndPlumbingNeverShows) {
  const auto s = sources(kMounts);
  struct Case {
    const char* path;
    std::string expected;
  };
  const Case cases[] = {
      {"/", "desk"},
      {"/srv/photos/", chain({"desk", "srv", "photos"})},
      {"/home/anna/Pictures", chain({"desk", "home", "anna", "Pictures"})},
      {"/media/anna/CARD/DCIM", chain({"CARD", "DCIM"})},
      {"/run/media/anna/Backup", "Backup"},
      {"/mnt/nas/2024/Wedding", chain({"nas", "2024", "Wedding"})},
      {"/home/anna/External/Shoots", chain({"External", "Shoots"})},
      {"/var/lib/photos", chain({"desk", "lib", "photos"})},
      {"/run/user/1000/gvfs/share", chain({"desk", "share"})},
      {"/srv/~old/a", chain({"desk", "srv", "a"})},
      {"/srv/photos/photos", chain({"desk", "srv", "photos"})},
  };
  for (const auto& c : cases) EXPECT_EQ(B::make(c.path, s), c.expected) << c.path;
}

// The computer's own disk, without a label, carries the name the user gave the computer (the one phones
// see), not the host name a desktop installer made up; the host name stands in only without one.
TEST(MacDisplayBreadcrumb, AnUnlabelledRootDiskIsNamedByTheComputersName) {
  struct Case {
    const char* computerName;
    std::string expected;
  };
  for (const Case& c : {Case{"Anna's Studio", chain({"Anna's Studio", "home", "anna", "Pictures"})},
                        Case{"", chain({"desk", "home", "anna", "Pictures"})},
                        Case{"a/b", chain({"desk", "home", "anna", "Pictures"})}}) {
    auto s = sources(kMounts);
    s.computerName = c.computerName;
    EXPECT_EQ(B::make("/home/anna/Pictures", s), c.expected) << c.computerName;
  }
}

TEST(MacDisplayBreadcrumb, ARootDiskWithALabelIsNamedByIt) {
  // A real block device stands in for the disk, found through a by-label link as udev keeps them.
  std::optional<fs::path> disk;
  for (const char* candidate : {"/dev/vda", "/dev/sda", "/dev/nvme0n1", "/dev/loop0"}) {
    struct stat st {};
    if (::stat(candidate, &st) == 0 && S_ISBLK(st.st_mode)) disk = candidate;
    if (disk) break;
  }
  if (!disk) GTEST_SKIP() << "no block device to label";
  struct stat st {};
  ASSERT_EQ(::stat(disk->c_str(), &st), 0);
  test::TempDir devDisk("labels");
  fs::create_directories(devDisk / "by-label");
  fs::create_symlink(*disk, devDisk / "by-label" / "Studio");
  const std::string line = "27 1 " + std::to_string(major(st.st_rdev)) + ":" +
                           std::to_string(minor(st.st_rdev)) + " / / rw - ext4 x rw\n";
  const auto s = sources(line, devDisk.path());
  EXPECT_EQ(B::make("/home/anna/Pictures", s), chain({"Studio", "home", "anna", "Pictures"}));
  EXPECT_EQ(B::make("/", s), "Studio");
}

TEST(MacDisplayBreadcrumb, StoredPathsAndEarlierBreadcrumbs) {
  const auto s = sources(kMounts);
  EXPECT_EQ(B::makeForPath("  \n", s), "");
  EXPECT_EQ(B::makeForPath("  Shoots \u203a 2024 ", s), "Shoots \u203a 2024") << "already a breadcrumb";
  EXPECT_EQ(B::makeForPath(" /media/anna/CARD/DCIM ", s), chain({"CARD", "DCIM"}));
  EXPECT_EQ(B::makeForPath("/media/anna \u203a x", s), chain({"desk", "anna \u203a x"}))
      << "a raw path that holds the separator is still a path";
}

TEST(MacDisplayBreadcrumb, Appending) {
  struct Case {
    const char* parent;
    const char* child;
    std::string expected;
  };
  const Case cases[] = {
      {"A \u203a B", " B ", "A \u203a B"},
      {"", " C ", "C"},
      {" A ", "", "A"},
      {"A", "C", "A \u203a C"},
      {"~", "C", "C"},
      {"A \u203a B", "B2", chain({"A", "B", "B2"})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(B::appending(c.parent, c.child), c.expected) << c.parent << "+" << c.child;
}

// Runs inside the mount namespace the test below makes; on its own it does nothing.
TEST(MacDisplayBreadcrumb, AMountedDiskIsShownByItsOwnName_Child) {
  if (!test::inMountNamespaceChild()) GTEST_SKIP() << "runs only in the namespace of its parent test";
  test::TempDir root("crumbs");
  const fs::path point = root / "media" / "Card";
  fs::create_directories(point);
  const std::string source = "kelmora-crumb-" + std::to_string(::getpid());
  if (::mount(source.c_str(), point.c_str(), "tmpfs", 0, nullptr) != 0) {
    test::skipInChild(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    GTEST_SKIP();
  }
  fs::create_directories(point / "Shoot");
  // The live mount table: the tmpfs names the chain, nothing of the tree it is mounted in shows.
  EXPECT_EQ(B::make(point / "Shoot"), chain({"Card", "Shoot"}));
  EXPECT_EQ(B::make(point), "Card");
  ASSERT_EQ(::umount(point.c_str()), 0);
  const std::string unplugged = B::make(point / "Shoot");
  EXPECT_TRUE(unplugged.ends_with(chain({"media", "Card", "Shoot"}))) << unplugged;
  EXPECT_EQ(unplugged.find('/'), std::string::npos) << unplugged;
}

TEST(MacDisplayBreadcrumb, AMountedDiskIsShownByItsOwnName) {
  const auto run = test::runInMountNamespace("MacDisplayBreadcrumb.AMountedDiskIsShownByItsOwnName_Child");
  if (run.skipReason) GTEST_SKIP() << *run.skipReason;
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kelmora
