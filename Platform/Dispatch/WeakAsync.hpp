#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

// Wraps `fn` so that it holds `owner` weakly: a call runs `fn(owner&, args...)` while the owner is alive
// (keeping it alive for the duration of the call) and does nothing once it is gone.
template <class Owner, class F>
auto bindWeak(std::weak_ptr<Owner> owner, F fn) {
  return [owner = std::move(owner), fn = std::move(fn)](auto&&... args) mutable {
    if (auto strong = owner.lock()) {
      std::invoke(fn, *strong, std::forward<decltype(args)>(args)...);
    }
  };
}

template <class Owner, class F>
auto bindWeak(const std::shared_ptr<Owner>& owner, F fn) {
  return bindWeak(std::weak_ptr<Owner>(owner), std::move(fn));
}

// Runs `fn(owner&)` on `queue` unless the owner is gone by then.
template <class Owner, class F>
void weakAsync(const DispatchQueue& queue, std::weak_ptr<Owner> owner, F fn) {
  queue.async(bindWeak(std::move(owner), std::move(fn)));
}

template <class Owner, class F>
void weakAsync(const DispatchQueue& queue, const std::shared_ptr<Owner>& owner, F fn) {
  weakAsync(queue, std::weak_ptr<Owner>(owner), std::move(fn));
}

// Runs `fn(owner&)` on `queue` after `delay` unless the owner is gone by then.
template <class Owner, class F>
void weakAsyncAfter(const DispatchQueue& queue, DispatchQueue::Clock::duration delay,
                    std::weak_ptr<Owner> owner, F fn) {
  queue.asyncAfter(delay, bindWeak(std::move(owner), std::move(fn)));
}

template <class Owner, class F>
void weakAsyncAfter(const DispatchQueue& queue, DispatchQueue::Clock::duration delay,
                    const std::shared_ptr<Owner>& owner, F fn) {
  weakAsyncAfter(queue, delay, std::weak_ptr<Owner>(owner), std::move(fn));
}

}  // namespace kelmora
