#include "Platform/Volumes/MountWatcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Log/LogArgument.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {

namespace {

const Logger& volumesLog() {
  static const Logger logger("app.kelmora", "volumes");
  return logger;
}

}  // namespace

struct MountWatcher::State : std::enable_shared_from_this<MountWatcher::State> {
  Handler handler;
  int tableFd = -1;
  int stopFd = -1;
  std::thread thread;
  std::atomic<bool> stopped{false};
  // Set while a call is queued on the main queue; changes seen meanwhile ride along with it.
  std::atomic<bool> pending{false};

  ~State() {
    if (tableFd >= 0) ::close(tableFd);
    if (stopFd >= 0) ::close(stopFd);
  }

  void signal() {
    if (stopped || pending.exchange(true)) return;
    DispatchQueue::main().async([weak = weak_from_this()] {
      const auto self = weak.lock();
      if (!self) return;
      self->pending = false;
      if (self->stopped) return;
      self->handler();
    });
  }

  void run() {
    pollfd fds[2] = {{tableFd, POLLPRI | POLLERR, 0}, {stopFd, POLLIN, 0}};
    while (!stopped) {
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        volumesLog().error("mount table poll failed", {logPublic("errno", errno)});
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLNVAL) {
        volumesLog().error("mount table closed");
        return;
      }
      // The kernel clears the change mark as it reports it, so the next poll waits for a new one.
      if (fds[0].revents & (POLLPRI | POLLERR)) signal();
    }
  }
};

MountWatcher::MountWatcher(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<MountWatcher> MountWatcher::start(Handler handler, Options options) {
  auto state = std::make_shared<State>();
  state->handler = std::move(handler);
  state->tableFd = ::open(options.mountTable.c_str(), O_RDONLY | O_CLOEXEC);
  if (state->tableFd < 0) {
    volumesLog().error("cannot open the mount table", {logPublic("errno", errno)});
    return nullptr;
  }
  state->stopFd = ::eventfd(0, EFD_CLOEXEC);
  if (state->stopFd < 0) return nullptr;
  try {
    // The thread reaches only the state, which the watcher keeps until it has joined it.
    state->thread = std::thread([raw = state.get()] { raw->run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::unique_ptr<MountWatcher>(new MountWatcher(std::move(state)));
}

MountWatcher::~MountWatcher() {
  state_->stopped = true;
  const std::uint64_t one = 1;
  while (::write(state_->stopFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  if (state_->thread.joinable()) state_->thread.join();
}

void MountWatcher::inject() {
  state_->signal();
}

}  // namespace kelmora
