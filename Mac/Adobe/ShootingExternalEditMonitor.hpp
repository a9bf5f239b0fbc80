#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTimer.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Shared/Adobe/ShootingExternalEdit.hpp"

namespace kelmora {

class FileChangeWatcher;

// Watches the files of photos being edited in another application and reports each real change once:
// a burst of events on a file becomes one delivery 0.3 s after the last event, and only when the file's
// stamp (time, size, inode) differs from the one last seen. Folders get one kernel watch each; a folder
// that cannot be watched, or lies on a network volume, is polled every 2 s instead.
//
// Threads: everything runs on the main queue; `watch` and `stop` called elsewhere hop there. Deliveries,
// coalescing and polling are main-queue work (a test clock drives them) holding the monitor weakly. No
// locks. Nothing is logged and no error reaches the caller: a file that cannot be stamped is not watched.
// Lifetime: owned by the workspace model; watching lasts from `watch` until `stop` or destruction.
class ShootingExternalEditMonitor : public std::enable_shared_from_this<ShootingExternalEditMonitor> {
 public:
  // The change and the time of the event that led to it. Main queue.
  using ChangeHandler = std::function<void(const ShootingExternalChange& change, Date eventAt)>;

  // `wallClock` gives the time a change is reported at (tests pass their own).
  static std::shared_ptr<ShootingExternalEditMonitor> make(std::function<Date()> wallClock = &Date::now);
  ~ShootingExternalEditMonitor();
  ShootingExternalEditMonitor(const ShootingExternalEditMonitor&) = delete;
  ShootingExternalEditMonitor& operator=(const ShootingExternalEditMonitor&) = delete;

  // Set on the main queue; stays set across `stop`.
  ChangeHandler onChange;

  // Starts watching the file at the absolute `path` for the photo; a file that cannot be stamped now is
  // not watched. Watching a path again starts its history afresh.
  void watch(const std::string& photoID, const std::string& path);
  // Stops all watching: pending deliveries, polling and folder watches end; the table empties.
  void stop();

  // The stamp of a file now (stat); none when it cannot be read. Any thread.
  static std::optional<ShootingFileStamp> stamp(const std::filesystem::path& path);

  // For tests and diagnostics, main queue.
  std::size_t kernelWatchCount() const { return sources_.size(); }
  bool isPolling() const { return fallbackTimer_.isActive(); }
  bool isDeliveryPending(const std::string& path) const { return coalesce_.contains(path); }
  const ShootingExternalWatchTable& table() const { return table_; }

 private:
  explicit ShootingExternalEditMonitor(std::function<Date()> wallClock);
  void arm(const std::filesystem::path& directory, const std::string& samplePath);
  void directoryChanged(const std::filesystem::path& directory);
  void schedule(const std::string& path, Date eventAt);
  void deliver(const std::string& path);
  void startFallbackIfNeeded();
  void fallbackTick();
  // The spacing of deliveries follows the main queue's clock (so that a test clock drives it too). It
  // stands still while the computer sleeps, so the times reported come from the wall clock.
  Date spacingNow() const;

  ShootingExternalWatchTable table_;
  std::unique_ptr<FileChangeWatcher> watcher_;  // made at the first folder armed, dropped by stop
  std::set<std::filesystem::path> sources_;     // folders with a kernel watch
  std::set<std::string> fallbackPaths_;
  std::map<std::string, DispatchWorkItem> coalesce_;
  std::map<std::string, Date> eventAt_;
  DispatchTimer fallbackTimer_;
  std::function<Date()> wallClock_;
  Date wallBase_;
  DispatchQueue::Clock::time_point steadyBase_;
};

}  // namespace kelmora
