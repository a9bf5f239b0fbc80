#pragma once

#include <functional>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

// Where the network and discovery layers run the callbacks of a connection, listener, advertiser or
// browser: a function that schedules the given work on a serial queue and returns at once. Callbacks
// of one object are handed to it in the order they happen. The layers never call it while holding a
// lock of their own. The application passes a DispatchQueue (`callbacksOn`); tests may pass a queue
// they drain themselves.
using CallbackExecutor = std::function<void(std::function<void()>)>;

// Runs the callbacks on `queue` (which the executor keeps alive).
inline CallbackExecutor callbacksOn(DispatchQueue queue) {
  return [queue = std::move(queue)](std::function<void()> work) { queue.async(std::move(work)); };
}

}  // namespace kelmora
