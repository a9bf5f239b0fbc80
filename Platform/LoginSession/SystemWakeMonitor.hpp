#pragma once

#include <functional>
#include <memory>

#include "Platform/Network/CallbackExecutor.hpp"

namespace kelmora {

// Reports each time the computer has woken from sleep (logind's PrepareForSleep signal with false),
// through the executor given to `make`: disks and shares may have come back meanwhile. Reports stop
// when the object is destroyed; destroying it waits for its bus thread to end (well under a second).
class SystemWakeMonitor {
 public:
  using Handler = std::function<void()>;

  // Nothing when there is no system bus. Whether logind runs is not asked: without it nothing is sent.
  static std::unique_ptr<SystemWakeMonitor> make(CallbackExecutor executor, Handler onWake);
  ~SystemWakeMonitor();
  SystemWakeMonitor(const SystemWakeMonitor&) = delete;
  SystemWakeMonitor& operator=(const SystemWakeMonitor&) = delete;

  struct Impl;

 private:
  explicit SystemWakeMonitor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelmora
