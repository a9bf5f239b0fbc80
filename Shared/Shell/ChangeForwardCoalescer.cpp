/*
 * Keeps one flag under a mutex, so of several simultaneous noteChange() calls just one gets true.
 */
#include "Shared/Shell/ChangeForwardCoalescer.hpp"

namespace kelmora {

bool ChangeForwardCoalescer::noteChange() {
  std::lock_guard guard(lock_);
  if (pending_) return false;
  pending_ = true;
  return true;
}

void ChangeForwardCoalescer::willForward() {
  std::lock_guard guard(lock_);
  pending_ = false;
}

}  // namespace kelmora
