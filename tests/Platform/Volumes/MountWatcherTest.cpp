// Guards the mount-event source: a change never reaching the main queue, a burst of changes becoming a
// burst of calls, and a call arriving after the watcher was destroyed.

#include "Platform/Volumes/MountWatcher.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

extern char** environ;

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// The variable is both switch and message: its presence tells the child that it runs in its own
// mount namespace, and its value is the path of the file in which the child explains a skip.
constexpr const char* kChildVariable = "KELMORA_MOUNT_WATCHER_CHILD";

// Runs every main-queue item posted before the call.
void drainPosted() {
  // The main queue runs its items in the order they were posted, so once this marker has run,
  // everything posted earlier has run too.
  bool reached = false;
  DispatchQueue::main().async([&] { reached = true; });
  ASSERT_TRUE(test::runMainUntil([&] { return reached; }));
}

// The counter and the thread ID are plain members because the callback is expected on the main
// queue only, which the test's own thread serves. Each test holds its watcher in a local variable,
// so the watcher is gone before the members its callback writes to.
struct MountWatcherTest : ::testing::Test {
  test::TempDir dir;
  fs::path table = dir.path() / "mountinfo";
  int calls = 0;
  std::thread::id callThread;

  void SetUp() override { std::ofstream(table) << "1 0 0:1 / / rw - ext4 /dev/root rw\n"; }

  // Returns null when the table cannot be watched, so callers assert the pointer before they use
  // it.
  std::unique_ptr<MountWatcher> watch(fs::path path) {
    return MountWatcher::start(
        [this] {
          ++calls;
          callThread = std::this_thread::get_id();
        },
        {std::move(path)});
  }
};

TEST_F(MountWatcherTest, ABurstOfChangesIsOneCallOnTheMainQueue) {
  auto watcher = watch(table);
  ASSERT_TRUE(watcher);
  // Injected from a second thread and joined before the check, so all three changes are in when
  // calls is still expected to be 0. Three changes then become one call.
  std::thread([&] {
    for (int i = 0; i < 3; ++i) watcher->inject();
  }).join();
  EXPECT_EQ(calls, 0);  // only the main queue calls
  drainPosted();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(callThread, std::this_thread::get_id());
  // A change after the call is a new burst.
  watcher->inject();
  drainPosted();
  EXPECT_EQ(calls, 2);
}

TEST_F(MountWatcherTest, NothingIsCalledAfterTheWatcherIsDestroyed) {
  auto watcher = watch(table);
  ASSERT_TRUE(watcher);
  // Leaves a call pending on the main queue; the watcher is destroyed before the queue gets to run
  // it, and the drained queue must still not reach the callback.
  watcher->inject();
  watcher.reset();
  drainPosted();
  EXPECT_EQ(calls, 0);
}

TEST_F(MountWatcherTest, AMissingTableGivesNoWatcher) {
  EXPECT_FALSE(watch(dir.path() / "absent"));
}

// Runs inside the mount namespace the test below makes; on its own it does nothing.
TEST_F(MountWatcherTest, RealMountsInOwnNamespace_Child) {
  const char* reasonFile = std::getenv(kChildVariable);
  if (!reasonFile) GTEST_SKIP() << "runs only in the namespace RealMountsAreReported makes";
  // Watches this process's own table in the kernel, so the events come from a real mount and
  // unmount and not from inject().
  auto watcher = watch("/proc/self/mountinfo");
  ASSERT_TRUE(watcher);
  const fs::path point = dir.path() / "point";
  fs::create_directory(point);
  // A skipped child still exits with 0, which the parent would take for a pass. The reason file
  // lets the parent report a skip as well.
  if (::mount("kelmora-test", point.c_str(), "tmpfs", 0, nullptr) != 0) {
    std::ofstream(reasonFile) << "cannot mount a tmpfs: " << std::strerror(errno);
    GTEST_SKIP();
  }
  // At least one call, since the kernel may report one mount in more than one step. The count is
  // noted before the unmount, which must then add to it.
  EXPECT_TRUE(test::runMainUntil([&] { return calls >= 1; }));
  const int afterMount = calls;
  ASSERT_EQ(::umount(point.c_str()), 0);
  EXPECT_TRUE(test::runMainUntil([&] { return calls > afterMount; }));
}

// Returns the child's exit code, or -1 if it could not be started or was ended by a signal. The
// extra variables are put before the inherited ones, so a lookup that takes the first match finds
// them first.
int runChild(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment(extraEnvironment);
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  // The pointers are taken only once the list is complete; adding a string later could move the
  // others and leave these pointers dangling.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait without the child having ended, so the wait is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MountWatcherTest, RealMountsAreReported) {
  if (std::getenv(kChildVariable)) GTEST_SKIP() << "already in the child";
  // A trial run with a harmless command: if unshare is missing or not permitted, this becomes a
  // skip and not a failure of the watcher.
  if (runChild({"unshare", "-m", "--propagation", "private", "true"}, {}) != 0)
    GTEST_SKIP() << "cannot make a mount namespace here (needs unshare(1) and CAP_SYS_ADMIN)";
  const fs::path reason = dir.path() / "skip-reason";
  // Resolved here because /proc/self/exe names whichever process looks at it; passed on as it is,
  // it would make unshare start itself.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const int status = runChild({"unshare", "-m", "--propagation", "private", self.string(),
                               "--gtest_filter=MountWatcherTest.RealMountsInOwnNamespace_Child"},
                              {std::string(kChildVariable) + "=" + reason.string()});
  // Looked at before the status, because a child that skipped exits with 0 too.
  if (fs::exists(reason)) {
    std::ifstream in(reason);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    GTEST_SKIP() << text;
  }
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kelmora
