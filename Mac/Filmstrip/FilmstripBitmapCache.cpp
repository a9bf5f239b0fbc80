#include "Mac/Filmstrip/FilmstripBitmapCache.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelmora {

FilmstripBitmapCache::FilmstripBitmapCache(std::int64_t countLimit, std::int64_t byteLimit)
    : cache_(byteLimit, countLimit, [](const std::string&, const ShootingDisplayImage& image, auto) {
        // The last reference of a departing thumbnail should not go on the thread that stored its
        // replacement (usually the main thread).
        ShootingDisplayGeometry::releaseLater(std::vector<ShootingDisplayImage>{image});
      }) {}

std::int64_t FilmstripBitmapCache::cost(const ShootingDisplayImage& image) {
  const ShootingDisplaySize size = ShootingDisplayGeometry::sourcePixelSize(image);
  const double bytes = std::round(size.width) * std::round(size.height) * 4.0;
  if (!(bytes >= 1.0)) return 1;
  return static_cast<std::int64_t>(std::min(bytes, 9.0e18));
}

void FilmstripBitmapCache::set(const std::string& photoID, const ShootingDisplayImage& image) {
  cache_.set(photoID, image, cost(image));
}

std::optional<ShootingDisplayImage> FilmstripBitmapCache::get(const std::string& photoID) {
  return cache_.get(photoID);
}

}  // namespace kelmora
