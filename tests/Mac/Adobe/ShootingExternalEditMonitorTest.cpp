// Guards the refresh after an outside editor saves: a burst of saves must give one report per changed
// file 0.3 s after the last event, a folder touched without changing the file must give none, a
// replacement must read as a new inode, a folder that cannot be watched must be polled, a change after
// the computer slept must not be dated by a clock that stood still, and nothing may fire after stop.
#include "Mac/Adobe/ShootingExternalEditMonitor.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::trunc) << text;
}

// Saves as editors do: a new file renamed over the old one.
void replaceFile(const std::filesystem::path& path, std::string_view text) {
  const auto temp = path.parent_path() / (".save-" + path.filename().string());
  writeFile(temp, text);
  std::filesystem::rename(temp, path);
}

struct Report {
  ShootingExternalChange change;
  Date eventAt;
};

class ShootingExternalEditMonitorTest : public ::testing::Test {
 protected:
  ShootingExternalEditMonitorTest() {
    std::filesystem::create_directories(dir_ / "edits");
    monitor_->onChange = [this](const ShootingExternalChange& change, Date at) {
      reports.push_back({change, at});
    };
  }
  ~ShootingExternalEditMonitorTest() override {
    monitor_.reset();
    MainQueue::runUntilIdle();
  }
  std::string path(std::string_view name) const { return (dir_ / "edits" / name).string(); }

  // Returns once every kernel event of the edits folder raised before the call has reached the
  // monitor: events are read in order, so an event of a marker folder arriving proves it. Each call
  // has a folder of its own: a late event of an earlier call's marker (its close after its create)
  // would prove nothing.
  void drainEvents() {
    const std::filesystem::path folder = dir_ / ("marker-" + std::to_string(ticks_++));
    std::filesystem::create_directories(folder);
    const std::string marker = (folder / "marker.txt").string();
    writeFile(marker, "m");
    monitor_->watch("marker", marker);
    writeFile(folder / "tick", "t");
    ASSERT_TRUE(test::runMainUntil([&] { return monitor_->isDeliveryPending(marker); }));
  }

  MainQueueTestClock clock_;
  test::TempDir dir_{"external-edit"};
  Date wall_ = Date::now();  // the computer's wall clock, moved by the test
  std::shared_ptr<ShootingExternalEditMonitor> monitor_ =
      ShootingExternalEditMonitor::make([this] { return wall_; });
  std::vector<Report> reports;
  int ticks_ = 0;
};

TEST_F(ShootingExternalEditMonitorTest, ABurstOfSavesGivesOneReportPerChangedFileAfterTheLastEvent) {
  writeFile(path("a.tif"), "a");
  writeFile(path("b.xmp"), "b");
  writeFile(path("c.tif"), "c");
  monitor_->watch("photo-1", path("a.tif"));
  monitor_->watch("photo-1", path("b.xmp"));
  monitor_->watch("photo-2", path("c.tif"));
  EXPECT_EQ(monitor_->kernelWatchCount(), 1u);

  // The watched files stay open, so their inodes are not freed and handed to a later save: a reused
  // number would read as the same file.
  std::ifstream keepA(path("a.tif")), keepB(path("b.xmp"));
  for (int i = 0; i < 10; ++i) {
    replaceFile(path("a.tif"), "saved " + std::to_string(i));
    if (i % 2 == 0) replaceFile(path("b.xmp"), "sidecar " + std::to_string(i));
  }
  drainEvents();
  EXPECT_TRUE(monitor_->isDeliveryPending(path("c.tif")));  // examined too: the event names no file
  clock_.advance(290ms);
  EXPECT_TRUE(reports.empty());
  clock_.advance(10ms);
  ASSERT_EQ(reports.size(), 2u);
  std::set<std::string> changed;
  for (const auto& r : reports) {
    changed.insert(r.change.path);
    EXPECT_TRUE(r.change.inodeChanged);
    EXPECT_EQ(r.change.photoID, "photo-1");
  }
  EXPECT_EQ(changed, (std::set<std::string>{path("a.tif"), path("b.xmp")}));
  EXPECT_DOUBLE_EQ(reports[0].eventAt.secondsSince1970(), reports[1].eventAt.secondsSince1970());

  // Another file in the folder: an event, but no watched file changed.
  writeFile(path("unrelated.txt"), "x");
  drainEvents();
  clock_.advance(300ms);
  EXPECT_EQ(reports.size(), 2u);

  // An in-place rewrite with a new size is seen too (written and closed).
  writeFile(path("c.tif"), "longer contents");
  drainEvents();
  clock_.advance(300ms);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_TRUE(reports.back().change.sizeChanged);
  EXPECT_FALSE(reports.back().change.inodeChanged);
}

