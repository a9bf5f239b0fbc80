// Guards against a shooting.json that a crash mid-write leaves torn or rolled back past an acknowledged
// change: a child process persists in a loop and is killed at chosen moments.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Mac/Store/LiveShootingStore.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

[[noreturn]] void persistForever(const std::filesystem::path& root, const UUID& id, int ackFd) {
  LiveShootingStore store({root, std::nullopt});
  auto session = *store.session(id);
  for (std::int64_t i = 1;; ++i) {
    session.name = std::to_string(i);
    if (!store.save(session)) _exit(3);
    if (::write(ackFd, &i, sizeof i) != sizeof i) _exit(4);
  }
}

TEST(LiveShootingStoreCrash, KilledWriterLeavesLastAcknowledgedOrNextChange) {
  test::TempDir dir;
  auto session = test::makeShooting("0", 1'000);
  const auto file = test::placeShooting(dir.path(), session) / "shooting.json";
  // Kill points, as the number of acknowledgements seen before the kill: right away, early, later.
  for (std::int64_t killAfter : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      persistForever(dir.path(), session.sessionID, fds[1]);
    }
    ::close(fds[1]);
    std::int64_t last = 0;
    std::int64_t value = 0;
    std::int64_t seen = 0;
    while (seen < killAfter && ::read(fds[0], &value, sizeof value) == sizeof value) {
      last = value;
      ++seen;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(fds[0], &value, sizeof value) == sizeof value) last = value;
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child stopped by itself, status " << status;

    auto onDisk = test::readShootingFile(file);
    ASSERT_TRUE(onDisk) << "undecodable after kill at " << killAfter;
    const std::int64_t held = std::stoll(onDisk->name);
    // Each run starts from the file the previous run left, so "0" stands for "nothing acknowledged yet".
    if (last == 0) {
      EXPECT_TRUE(held == std::stoll(session.name) || held == 1) << killAfter;
    } else {
      EXPECT_TRUE(held == last || held == last + 1) << "acked " << last << " held " << held;
    }
    session.name = onDisk->name;
  }
}

}  // namespace
}  // namespace kelmora
