#include "Mac/ImagePipeline/ShootingCALayerContentsBitmap.hpp"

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

std::optional<ImageBitmapRef> ShootingCALayerContentsBitmap::renderIntoOwnBuffer(
    std::int32_t width, std::int32_t height, const Render& render, std::vector<std::uint8_t> iccProfile,
    bool hasAlpha, ShootingImageResourceManager* manager) {
  if (width < 1 || height < 1 || width > ImageBitmap::maxSide || height > ImageBitmap::maxSide)
    return std::nullopt;
  const std::size_t row = rowBytes(width);
  const std::size_t length = row * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> buffer(length, 0);
  if (render) render(buffer, row);

  ShootingImageResourceManager& target = manager ? *manager : ShootingImageResourceManager::shared();
  const std::int64_t resourceID =
      target.beginNativeBake("", "", width, height, static_cast<std::int64_t>(length));
  // The hook holds the manager alive until the buffer is gone.
  auto owner = target.shared_from_this();
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(
      width, height, row, std::move(buffer), std::move(iccProfile), hasAlpha,
      [owner, resourceID] { owner->noteNativeReleased(resourceID); });
  if (!bitmap) {
    target.noteNativeReleased(resourceID);
    return std::nullopt;
  }
  target.bindIdentity(resourceID, (*bitmap)->id());
  return *bitmap;
}

}  // namespace kelmora
