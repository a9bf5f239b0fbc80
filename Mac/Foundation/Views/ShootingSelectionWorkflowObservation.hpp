#pragma once

#include <functional>
#include <vector>

#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

// Calls `changed` after any of the model's published `fields` is set (not for their current values).
// The workspace's small controls follow only the fields they show, so that the model's other
// publications (counters, previews) do not redraw them. Main queue.
template <class... Fields>
std::vector<Subscription> observeShootingModelFields(std::function<void()> changed, const Fields&... fields) {
  std::vector<Subscription> subscriptions;
  subscriptions.reserve(sizeof...(fields));
  (subscriptions.push_back(fields.subscribe([changed](const auto&) { changed(); }, SubscribeOptions{true})),
   ...);
  return subscriptions;
}

}  // namespace kelmora
