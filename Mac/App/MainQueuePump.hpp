#pragma once

#include <QObject>

namespace kelmora {

// Runs the main dispatch queue inside the Qt event loop of the thread it is created on (the main thread).
// While it exists, main-queue work posted from any thread wakes the event loop with a queued call that
// drains the queue. One pump at a time; destroying it stops the wake-ups.
class MainQueuePump : public QObject {
  Q_OBJECT

 public:
  explicit MainQueuePump(QObject* parent = nullptr);
  ~MainQueuePump() override;
  MainQueuePump(const MainQueuePump&) = delete;
  MainQueuePump& operator=(const MainQueuePump&) = delete;

 private:
  void drain();
};

}  // namespace kelmora
