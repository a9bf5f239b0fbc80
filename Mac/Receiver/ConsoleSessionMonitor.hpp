#pragma once

#include <functional>
#include <memory>

namespace kelmora {

// Tells the receiver when the user's login session stops or starts being the active one on this seat
// (another user switched in, the user came back), so it stops advertising while someone else sits in
// front of the machine.
class ConsoleSessionMonitor {
 public:
  // `true` when the session became active, `false` when it resigned. Called on the main queue.
  using Handler = std::function<void(bool active)>;

  virtual ~ConsoleSessionMonitor() = default;
  // Starts reporting to `handler`; called once. Reports stop when the monitor is destroyed.
  virtual void start(Handler handler) = 0;

  // The monitor the application uses: logind's session over the system bus where there is one, else
  // one that never reports (the session counts as always active).
  static std::unique_ptr<ConsoleSessionMonitor> makeDefault();
  // A monitor that never reports.
  static std::unique_ptr<ConsoleSessionMonitor> makeAlwaysActive();
};

}  // namespace kelmora
