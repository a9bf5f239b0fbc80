/*
 * Keeps two process-wide flags, each created on first use, that share one State with two locks and
 * a wake hook. A change is stored under flagLock, then the hook is copied under hookLock and
 * called. The two locks are never held together, so no lock order has to be kept.
 */
#include "Shared/Viewer/ShootingViewerInteractiveDemand.hpp"

#include <mutex>

namespace kelmora {

struct ShootingViewerInteractiveDemand::State {
  std::mutex flagLock;  // guards both flags' values
  std::mutex hookLock;
  std::function<void()> wake;
};

ShootingViewerInteractiveDemand::State& ShootingViewerInteractiveDemand::state() {
  static State* s = new State();  // never destroyed: lane threads may read while the process exits
  return *s;
}

ShootingViewerInteractiveDemand& ShootingViewerInteractiveDemand::fit() {
  static ShootingViewerInteractiveDemand* demand = new ShootingViewerInteractiveDemand();
  return *demand;
}

ShootingViewerInteractiveDemand& ShootingViewerInteractiveDemand::native() {
  static ShootingViewerInteractiveDemand* demand = new ShootingViewerInteractiveDemand();
  return *demand;
}

void ShootingViewerInteractiveDemand::setWakeHook(std::function<void()> hook) {
  std::lock_guard lock(state().hookLock);
  state().wake = std::move(hook);
}

bool ShootingViewerInteractiveDemand::isActive() const {
  std::lock_guard lock(state().flagLock);
  return active_;
}

void ShootingViewerInteractiveDemand::setActive(bool active) {
  {
    std::lock_guard lock(state().flagLock);
    if (active_ == active) return;
    active_ = active;
  }
  // Calling a copy with no lock held lets the hook itself use isActive or setWakeHook, which would
  // otherwise deadlock on these non-recursive mutexes.
  std::function<void()> wake;
  {
    std::lock_guard lock(state().hookLock);
    wake = state().wake;
  }
  if (wake) wake();
}

}  // namespace kelmora
