#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelmora {

// A thread-safe memory cache of values by text key within a total cost and an entry count, evicting
// the least recently used entries (a store or a `get` counts as a use). It stands where an object cache
// with cost and count limits and an eviction delegate would.
//
// Every departure of an entry is reported to the handler given at construction, on the thread whose
// call caused it, after the cache's lock is released and before that call returns; the departed
// values are destroyed after the handler ran, outside the lock too. So a handler may take its own
// locks and call back into the cache. Values should be cheap to copy (shared pointers).
template <class Value>
class ShootingCostCache {
 public:
  enum class Departure {
    evicted,   // the cache dropped it to stay within its limits
    removed,   // `remove` of its key
    replaced,  // a `set` of its key stored a new value
    cleared,   // `removeAll`
  };
  using Handler = std::function<void(const std::string& key, const Value& value, Departure departure)>;

  // `countLimit` 0 means no count limit. An entry whose cost alone exceeds `costLimit` is dropped at once.
  ShootingCostCache(std::int64_t costLimit, std::int64_t countLimit, Handler handler = {})
      : costLimit_(costLimit), countLimit_(countLimit), handler_(std::move(handler)) {}
  ShootingCostCache(const ShootingCostCache&) = delete;
  ShootingCostCache& operator=(const ShootingCostCache&) = delete;

  void set(const std::string& key, Value value, std::int64_t cost) {
    Departed departed;
    {
      std::lock_guard lock(lock_);
      if (auto it = index_.find(key); it != index_.end()) {
        departed.emplace_back(key, std::move(it->second->value), Departure::replaced);
        totalCost_ -= it->second->cost;
        order_.erase(it->second);
        index_.erase(it);
      }
      if (cost > costLimit_) {
        // Too large to keep at all: it goes at once and displaces nothing.
        departed.emplace_back(key, std::move(value), Departure::evicted);
      } else {
        order_.push_front({key, std::move(value), cost < 0 ? 0 : cost});
        index_.emplace(key, order_.begin());
        totalCost_ += order_.front().cost;
      }
      while (!order_.empty() &&
             (totalCost_ > costLimit_ ||
              (countLimit_ > 0 && static_cast<std::int64_t>(order_.size()) > countLimit_))) {
        dropLocked(std::prev(order_.end()), Departure::evicted, departed);
      }
    }
    report(departed);
  }

  // The value under `key`, counted as a use; nothing when absent.
  std::optional<Value> get(const std::string& key) {
    std::lock_guard lock(lock_);
    const auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->value;
  }

  // The value under `key` without counting a use.
  std::optional<Value> peek(const std::string& key) const {
    std::lock_guard lock(lock_);
    const auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second->value;
  }

  bool contains(const std::string& key) const {
    std::lock_guard lock(lock_);
    return index_.contains(key);
  }

  void remove(const std::string& key) {
    Departed departed;
    {
      std::lock_guard lock(lock_);
      if (const auto it = index_.find(key); it != index_.end())
        dropLocked(it->second, Departure::removed, departed);
    }
    report(departed);
  }

  void removeAll() {
    Departed departed;
    {
      std::lock_guard lock(lock_);
      while (!order_.empty()) dropLocked(std::prev(order_.end()), Departure::cleared, departed);
    }
    report(departed);
  }

  std::int64_t totalCost() const {
    std::lock_guard lock(lock_);
    return totalCost_;
  }
  std::size_t count() const {
    std::lock_guard lock(lock_);
    return order_.size();
  }
  std::int64_t costLimit() const { return costLimit_; }
  std::int64_t countLimit() const { return countLimit_; }

 private:
  struct Node {
    std::string key;
    Value value;
    std::int64_t cost;
  };
  using Order = std::list<Node>;
  using Departed = std::vector<std::tuple<std::string, Value, Departure>>;

  void dropLocked(typename Order::iterator it, Departure why, Departed& departed) {
    departed.emplace_back(it->key, std::move(it->value), why);
    totalCost_ -= it->cost;
    index_.erase(it->key);
    order_.erase(it);
  }

  void report(Departed& departed) const {
    if (handler_) {
      for (const auto& [key, value, why] : departed) handler_(key, value, why);
    }
    departed.clear();
  }

  const std::int64_t costLimit_;
  const std::int64_t countLimit_;
  const Handler handler_;
  mutable std::mutex lock_;
  Order order_;  // most recently used first
  std::unordered_map<std::string, typename Order::iterator> index_;
  std::int64_t totalCost_ = 0;
};

}  // namespace kelmora
