#pragma once

#include <functional>

namespace kelmora {

// A process-wide flag that tells the RAW render scheduler that interactive work waits: one instance for
// fit demand (`fit()`), one for native demand (`native()`). Set from the main thread, read from the
// scheduler's lane threads; each access holds the flag's own lock. A change of value calls the wake
// hook after the lock is released, so the scheduler's waiting lanes re-evaluate what to run.
class ShootingViewerInteractiveDemand {
 public:
  static ShootingViewerInteractiveDemand& fit();
  static ShootingViewerInteractiveDemand& native();

  // The scheduler installs its wake-up here (broadcast of its condition); empty removes it. Shared by
  // both flags. Any thread.
  static void setWakeHook(std::function<void()> hook);

  bool isActive() const;
  // Does nothing (and wakes nobody) when the flag already has `active`.
  void setActive(bool active);

 private:
  ShootingViewerInteractiveDemand() = default;
  struct State;
  static State& state();
  bool active_ = false;
};

}  // namespace kelmora
