#pragma once

#include <string_view>

namespace kelmora {

class DispatchQueue;

// Stops the process with `message` on stderr. For broken threading contracts, which cannot be recovered
// from: a model changed off the main queue, a sync that would deadlock.
[[noreturn]] void dispatchFatal(std::string_view message);

// Aborts unless the caller runs on `queue`; `what` names the operation in the message.
void dispatchPreconditionOnQueue(const DispatchQueue& queue, std::string_view what);
// Aborts unless the caller runs on the main queue.
void dispatchPreconditionOnMain(std::string_view what);

}  // namespace kelmora
