#include "Mac/ImagePipeline/ShootingCALayerContentsBitmap.hpp"

#include <cstring>

#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"

namespace kelmora {

bool ShootingCALayerContentsBitmap::isCADisplayCompatible(const ImageBitmap& bitmap) {
  return bitmap.width() > 0 && bitmap.height() > 0;
}

ImageBitmapRef ShootingCALayerContentsBitmap::materializeForLayerContents(const ImageBitmapRef& bitmap) {
  return bitmap;
}

std::size_t ShootingCALayerContentsBitmap::rowBytes(std::int32_t width) {
  const std::size_t bytes = static_cast<std::size_t>(width < 0 ? 0 : width) * 4;
  return (bytes + 15) / 16 * 16;
}

namespace {

// Registers the buffer with the manager, makes the bitmap over it and binds the two, so the resource is
// found by the bitmap before anyone sees it; the bitmap's release hook tells the manager when the buffer
// is freed. A bitmap that cannot be made leaves its resource released.
template <typename Buffer>
std::optional<ImageBitmapRef> registered(std::int32_t width, std::int32_t height, std::size_t rowBytes,
                                         Buffer buffer, std::vector<std::uint8_t> iccProfile, bool hasAlpha,
                                         ShootingImageResourceManager* manager) {
  ShootingImageResourceManager& target = manager ? *manager : ShootingImageResourceManager::shared();
  const std::int64_t resourceID = target.beginNativeBake(
      "", "", width, height, static_cast<std::int64_t>(rowBytes * static_cast<std::size_t>(height)));
  // The hook holds the manager alive until the buffer is gone.
  auto owner = target.shared_from_this();
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(
      width, height, rowBytes, std::move(buffer), std::move(iccProfile), hasAlpha,
      [owner, resourceID] { owner->noteNativeReleased(resourceID); });
  if (!bitmap) {
    target.noteNativeReleased(resourceID);
    return std::nullopt;
  }
  target.bindIdentity(resourceID, (*bitmap)->id());
  return *bitmap;
}

bool fitsSides(std::int32_t width, std::int32_t height) {
  return width >= 1 && height >= 1 && width <= ImageBitmap::maxSide && height <= ImageBitmap::maxSide;
}

}  // namespace

std::optional<ImageBitmapRef> ShootingCALayerContentsBitmap::renderIntoOwnBuffer(
    std::int32_t width, std::int32_t height, const Render& render, std::vector<std::uint8_t> iccProfile,
    bool hasAlpha, ShootingImageResourceManager* manager) {
  if (!fitsSides(width, height)) return std::nullopt;
  const std::size_t row = rowBytes(width);
  // From the bitmap blocks, so a large render reuses the memory of an earlier one.
  auto buffer = ImageBitmap::Pixels::uninitialized(row * static_cast<std::size_t>(height));
  std::memset(buffer.data(), 0, buffer.size());
  if (render) render({buffer.data(), buffer.size()}, row);
  return registered(width, height, row, std::move(buffer), std::move(iccProfile), hasAlpha, manager);
}

std::optional<ImageBitmapRef> ShootingCALayerContentsBitmap::adoptOwnBuffer(
    std::int32_t width, std::int32_t height, std::size_t rowBytes, ImageBitmap::Pixels pixels,
    std::vector<std::uint8_t> iccProfile, bool hasAlpha, ShootingImageResourceManager* manager) {
  if (!fitsSides(width, height) || rowBytes < static_cast<std::size_t>(width) * 4 || rowBytes % 4 != 0 ||
      pixels.size() < rowBytes * static_cast<std::size_t>(height)) {
    return std::nullopt;
  }
  return registered(width, height, rowBytes, std::move(pixels), std::move(iccProfile), hasAlpha, manager);
}

}  // namespace kelmora
