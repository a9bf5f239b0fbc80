// Guards the folder watch the external-edit monitor relies on: a change inside a watched folder must
// reach the main queue as that folder, a refused watch must say so, and no call may follow destruction.
#include "Platform/FileSystem/FileChangeWatcher.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>

#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

TEST(FileChangeWatcher, ReportsTheFolderOfEachChangeOnTheMainQueue) {
  test::TempDir dir("file-watch");
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  std::set<std::filesystem::path> seen;
  auto watcher = FileChangeWatcher::start([&](const std::filesystem::path& folder) {
    EXPECT_TRUE(DispatchQueue::main().isCurrent());
    seen.insert(folder);
  });
  ASSERT_TRUE(watcher);
  EXPECT_TRUE(watcher->watchFolder(dir / "a"));
  EXPECT_TRUE(watcher->watchFolder(dir / "a"));
  EXPECT_FALSE(watcher->watchFolder(dir / "missing"));
  {
    test::ScopedFileFault refused({FileOperation::open, EACCES, "/b"});
    EXPECT_FALSE(watcher->watchFolder(dir / "b"));
  }
  std::ofstream(dir / "b" / "ignored.txt") << "x";
  std::ofstream(dir / "a" / "new.txt") << "x";
  EXPECT_TRUE(test::runMainUntil([&] { return seen.contains(dir / "a"); }));
  EXPECT_FALSE(seen.contains(dir / "b"));

  watcher->unwatchAll();
  EXPECT_TRUE(watcher->watchFolder(dir / "b"));
  watcher.reset();
  std::ofstream(dir / "b" / "after.txt") << "x";
  MainQueue::runUntilIdle();
  EXPECT_FALSE(seen.contains(dir / "b"));
  EXPECT_TRUE(FileChangeWatcher::volumeIsLocal(dir.path()));
}

}  // namespace
}  // namespace kelmora
