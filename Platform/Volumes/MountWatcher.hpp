#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace kelmora {

// Tells the main queue that the mount table changed: a volume was mounted, unmounted or remounted.
// A thread of its own waits on the kernel's mount table (poll with POLLPRI|POLLERR on
// /proc/self/mountinfo); a burst of changes that arrives before the main queue runs becomes one call.
// Destroying the watcher (on the main thread) stops and joins its thread; no call runs after that.
class MountWatcher {
 public:
  using Handler = std::function<void()>;
  struct Options {
    // The table to watch; tests may pass a file of their own and drive it with `inject`.
    std::filesystem::path mountTable = "/proc/self/mountinfo";
  };

  // Nothing when the table cannot be opened or the thread cannot be made; `handler` runs on the main
  // queue.
  static std::unique_ptr<MountWatcher> start(Handler handler, Options options);
  static std::unique_ptr<MountWatcher> start(Handler handler) { return start(std::move(handler), Options{}); }
  ~MountWatcher();
  MountWatcher(const MountWatcher&) = delete;
  MountWatcher& operator=(const MountWatcher&) = delete;

  // Reports a change as if the kernel had; coalesced like one. Any thread.
  void inject();

  struct State;

 private:
  explicit MountWatcher(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace kelmora
