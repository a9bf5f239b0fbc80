#include "Mac/App/MainQueuePump.hpp"

#include <QMetaObject>

#include "Platform/Dispatch/MainQueue.hpp"

namespace kelmora {

MainQueuePump::MainQueuePump(QObject* parent) : QObject(parent) {
  // Called from any thread; a queued call is how Qt hands work to the object's own thread.
  MainQueue::setWakeHandler(
      [this] { QMetaObject::invokeMethod(this, &MainQueuePump::drain, Qt::QueuedConnection); });
}

MainQueuePump::~MainQueuePump() {
  // Once this returns no wake call is in flight, so none can reach a destroyed pump; queued calls
  // already posted to it are discarded by Qt with the object.
  MainQueue::setWakeHandler(nullptr);
}

void MainQueuePump::drain() {
  MainQueue::drain();
}

}  // namespace kelmora
