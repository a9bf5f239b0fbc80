/*
 * Stores two independent flags and passes a real change of either through `notify` to the
 * listeners, which get no argument and must read the flags to learn what changed.
 */
#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"

namespace kelmora {

ShootingViewerInteractiveDemand& ShootingViewerInteractiveDemand::shared() {
  static auto* demand =
      new ShootingViewerInteractiveDemand;  // lives as long as the process, as its scheduler
  return *demand;
}

bool ShootingViewerInteractiveDemand::isFitActive() const {
  std::lock_guard lock(fitLock_);
  return fit_;
}

bool ShootingViewerInteractiveDemand::isNativeActive() const {
  std::lock_guard lock(nativeLock_);
  return native_;
}

void ShootingViewerInteractiveDemand::setFitActive(bool active) {
  {
    std::lock_guard lock(fitLock_);
    if (fit_ == active) return;
    fit_ = active;
  }
  notify();
}

void ShootingViewerInteractiveDemand::setNativeActive(bool active) {
  {
    std::lock_guard lock(nativeLock_);
    if (native_ == active) return;
    native_ = active;
  }
  notify();
}

std::uint64_t ShootingViewerInteractiveDemand::addListener(Listener listener) {
  std::lock_guard lock(listenersLock_);
  const std::uint64_t token = nextToken_++;
  listeners_.emplace(token, std::move(listener));
  return token;
}

void ShootingViewerInteractiveDemand::removeListener(std::uint64_t token) {
  std::lock_guard lock(listenersLock_);
  listeners_.erase(token);
}

// Holds `listenersLock_` throughout, so after `removeListener` returns the removed listener is
// neither running nor called again. A listener may read the flags, but must not add or remove
// listeners or set a flag to a new value: this mutex is not recursive.
void ShootingViewerInteractiveDemand::notify() {
  std::lock_guard lock(listenersLock_);
  for (auto& [token, listener] : listeners_) listener();
}

}  // namespace kelmora
