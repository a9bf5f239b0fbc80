/*
 * Notices when watched files are changed on disk and reports each detected change through
 * onChange. A folder event passes through directoryChanged and schedule, which waits for a burst
 * to settle, and then deliver compares the file's stamp with the last one known; folders without
 * kernel events are polled by a timer that goes straight to deliver. The table of watched files is
 * shared by both routes, and a path absent from it is ignored. watch and stop move themselves to
 * the main queue, where the delayed deliveries and the polling timer also run.
 */
#include "Mac/Adobe/ShootingExternalEditMonitor.hpp"

#include <chrono>

#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"
#include "Platform/FileSystem/FileChangeWatcher.hpp"

namespace kelmora {
namespace {

std::filesystem::path folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path();
}

DispatchQueue::Clock::duration seconds(double value) {
  return std::chrono::duration_cast<DispatchQueue::Clock::duration>(std::chrono::duration<double>(value));
}

}  // namespace

// The two bases are read together so that spacingNow can add elapsed queue time to a wall date.
// wallBase_ calls wallClock_, so wallClock_ has to be declared before it in the class.
ShootingExternalEditMonitor::ShootingExternalEditMonitor(std::function<Date()> wallClock)
    : wallClock_(std::move(wallClock)), wallBase_(wallClock_()), steadyBase_(DispatchQueue::main().now()) {}

ShootingExternalEditMonitor::~ShootingExternalEditMonitor() {
  for (auto& [path, item] : coalesce_) item.cancel();
}

std::shared_ptr<ShootingExternalEditMonitor> ShootingExternalEditMonitor::make(
    std::function<Date()> wallClock) {
  // weak_from_this gives an empty pointer unless a shared_ptr owns the object; the callbacks would
  // then silently do nothing.
  return std::shared_ptr<ShootingExternalEditMonitor>(new ShootingExternalEditMonitor(std::move(wallClock)));
}

std::optional<ShootingFileStamp> ShootingExternalEditMonitor::stamp(const std::filesystem::path& path) {
  return ShootingFileStampReader::read(path);
}

// Gives a date that ignores later wall-clock adjustments: with a base of 12:00:00, ten seconds on
// it gives 12:00:10 even if the clock was set back an hour meanwhile.
Date ShootingExternalEditMonitor::spacingNow() const {
  const auto elapsed = std::chrono::duration<double>(DispatchQueue::main().now() - steadyBase_).count();
  return wallBase_.addingSeconds(elapsed);
}

void ShootingExternalEditMonitor::watch(const std::string& photoID, const std::string& path) {
  if (!DispatchQueue::main().isCurrent()) {
    // Off the main queue the call returns before the file is watched. The weak pointer lets the
    // monitor be destroyed before the block runs.
    DispatchQueue::main().async([weak = weak_from_this(), photoID, path] {
      if (auto self = weak.lock()) self->watch(photoID, path);
    });
    return;
  }
  const auto current = stamp(path);
  // The first stamp is the baseline for later comparisons, so a file that yields none is not
  // watched at all.
  if (!current) return;
  table_.watch(photoID, path, *current);
  arm(folderOf(path), path);
}

void ShootingExternalEditMonitor::arm(const std::filesystem::path& directory, const std::string& samplePath) {
  // A folder needs one watch only; directoryChanged finds further files in it through the table.
  if (sources_.contains(directory)) return;
  // A folder already polled stays polled, and the new file joins it. The timer needs no start
  // here, because it runs as long as there are polled paths.
  for (const auto& polled : fallbackPaths_) {
    if (folderOf(polled) == directory) {
      fallbackPaths_.insert(samplePath);
      return;
    }
  }
  const bool local = FileChangeWatcher::volumeIsLocal(directory);
  bool started = false;
  if (local) {
    if (!watcher_) {
      watcher_ = FileChangeWatcher::start([weak = weak_from_this()](const std::filesystem::path& folder) {
        if (auto self = weak.lock()) self->directoryChanged(folder);
      });
    }
    started = watcher_ && watcher_->watchFolder(directory);
  }
  const auto mode = ShootingExternalEdit::watchMode(started, local);
  if (mode.kind == ShootingExternalWatchMode::Kind::kernelEvents) {
    sources_.insert(directory);
    return;
  }
  for (const auto& [path, file] : table_.files) {
    if (folderOf(path) == directory) fallbackPaths_.insert(path);
  }
  fallbackPaths_.insert(samplePath);
  startFallbackIfNeeded();
}

