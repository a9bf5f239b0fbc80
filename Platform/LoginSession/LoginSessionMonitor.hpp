#pragma once

#include <functional>
#include <memory>

#include "Platform/Network/CallbackExecutor.hpp"

namespace kelmora {

// Reports when this process's login session becomes active or inactive on its seat (logind's
// "Active" property), through the executor given to `make`. Reports stop when the object is destroyed;
// destroying it waits for its bus thread to end (well under a second).
class LoginSessionMonitor {
 public:
  using Handler = std::function<void(bool active)>;

  // Nothing when there is no system bus, no logind, or no session for this process.
  static std::unique_ptr<LoginSessionMonitor> make(CallbackExecutor executor, Handler handler);
  ~LoginSessionMonitor();
  LoginSessionMonitor(const LoginSessionMonitor&) = delete;
  LoginSessionMonitor& operator=(const LoginSessionMonitor&) = delete;

  struct Impl;

 private:
  explicit LoginSessionMonitor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelmora
