// Guards the reading of the kernel's mount table: a path given to the wrong mount (a shorter prefix, a
// name that only begins like the mount point, a mount hidden by a later one), escaped names read
// wrongly, and a volume that udev knows by UUID taken for another.

#include "Platform/Volumes/MountTable.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTable =
    "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "30 22 8:17 / /media/anna/Card\\040One rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
    "31 22 0:40 / /mnt/share rw - nfs4 nas:/photos rw\n"
    "this line is not a mount\n"
    "32 22 0:41 / /mnt/share rw - tmpfs hiding rw\n"
    "33 22 0:42 /sub /srv/bind rw - ext4 /dev/sda2 rw\n";

TEST(MountTable, EachPathBelongsToTheDeepestLastMountedPoint) {
  const auto table = MountTable::parse(kTable);
  ASSERT_EQ(table.entries().size(), 5u);
  struct Case {
    const char* path;
    const char* mountPoint;
  } cases[] = {
      {"/home/anna/Pictures", "/"},
      {"/media/anna/Card One/DCIM", "/media/anna/Card One"},
      {"/media/anna/Card One", "/media/anna/Card One"},
      {"/media/anna/Card OneMore", "/"},  // only begins like the mount point
      {"/mnt/share/2026", "/mnt/share"},
      {"/srv/bind/x", "/srv/bind"},
  };
  for (const auto& c : cases) {
    const auto mount = table.mountFor(c.path);
    ASSERT_TRUE(mount) << c.path;
    EXPECT_EQ(mount->mountPoint, c.mountPoint) << c.path;
  }
  EXPECT_EQ(table.mountFor("/mnt/share")->source, "hiding") << "the later mount hides the earlier";
  EXPECT_EQ(table.mountFor("/srv/bind")->root, "/sub");
  EXPECT_EQ(table.mountFor("/media/anna/Card One")->device, makedev(8, 17));
  EXPECT_TRUE(table.hasMountAtOrBelow("/media/anna"));
  EXPECT_FALSE(table.hasMountAtOrBelow("/media/ben"));
  EXPECT_FALSE(MountTable::parse("").mountFor("/x"));
}

TEST(MountTable, AVolumeIsNamedByItsUdevUUIDElseByItsSource) {
  test::TempDir dir;
  // udev's links point at device nodes; a FIFO stands in for a node that is not this block device.
  fs::create_directories(dir / "disk/by-uuid");
  fs::create_directories(dir / "disk/by-label");
  const auto table = MountTable::parse(kTable, dir / "disk");
  const auto card = table.mountFor("/media/anna/Card One").value();
  EXPECT_EQ(table.identify(card).id, "source:vfat:/dev/sdb1") << "no udev link: by source";
  EXPECT_EQ(table.identify(*table.mountFor("/mnt/share/x")).id, "source:tmpfs:hiding");

  // With a real block device node at hand (the root disk's, when the machine has one), the UUID wins.
  struct stat st {};
  std::optional<fs::path> node;
  for (const char* candidate : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"}) {
    if (::stat(candidate, &st) == 0 && S_ISBLK(st.st_mode)) {
      node = candidate;
      break;
    }
  }
  if (!node) GTEST_SKIP() << "no block device node to point a udev link at";
  fs::create_symlink(*node, dir / "disk/by-uuid/1234-ABCD");
  fs::create_symlink(*node, dir / "disk/by-label/Card\\x20One");
  const std::string line = "40 22 " + std::to_string(major(st.st_rdev)) + ":" +
                           std::to_string(minor(st.st_rdev)) +
                           " / /media/anna/X rw - vfat /dev/whatever rw\n";
  const auto withNode = MountTable::parse(line, dir / "disk");
  const auto identity = withNode.identify(withNode.entries().front());
  EXPECT_EQ(identity.id, "uuid:1234-ABCD");
  EXPECT_EQ(identity.label, "Card One");
  EXPECT_TRUE(withNode.find("uuid:1234-ABCD", "/"));
  EXPECT_FALSE(withNode.find("uuid:1234-ABCD", "/other-root"));
  EXPECT_FALSE(withNode.find("uuid:FFFF-0000", "/"));
}

}  // namespace
}  // namespace kelmora
