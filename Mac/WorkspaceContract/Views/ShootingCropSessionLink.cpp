/*
 * Stores the session pointer without owning it and runs the listeners, in token order, over a copy
 * of their table whenever it is set.
 */
#include "Mac/WorkspaceContract/Views/ShootingCropSessionLink.hpp"

namespace kelmora {

void ShootingCropSessionLink::setSession(ShootingCropSession* session) {
  session_ = session;
  notify();
}

int ShootingCropSessionLink::listen(std::function<void()> listener) {
  // Tokens start at 1, and stop() does not free them for reuse.
  listeners_[++next_] = std::move(listener);
  return next_;
}

void ShootingCropSessionLink::stop(int token) {
  listeners_.erase(token);
}

void ShootingCropSessionLink::notify() const {
  // A listener may stop listening while it runs.
  const auto copy = listeners_;
  for (const auto& [token, listener] : copy) {
    if (listener) listener();
  }
}

}  // namespace kelmora
