#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

// Screen proxies: a large bitmap reduced to a long edge of at most `maxEdge` (3200 for the viewer)
// before it reaches the screen, and the small cache of recent proxies by their source.
class ShootingScreenProxyCache {
 public:
  static constexpr std::int64_t byteLimit = 100'663'296;  // 96 MiB
  static constexpr std::int64_t countLimit = 6;

  // "<source id()>|<maxEdge>": a proxy is found only for the very same source bitmap.
  static std::string key(const ImageBitmap& source, std::int64_t maxEdge);
  static std::optional<ImageBitmapRef> cached(const ImageBitmap& source, std::int64_t maxEdge);
  // Cost: the proxy's width x height x 4. Eviction within the limits is least recently used first.
  static void store(const ImageBitmapRef& proxy, const ImageBitmap& source, std::int64_t maxEdge);
  static void removeAll();
  static std::int64_t totalCost();
  static std::size_t count();
};

// Makes screen proxies: the source itself when it is small enough, else one libvips resize to the
// final size (a box shrink by the integer factor and a Lanczos reduce, in one pass over the source),
// converted into sRGB. Never fails: where no smaller bitmap can be made it answers the source. Any
// thread; runs on the caller's (libvips splits the work over its own threads). `halve` stays for the
// crop raster, which wants exact 2 x 2 steps.
namespace ShootingScreenProxyMaker {
ImageBitmapRef makeScreenProxyCGImage(const ImageBitmapRef& source, std::int64_t maxEdge);
// One halving step: ((w + 1) / 2) x ((h + 1) / 2); an odd last row or column is averaged with itself.
ImageBitmapRef halve(const ImageBitmap& source);
}  // namespace ShootingScreenProxyMaker

}  // namespace kelmora
