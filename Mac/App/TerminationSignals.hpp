#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

namespace kelmora {

// SIGTERM, SIGINT and SIGHUP (the desktop ending the session, a service manager, Ctrl+C in a terminal)
// end the application the way a quit does, on the main thread: `onSignal` runs there, once per signal
// that arrives, never inside the handler. There is nobody to ask, so no question is asked. One per
// process; main thread.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;

 private:
  std::function<void()> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kelmora
