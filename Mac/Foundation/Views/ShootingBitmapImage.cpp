/*
 * Keeps the pixels valid by handing the QImage a heap-allocated reference to the bitmap, which the
 * cleanup callback deletes when the image data is released.
 */
#include "Mac/Foundation/Views/ShootingBitmapImage.hpp"

namespace kelmora {

QImage shootingBitmapImage(const ImageBitmapRef& bitmap) {
  if (!bitmap) return {};
  auto* keep = new ImageBitmapRef(bitmap);
  return QImage(
      bitmap->pixels().data(), bitmap->width(), bitmap->height(), static_cast<qsizetype>(bitmap->stride()),
      QImage::Format_ARGB32_Premultiplied, [](void* info) { delete static_cast<ImageBitmapRef*>(info); },
      keep);
}

}  // namespace kelmora