void ShootingExternalEditMonitor::directoryChanged(const std::filesystem::path& directory) {
  if (!sources_.contains(directory)) return;  // an event read before the watch was dropped
  const Date at = wallClock_();
  std::vector<std::string> paths;
  for (const auto& [path, file] : table_.files) {
    if (folderOf(path) == directory) paths.push_back(path);
  }
  // The event names only the folder, so every watched file in it is scheduled; deliver drops those
  // whose stamp shows no change.
  for (const auto& path : paths) schedule(path, at);
}

// Each new event cancels the pending delivery and restarts the wait, so three quick writes lead to
// one check after the last, carrying the last event's time.
void ShootingExternalEditMonitor::schedule(const std::string& path, Date eventAt) {
  eventAt_[path] = eventAt;
  if (auto it = coalesce_.find(path); it != coalesce_.end()) it->second.cancel();
  DispatchWorkItem item([weak = weak_from_this(), path] {
    if (auto self = weak.lock()) self->deliver(path);
  });
  coalesce_[path] = item;
  DispatchQueue::main().asyncAfter(seconds(ShootingExternalEdit::coalesceInterval), item);
}

void ShootingExternalEditMonitor::deliver(const std::string& path) {
  coalesce_.erase(path);
  auto it = table_.files.find(path);
  if (it == table_.files.end()) return;
  const Date at = spacingNow();
  // Spacing uses spacingNow rather than the wall clock, so the time since the last delivery is not
  // distorted when the clock is set.
  if (!ShootingExternalEdit::shouldDeliver(it->second.lastDelivered, at)) return;
  const auto event = eventAt_.find(path);
  const Date eventAt = event != eventAt_.end() ? event->second : wallClock_();
  const auto current = stamp(path);
  const auto change =
      ShootingExternalEdit::detectedChange(it->second.photoID, path, it->second.stamp, current);
  if (!change) return;
  // The new stamp is stored before the callback, so the same change is not reported twice.
  // Dereferencing current relies on detectedChange giving a change only when a stamp was read.
  table_.noteDelivered(path, at, *current);
  if (onChange) onChange(*change, eventAt);
}

void ShootingExternalEditMonitor::startFallbackIfNeeded() {
  if (fallbackTimer_.isActive() || fallbackPaths_.empty()) return;
  fallbackTimer_ = DispatchTimer::start(
      DispatchQueue::main(), seconds(ShootingExternalEdit::fallbackInterval), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->fallbackTick();
      });
}

void ShootingExternalEditMonitor::fallbackTick() {
  const Date at = wallClock_();
  // Works on a copy because onChange may call watch or stop, which alter fallbackPaths_ during the
  // loop. The table check below then skips paths that stop has removed.
  const std::vector<std::string> paths(fallbackPaths_.begin(), fallbackPaths_.end());
  for (const auto& path : paths) {
    if (!table_.files.contains(path)) continue;
    // Polling has no event of its own, so the time of the tick is reported as the time of the
    // change.
    eventAt_[path] = at;
    deliver(path);
  }
  if (fallbackPaths_.empty()) fallbackTimer_.cancel();
}

// Leaves the monitor empty but reusable: a later watch makes a new watcher and arms its folder
// again. With sources_ cleared, a late folder event is ignored by directoryChanged.
void ShootingExternalEditMonitor::stop() {
  if (!DispatchQueue::main().isCurrent()) {
    DispatchQueue::main().async([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->stop();
    });
    return;
  }
  for (auto& [path, item] : coalesce_) item.cancel();
  coalesce_.clear();
  eventAt_.clear();
  fallbackPaths_.clear();
  fallbackTimer_.cancel();
  watcher_.reset();
  sources_.clear();
  table_.files.clear();
}

}  // namespace kelmora
