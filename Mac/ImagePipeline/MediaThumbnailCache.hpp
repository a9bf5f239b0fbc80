#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

// The received-file thumbnails in memory ("Kelmora.MediaThumbnails"): least recently used first out
// once more than 80 entries or more than 16 MiB of cost are held; a thumbnail of n × n pixels costs
// 4·n·n. Failures are not cached. Any thread: one lock guards the entries.
class MediaThumbnailCache {
 public:
  static constexpr std::size_t countLimit = 80;
  static constexpr std::int64_t totalCostLimit = 16 * 1024 * 1024;

  // "path|mtime|size|round(pt)|round(scale×10)": mtime as the shortest decimal that reads back the
  // same ("0.0" when unknown), so a replaced file gets a new key.
  static std::string cacheKey(std::string_view path, std::optional<double> modified, std::uint64_t size,
                              double points, double scale);
  // 4·n·n with n = trunc(points × scale), at least 1.
  static std::int64_t cost(double points, double scale);

  std::optional<ImageBitmapRef> find(const std::string& key);
  void insert(const std::string& key, ImageBitmapRef image, std::int64_t cost);

  std::size_t count() const;
  std::int64_t totalCost() const;

 private:
  struct Entry {
    std::string key;
    ImageBitmapRef image;
    std::int64_t cost;
  };
  mutable std::mutex lock_;
  std::list<Entry> entries_;  // most recently used first; guarded by lock_
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::int64_t totalCost_ = 0;
};

}  // namespace kelmora
