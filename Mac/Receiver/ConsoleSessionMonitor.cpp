/*
 * Provides two monitors behind one interface: one drops its handler and never reports, the other
 * passes the handler to a LoginSessionMonitor.
 */
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/LoginSession/LoginSessionMonitor.hpp"

namespace kelmora {
namespace {

class AlwaysActiveMonitor final : public ConsoleSessionMonitor {
 public:
  void start(Handler) override {}
};

class LogindMonitor final : public ConsoleSessionMonitor {
 public:
  void start(Handler handler) override {
    // The callbacks are bound to the main queue, whichever thread calls start. A null result is
    // kept as it is: the log then says "none" and no report arrives.
    monitor_ = LoginSessionMonitor::make(callbacksOn(DispatchQueue::main()), std::move(handler));
    static const Logger log("app.kelmora", "receiver");
    log.info("RECV console session monitor", {logPublic("source", monitor_ ? "logind" : "none")});
  }

 private:
  std::unique_ptr<LoginSessionMonitor> monitor_;
};

}  // namespace

std::unique_ptr<ConsoleSessionMonitor> ConsoleSessionMonitor::makeAlwaysActive() {
  return std::make_unique<AlwaysActiveMonitor>();
}

std::unique_ptr<ConsoleSessionMonitor> ConsoleSessionMonitor::makeDefault() {
  return std::make_unique<LogindMonitor>();
}

}  // namespace kelmora
