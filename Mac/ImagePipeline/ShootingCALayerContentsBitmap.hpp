#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

class ShootingImageResourceManager;

// Bitmaps a viewer layer shows without converting them: 8-bit premultiplied BGRA, the layout every
// ImageBitmap already has, so a decoded bitmap passes unchanged. Bitmaps this program renders itself
// (the RAW development's pictures) get a buffer of their own with rows rounded up to 16 bytes, or keep
// the rows of the decode that filled them, registered with the image resource manager as a native
// resource and bound to the bitmap's id(); when the last ref to the bitmap goes, the buffer is freed
// and the manager is told (`noteNativeReleased`), on whatever thread that happens.
// Static; reentrant; any thread.
class ShootingCALayerContentsBitmap {
 public:
  enum class MaterializePath { skipped, ownBufferRender };

  // Fills a zeroed buffer: `rowBytes` apart, `width` x `height` premultiplied BGRA pixels.
  using Render = std::function<void(std::span<std::uint8_t> buffer, std::size_t rowBytes)>;

  // True for every non-empty bitmap (the type has no other layout).
  static bool isCADisplayCompatible(const ImageBitmap& bitmap);
  // The bitmap itself: it is layer-ready as it is and is never copied.
  static ImageBitmapRef materializeForLayerContents(const ImageBitmapRef& bitmap);

  // width x 4 raised to the next multiple of 16.
  static std::size_t rowBytes(std::int32_t width);

  // Renders into an own buffer, registered with `manager` (the shared one when null). Nothing, and no
  // buffer left registered, for a width or height below 1 or above ImageBitmap::maxSide. The pixels
  // are taken to be in `iccProfile` (empty: sRGB).
  static std::optional<ImageBitmapRef> renderIntoOwnBuffer(std::int32_t width, std::int32_t height,
                                                           const Render& render,
                                                           std::vector<std::uint8_t> iccProfile = {},
                                                           bool hasAlpha = true,
                                                           ShootingImageResourceManager* manager = nullptr);
  // A buffer this program filled row by row itself (a RAW decode writing its rows as they come), rows
  // `rowBytes` apart, registered and released as renderIntoOwnBuffer's are. It keeps its own rows, which
  // need not be 16-byte ones: Qt draws any rows of whole pixels without converting them. Nothing, and
  // nothing registered, for sides as above or a buffer too short for the rows.
  static std::optional<ImageBitmapRef> adoptOwnBuffer(std::int32_t width, std::int32_t height,
                                                      std::size_t rowBytes, ImageBitmap::Pixels pixels,
                                                      std::vector<std::uint8_t> iccProfile = {},
                                                      bool hasAlpha = true,
                                                      ShootingImageResourceManager* manager = nullptr);
};

}  // namespace kelmora
