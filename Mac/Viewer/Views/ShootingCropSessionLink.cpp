/*
 * Hands out one link per view context, made on the first request and kept in a static map, and
 * passes session changes on to the registered listeners.
 */
#include "Mac/Viewer/Views/ShootingCropSessionLink.hpp"

#include <memory>

namespace kelmora {

ShootingCropSessionLink& ShootingCropSessionLink::forContext(const ShootingLiveViewContext& context) {
  static std::map<const ShootingLiveViewContext*, std::unique_ptr<ShootingCropSessionLink>> links;
  auto& link = links[&context];
  if (!link) link = std::make_unique<ShootingCropSessionLink>();
  return *link;
}

void ShootingCropSessionLink::setSession(ShootingCropSession* session) {
  // Stored before notifying, so a listener that asks for the session gets the new one.
  session_ = session;
  notify();
}

int ShootingCropSessionLink::listen(std::function<void()> listener) {
  // Tokens count up from 1 and are not reused, so stopping twice with the same token erases
  // nothing.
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
