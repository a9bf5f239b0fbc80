// Guards the real volume query: a tmpfs and the root file system are local, a missing path is
// unknown, and the main-queue lookup never answers for a path it has not been taught.
#include "Mac/Library/KelmoraLibraryVolume.hpp"

#include <sys/statfs.h>

#include <linux/magic.h>

#include <gtest/gtest.h>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

TEST(KelmoraLibraryVolume, RootAndTmpfsAreLocal) {
  EXPECT_EQ(KelmoraLibraryVolume::kind("/"), KelmoraLibraryVolumeKind::local);
  struct statfs shm {};
  if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC) GTEST_SKIP() << "no tmpfs at /dev/shm";
  EXPECT_EQ(KelmoraLibraryVolume::kind("/dev/shm"), KelmoraLibraryVolumeKind::local);
  const auto facts = KelmoraLibraryVolume::facts("/dev/shm");
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->isLocal, true);
  EXPECT_EQ(facts->isRemovable, false);
}

TEST(KelmoraLibraryVolume, MissingPathIsUnknownAndCacheIsOnlyFilledByCachedKind) {
  test::TempDir dir;
  EXPECT_EQ(KelmoraLibraryVolume::kind(dir / "missing"), KelmoraLibraryVolumeKind::unknown);
  EXPECT_FALSE(KelmoraLibraryVolume::knownKind(dir.path()));
  const auto first = KelmoraLibraryVolume::cachedKind(dir.path());
  EXPECT_NE(first, KelmoraLibraryVolumeKind::unknown);
  EXPECT_EQ(KelmoraLibraryVolume::knownKind(dir.path()), first);

  // A cached answer is kept for the path text even when the path later goes away.
  const auto gone = dir / "later-removed";
  std::filesystem::create_directories(gone);
  const auto cached = KelmoraLibraryVolume::cachedKind(gone);
  std::filesystem::remove(gone);
  EXPECT_EQ(KelmoraLibraryVolume::cachedKind(gone), cached);
  EXPECT_EQ(KelmoraLibraryVolume::kind(gone), KelmoraLibraryVolumeKind::unknown);
}

}  // namespace
}  // namespace kelmora