// The main queue's clock stands still while the computer sleeps; the wall clock does not.
TEST_F(ShootingExternalEditMonitorTest, ASaveAfterASleepIsReportedAtTheWallClocksTime) {
  writeFile(path("a.tif"), "a");
  monitor_->watch("photo-1", path("a.tif"));
  std::ifstream keep(path("a.tif"));
  wall_ = wall_.addingSeconds(8 * 3600.0);
  replaceFile(path("a.tif"), "saved after the night");
  drainEvents();
  clock_.advance(300ms);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_DOUBLE_EQ(reports[0].eventAt.secondsSince1970(), wall_.secondsSince1970());
}

TEST_F(ShootingExternalEditMonitorTest, AFolderThatCannotBeWatchedIsPolled) {
  writeFile(path("a.tif"), "a");
  {
    test::ScopedFileFault refused({FileOperation::open, EACCES, "/edits"});
    monitor_->watch("photo", path("a.tif"));
  }
  EXPECT_EQ(monitor_->kernelWatchCount(), 0u);
  EXPECT_TRUE(monitor_->isPolling());
  writeFile(path("b.tif"), "b");
  monitor_->watch("photo-b", path("b.tif"));  // the folder is polled already

  writeFile(path("a.tif"), "changed on the server");
  writeFile(path("b.tif"), "changed too");
  clock_.advance(1900ms);
  EXPECT_TRUE(reports.empty());
  clock_.advance(100ms);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].change.sizeChanged);

  clock_.advance(2s);  // nothing new
  EXPECT_EQ(reports.size(), 2u);

  monitor_->stop();
  EXPECT_FALSE(monitor_->isPolling());
  writeFile(path("a.tif"), "after stop");
  clock_.advance(4s);
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_TRUE(monitor_->table().files.empty());
}

TEST_F(ShootingExternalEditMonitorTest, MissingFilesAreNotWatchedAndStopCancelsWhatIsPending) {
  monitor_->watch("photo", path("later.tif"));
  EXPECT_TRUE(monitor_->table().files.empty());
  EXPECT_EQ(monitor_->kernelWatchCount(), 0u);
  writeFile(path("later.tif"), "now");
  monitor_->watch("photo", path("later.tif"));
  EXPECT_EQ(monitor_->table().files.size(), 1u);

  replaceFile(path("later.tif"), "edited");
  drainEvents();
  ASSERT_TRUE(monitor_->isDeliveryPending(path("later.tif")));
  monitor_->stop();
  clock_.advance(1s);
  EXPECT_TRUE(reports.empty());

  // Usable again after stop, from an empty table; a file removed meanwhile reports nothing.
  monitor_->watch("photo", path("later.tif"));
  std::filesystem::remove(path("later.tif"));
  drainEvents();
  clock_.advance(300ms);
  EXPECT_TRUE(reports.empty());
  writeFile(path("later.tif"), "back again, longer");
  drainEvents();
  clock_.advance(300ms);
  ASSERT_EQ(reports.size(), 1u);
}

TEST_F(ShootingExternalEditMonitorTest, WatchFromAnotherThreadHopsToTheMainQueue) {
  writeFile(path("a.tif"), "a");
  std::thread([this] { monitor_->watch("photo", path("a.tif")); }).join();
  EXPECT_TRUE(monitor_->table().files.empty());
  MainQueue::runUntilIdle();
  EXPECT_EQ(monitor_->table().files.size(), 1u);
}

}  // namespace
}  // namespace kelmora
