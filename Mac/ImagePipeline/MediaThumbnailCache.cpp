/*
 * Keeps thumbnails in a list ordered by last use, with a map from key to list position so that
 * lookups need no search. A hit moves its entry to the front and an insert evicts from the back;
 * list, map and running cost change together under the lock.
 */
#include "Mac/ImagePipeline/MediaThumbnailCache.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelmora {

namespace {

// 12 becomes "12" and then "12.0", while 1e+20 already has an exponent and stays as it is.
std::string shortestDecimal(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // The platform's form always shows a fraction ("12.0").
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string MediaThumbnailCache::cacheKey(std::string_view path, std::optional<double> modified,
                                          std::uint64_t size, double points, double scale) {
  // 48 points at scale 1.5 end the key with "|48|15".
  return std::string(path) + "|" + (modified ? shortestDecimal(*modified) : std::string("0.0")) + "|" +
         std::to_string(size) + "|" + std::to_string(std::llround(points)) + "|" +
         std::to_string(std::llround(scale * 10));
}

std::int64_t MediaThumbnailCache::cost(double points, double scale) {
  const auto n = std::max<std::int64_t>(1, static_cast<std::int64_t>(points * scale));
  return 4 * n * n;
}

std::size_t MediaThumbnailCache::count() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::int64_t MediaThumbnailCache::totalCost() const {
  std::lock_guard guard(lock_);
  return totalCost_;
}

std::optional<ImageBitmapRef> MediaThumbnailCache::find(const std::string& key) {
  std::lock_guard guard(lock_);
  auto at = index_.find(key);
  if (at == index_.end()) return std::nullopt;
  // Splicing relinks the node without invalidating iterators, so the map needs no change.
  entries_.splice(entries_.begin(), entries_, at->second);
  return at->second->image;
}

void MediaThumbnailCache::insert(const std::string& key, ImageBitmapRef image, std::int64_t cost) {
  std::lock_guard guard(lock_);
  // Removing the old entry first keeps its cost from being counted twice.
  if (auto at = index_.find(key); at != index_.end()) {
    totalCost_ -= at->second->cost;
    entries_.erase(at->second);
    index_.erase(at);
  }
  entries_.push_front({key, std::move(image), cost});
  index_[key] = entries_.begin();
  totalCost_ += cost;
  // An entry that alone exceeds the cost limit pushes out the others and then itself, leaving the
  // cache empty.
  while (!entries_.empty() && (entries_.size() > countLimit || totalCost_ > totalCostLimit)) {
    totalCost_ -= entries_.back().cost;
    // The key lives in the list node, so the map entry goes before the node does.
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
}

}  // namespace kelmora
