// Guards the hot-plug path against lost or spurious wake-ups: an attach or detach of a whole USB device
// must reach the owner, interface and binding events must not, a source that fails must say so (the
// owner then goes back to looking every few seconds), and where no udev daemon runs no monitor is made.

#include "Platform/Camera/UdevDeviceMonitor.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/Camera/GphotoCameraSystem.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// Events written as lines "action subsystem devtype" into a pipe, read back as udev's monitor would.
class PipeEventSource final : public DeviceEventSource {
 public:
  explicit PipeEventSource(int readEnd) : readEnd_(readEnd) {}
  ~PipeEventSource() override { ::close(readEnd_); }
  int descriptor() const override { return readEnd_; }
  std::vector<DeviceEvent> receive() override {
    char buffer[512];
    ssize_t count;
    while ((count = ::read(readEnd_, buffer, sizeof buffer)) > 0) pending_.append(buffer, count);
    std::vector<DeviceEvent> events;
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      std::istringstream line(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      DeviceEvent event;
      line >> event.action >> event.subsystem >> event.deviceType;
      events.push_back(event);
    }
    return events;
  }

 private:
  int readEnd_;
  std::string pending_;
};

class UdevDeviceMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    writeEnd = ends[1];
    monitor = UdevDeviceMonitor::over(std::make_unique<PipeEventSource>(ends[0]), [this] {
      std::lock_guard guard(lock);
      ++changes;
      woke.notify_all();
    });
    ASSERT_TRUE(monitor);
  }
  void TearDown() override {
    monitor.reset();
    if (writeEnd >= 0) ::close(writeEnd);
  }

  void send(std::string_view lines) {
    ASSERT_EQ(::write(writeEnd, lines.data(), lines.size()), lines.size());
  }
  // Waits for the monitor's thread to have told `count` changes (the bound only guards against a hang).
  bool waitForChanges(int count) {
    std::unique_lock guard(lock);
    return woke.wait_for(guard, std::chrono::seconds(30), [&] { return changes >= count; });
  }

  int writeEnd = -1;
  std::unique_ptr<UdevDeviceMonitor> monitor;
  std::mutex lock;
  std::condition_variable woke;
  int changes = 0;
};

TEST_F(UdevDeviceMonitorTest, TellsAttachAndDetachOfWholeDevicesOnly) {
  send("bind usb usb_device\nadd usb usb_interface\nchange usb usb_device\nadd block disk\n");
  send("add usb usb_device\n");
  ASSERT_TRUE(waitForChanges(1));
  send("remove usb usb_interface\nremove usb usb_device\n");
  ASSERT_TRUE(waitForChanges(2));
  EXPECT_TRUE(monitor->isRunning());
  monitor.reset();  // joins the thread: every event written has been read
  EXPECT_EQ(changes, 2);
}

TEST_F(UdevDeviceMonitorTest, AFailedSourceStopsTheMonitorSoTheOwnerLooksItself) {
  ::close(writeEnd);
  writeEnd = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (monitor->isRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(monitor->isRunning());
  EXPECT_EQ(changes, 0);
}

TEST(UdevDeviceMonitor, WithoutAUdevDaemonNoMonitorIsMadeAndTheCameraSystemPolls) {
  test::TempDir runtime{"kelmora-udev"};
  auto opened = UdevDeviceMonitor::open([] {}, {runtime.path()});
  ASSERT_FALSE(opened.has_value());
  EXPECT_NE(opened.error().find("control"), std::string::npos) << opened.error();

  GphotoCameraSystem usb({.detectUSB = true, .udevRuntimeDirectory = runtime.path()});
  EXPECT_EQ(usb.monitorDevices([] {}), nullptr);
  // Folder cameras only: nothing on USB to hear.
  GphotoCameraSystem folders({.detectUSB = false});
  EXPECT_EQ(folders.monitorDevices([] {}), nullptr);
}

}  // namespace
}  // namespace kelmora
