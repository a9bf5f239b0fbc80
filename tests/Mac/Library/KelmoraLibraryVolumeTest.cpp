// Guards the real volume query: a tmpfs and the root file system are local, a missing path is
// unknown, the main-queue lookup never answers for a path it has not been taught, and a process that
// exits while workers still ask for kinds does not crash in its exit.
#include "Mac/Library/KelmoraLibraryVolume.hpp"

#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/magic.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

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

// The thumbnail workers ask from the shared pool, whose threads may still run while the process exits:
// the cache must outlive the destructors of statics.
TEST(KelmoraLibraryVolume, WorkersAskingWhileTheProcessExitsDoNotCrashIt) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static std::atomic<long> asked{0};
    for (int worker = 0; worker < 4; ++worker) {
      std::thread([worker] {
        for (long i = 0;; ++i) {
          KelmoraLibraryVolume::cachedKind("/nonexistent-kelmora/" + std::to_string(worker) + "/" +
                                           std::to_string(i));
          asked.fetch_add(1);
        }
      }).detach();
    }
    while (asked.load() < 20'000) std::this_thread::yield();
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
}  // namespace kelmora
