#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mac/ImagePipeline/ShootingCostCache.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Shared/Filmstrip/FilmstripRenderPolicy.hpp"

namespace kelmora {

// The filmstrip's bitmaps by photo ID, least recently used first out, within 400 entries and 80 MiB
// (an entry costs its source pixel width x height x 4, at least 1). An evicted bitmap is only decoded
// again when next wanted; evicted images are let go on the display geometry's release queue. Any thread.
class FilmstripBitmapCache {
 public:
  FilmstripBitmapCache(std::int64_t countLimit = FilmstripRenderPolicy::bitmapCacheCountLimit,
                       std::int64_t byteLimit = FilmstripRenderPolicy::bitmapCacheByteLimit);

  // The cost of an image: its source pixel size x 4, at least 1.
  static std::int64_t cost(const ShootingDisplayImage& image);

  void set(const std::string& photoID, const ShootingDisplayImage& image);
  std::optional<ShootingDisplayImage> get(const std::string& photoID);
  bool contains(const std::string& photoID) const { return cache_.contains(photoID); }
  void remove(const std::string& photoID) { cache_.remove(photoID); }
  void removeAll() { cache_.removeAll(); }
  std::size_t count() const { return cache_.count(); }
  std::int64_t totalCost() const { return cache_.totalCost(); }

 private:
  ShootingCostCache<ShootingDisplayImage> cache_;
};

}  // namespace kelmora
