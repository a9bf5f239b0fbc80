/*
 * Turns udev's USB events into calls of `changed` on a thread of its own. `open` checks for the
 * udev daemon and builds the event source; `over` puts any source under a thread that sleeps in
 * `poll` on the source's descriptor and on an eventfd. The destructor writes to that eventfd to
 * end the thread. Source, callback and descriptor are set before the thread starts and stay put
 * until it is joined, so just `running` needs to be atomic.
 */
#include "Platform/Camera/UdevDeviceMonitor.hpp"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

namespace kelmora {
namespace {

// udev gives null for a property the device lacks, and a std::string must not be built from null.
std::string text(const char* value) {
  return value ? std::string(value) : std::string();
}

// udev's netlink monitor of processed events, filtered in the kernel to the "usb" subsystem.
class UdevEventSource final : public DeviceEventSource {
 public:
  static std::expected<std::unique_ptr<UdevEventSource>, std::string> open() {
    udev* context = udev_new();
    if (!context) return std::unexpected(std::string("udev could not be reached"));
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor) {
      udev_unref(context);
      return std::unexpected(std::string("the udev monitor could not be created"));
    }
    // From here the source owns both handles, so the failure return below releases them too.
    std::unique_ptr<UdevEventSource> source(new UdevEventSource(context, monitor));
    // The filter has to be added before receiving is enabled. The null device type lets USB
    // interfaces through as well; `isUSBAttachOrDetach` drops those later.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
      return std::unexpected(std::string("the udev monitor could not listen: ") +
                             std::system_category().message(errno));
    }
    return source;
  }

  ~UdevEventSource() override {
    udev_monitor_unref(monitor_);
    udev_unref(context_);
  }

  int descriptor() const override { return udev_monitor_get_fd(monitor_); }

  std::vector<DeviceEvent> receive() override {
    std::vector<DeviceEvent> events;
    // The socket does not block: each call takes one waiting event, null once none is left.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
      events.push_back({text(udev_device_get_action(device)), text(udev_device_get_subsystem(device)),
                        text(udev_device_get_devtype(device))});
      udev_device_unref(device);
    }
    return events;
  }

 private:
  UdevEventSource(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor) {}
  udev* context_;
  udev_monitor* monitor_;
};

}  // namespace

// Plugging in one phone gives an "add" for the device and one for each of its interfaces; only the
// "usb_device" one counts.
bool isUSBAttachOrDetach(const DeviceEvent& event) {
  return event.subsystem == "usb" && event.deviceType == "usb_device" &&
         (event.action == "add" || event.action == "remove");
}

struct UdevDeviceMonitor::State {
  std::unique_ptr<DeviceEventSource> source;
  std::function<void()> changed;
  std::atomic<bool> running{true};
  int wake = -1;
  std::thread thread;

  void run() {
    pollfd descriptors[2] = {{source->descriptor(), POLLIN, 0}, {wake, POLLIN, 0}};
    while (true) {
      const int ready = ::poll(descriptors, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Checked before the source, so a stop wins over events still waiting.
      if (descriptors[1].revents != 0) return;  // stopping: still running as far as the owner knew
      const short events = descriptors[0].revents;
      if (events & POLLIN) {
        bool news = false;
        // `receive` has emptied the queue before the loop starts, so three devices attached in one
        // batch cause a single call of `changed`.
        for (const auto& event : source->receive()) news = news || isUSBAttachOrDetach(event);
        if (news) changed();
      }
      // Comes after the read, so events that arrived along with the error are still reported.
      if (events & (POLLERR | POLLHUP | POLLNVAL)) break;
    }
    running = false;
  }
};

std::expected<std::unique_ptr<UdevDeviceMonitor>, std::string> UdevDeviceMonitor::open(
    std::function<void()> changed, Options options) {
  std::error_code error;
  // With the error code, a path that cannot be examined counts as missing instead of throwing.
  if (!std::filesystem::exists(options.udevRuntimeDirectory / "control", error)) {
    return std::unexpected("no udev daemon runs (" + (options.udevRuntimeDirectory / "control").string() +
                           " is missing)");
  }
  auto source = UdevEventSource::open();
  if (!source) return std::unexpected(source.error());
  auto monitor = over(std::move(*source), std::move(changed));
  if (!monitor) return std::unexpected(std::string("no wake descriptor for the monitor's thread"));
  return monitor;
}

std::unique_ptr<UdevDeviceMonitor> UdevDeviceMonitor::over(std::unique_ptr<DeviceEventSource> source,
                                                           std::function<void()> changed) {
  auto state = std::make_shared<State>();
  state->source = std::move(source);
  state->changed = std::move(changed);
  state->wake = ::eventfd(0, EFD_CLOEXEC);
  if (state->wake < 0) return nullptr;
  // The raw pointer stays valid because the destructor joins the thread before `state_` is
  // released.
  state->thread = std::thread([raw = state.get()] { raw->run(); });
  return std::unique_ptr<UdevDeviceMonitor>(new UdevDeviceMonitor(std::move(state)));
}

UdevDeviceMonitor::UdevDeviceMonitor(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The eventfd is closed only after the join, as the thread polls it until then. Destroying the
// monitor from inside `changed` would make the thread join itself.
UdevDeviceMonitor::~UdevDeviceMonitor() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(state_->wake, &one, sizeof one);
  state_->thread.join();
  ::close(state_->wake);
}

bool UdevDeviceMonitor::isRunning() const {
  return state_->running;
}

}  // namespace kelmora
