/*
 * Turns inotify events into handler calls on the main queue. start() builds a shared State and a
 * thread that sleeps in run(); run() looks up the folder behind each event, gathers the folders of
 * one read into a set and passes it to deliver(), which queues the calls. watchFolder() and
 * unwatchAll() change the same two maps from other threads, so they and the reader share one
 * mutex. Destruction sets `stopped`, wakes the thread through the eventfd and joins it before
 * letting go of the state.
 */
#include "Platform/FileSystem/FileChangeWatcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {
namespace {

const Logger& watchLog() {
  static const Logger logger("app.kelmora", "filewatch");
  return logger;
}

// IN_CLOSE_WRITE rather than IN_MODIFY: a file written in many pieces reports once its writer
// closes it, not at every write.
constexpr std::uint32_t kFolderEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;

}  // namespace

struct FileChangeWatcher::State : std::enable_shared_from_this<FileChangeWatcher::State> {
  Handler handler;
  int inotifyFd = -1;
  int stopFd = -1;
  std::thread thread;
  // Set by the destructor and read by the thread and the queued blocks without the mutex, hence
  // atomic.
  std::atomic<bool> stopped{false};
  std::mutex mutex;  // guards the two maps
  // Keyed by watch descriptor, since that is what an event carries; `watches` is keyed by path to
  // find a folder already watched. Code that changes one map changes the other under the same
  // lock.
  std::map<int, std::filesystem::path> folders;
  std::map<std::filesystem::path, int> watches;

  ~State() {
    if (inotifyFd >= 0) ::close(inotifyFd);
    if (stopFd >= 0) ::close(stopFd);
  }

  // The queued block holds only a weak reference, so it does nothing once the state is gone.
  // `stopped` is tested before each call because a handler may destroy the watcher halfway through
  // the set; `self` keeps the handler alive until the loop ends.
  void deliver(std::set<std::filesystem::path> changed) {
    if (changed.empty()) return;
    DispatchQueue::main().async([weak = weak_from_this(), changed = std::move(changed)] {
      const auto self = weak.lock();
      if (!self) return;
      for (const auto& folder : changed) {
        if (self->stopped) return;
        self->handler(folder);
      }
    });
  }

  void run() {
    pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    alignas(inotify_event) char buffer[16 * 1024];
    while (!stopped) {
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        watchLog().error("WATCH poll failed", {logPublic("errno", errno)});
        return;
      }
      // Tested before the events, so a stop wins over changes still waiting to be read.
      if (fds[1].revents != 0) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const ssize_t got = ::read(inotifyFd, buffer, sizeof buffer);
      if (got <= 0) continue;
      std::set<std::filesystem::path> changed;
      bool overflow = false;
      {
        std::lock_guard lock(mutex);
        for (ssize_t offset = 0; offset < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
          // Records vary in length: a 16-byte header plus `len` bytes of padded name. With `len`
          // 16 the next record starts 32 bytes on; an event on the folder itself has no name and
          // takes 16.
          offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          // An overflow record carries descriptor -1 and names no folder, so it must be caught
          // before the lookups.
          if (event->mask & IN_Q_OVERFLOW) {
            overflow = true;
            continue;
          }
          if (event->mask & IN_IGNORED) {
            // The folder went away (or was unwatched): its watch is gone in the kernel too.
            if (auto it = folders.find(event->wd); it != folders.end()) {
              watches.erase(it->second);
              folders.erase(it);
            }
            continue;
          }
          if (auto it = folders.find(event->wd); it != folders.end()) changed.insert(it->second);
        }
        // Events were lost: every folder may have changed.
        if (overflow) {
          for (const auto& [wd, folder] : folders) changed.insert(folder);
        }
      }
      deliver(std::move(changed));
    }
  }
};

FileChangeWatcher::FileChangeWatcher(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<FileChangeWatcher> FileChangeWatcher::start(Handler handler) {
  auto state = std::make_shared<State>();
  state->handler = std::move(handler);
  // Non-blocking, so the thread waits only in poll, where the stop descriptor can wake it.
  state->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->inotifyFd < 0) {
    watchLog().error("WATCH no inotify instance", {logPublic("errno", errno)});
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
  return std::unique_ptr<FileChangeWatcher>(new FileChangeWatcher(std::move(state)));
}

FileChangeWatcher::~FileChangeWatcher() {
  state_->stopped = true;
  const std::uint64_t one = 1;
  while (::write(state_->stopFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  if (state_->thread.joinable()) state_->thread.join();
}

bool FileChangeWatcher::watchFolder(const std::filesystem::path& folder) {
  if (FileSystemFaults::check(FileOperation::open, folder) != 0) return false;
  std::lock_guard lock(state_->mutex);
  // The lock spans this test and both insertions: an event that arrives right after the watch is
  // added waits until its descriptor is in the map.
  if (state_->watches.contains(folder)) return true;
  const int wd = ::inotify_add_watch(state_->inotifyFd, folder.c_str(), kFolderEvents | IN_ONLYDIR);
  if (wd < 0) return false;
  state_->watches[folder] = wd;
  state_->folders[wd] = folder;
  return true;
}

void FileChangeWatcher::unwatchAll() {
  std::lock_guard lock(state_->mutex);
  // Each removal makes the kernel queue an IN_IGNORED; by the time run() can take the lock the
  // maps are empty, and it finds nothing to erase.
  for (const auto& [wd, folder] : state_->folders) ::inotify_rm_watch(state_->inotifyFd, wd);
  state_->folders.clear();
  state_->watches.clear();
}

bool FileChangeWatcher::volumeIsLocal(const std::filesystem::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return true;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
      return false;
    default:
      return true;
  }
}

}  // namespace kelmora
