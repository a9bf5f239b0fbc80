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

// Makes screen proxies: the source itself when it is small enough, else repeated halving (a 2 x 2 box
// over premultiplied pixels) while the long edge is above twice `maxEdge`, then one Lanczos draw to
// the final size, converted into sRGB. Never fails: where no smaller bitmap can be made it answers the
// source or the last reduced step. Any thread; runs on the caller's (the halving splits its rows over
// a few threads of its own).
namespace ShootingScreenProxyMaker {
ImageBitmapRef makeScreenProxyCGImage(const ImageBitmapRef& source, std::int64_t maxEdge);
// One halving step: ((w + 1) / 2) x ((h + 1) / 2); an odd last row or column is averaged with itself.
ImageBitmapRef halve(const ImageBitmap& source);
}  // namespace ShootingScreenProxyMaker

}  // namespace kelmora
