#pragma once

#include <functional>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

// Where the network and discovery layers run the callbacks of a connection, listener, advertiser or
// browser: a function that schedules the given work on a serial queue and returns at once, or for a
// connection runs it there and then as that queue's item (`callbacksHereOrOn`). Callbacks of one object
// are handed to it in the order they happen. The layers never call it while holding a lock of their own,
// and a connection queues on its strand whatever a callback asks of it. The application passes a
// DispatchQueue (`callbacksOn`); tests may pass a queue they drain themselves.
using CallbackExecutor = std::function<void(std::function<void()>)>;

// Runs the callbacks on `queue` (which the executor keeps alive).
inline CallbackExecutor callbacksOn(DispatchQueue queue) {
  return [queue = std::move(queue)](std::function<void()> work) { queue.async(std::move(work)); };
}

// As `callbacksOn`, but a callback finding `queue` idle runs at once on the network thread that raised
// it, still as the queue's item: a busy stream's bytes are then handled on the thread, and in the
// cache, that decrypted them. The callback then must not wait for other network work.
inline CallbackExecutor callbacksHereOrOn(DispatchQueue queue) {
  return [queue = std::move(queue)](std::function<void()> work) { queue.asyncOrRunHere(std::move(work)); };
}

}  // namespace kelmora
