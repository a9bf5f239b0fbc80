#pragma once

#include <functional>

namespace kelmora {

// Where the network layer runs the callbacks of a connection or a listener: a function that schedules
// the given work on a serial queue and returns at once. Callbacks of one object are handed to it in
// the order they happen, so a serial queue sees them in that order. The layer never calls it while
// holding a lock of its own.
using CallbackExecutor = std::function<void(std::function<void()>)>;

}  // namespace kelmora
