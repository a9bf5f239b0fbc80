#pragma once

#include <QImage>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

// A QImage over the bitmap's own pixels, without a copy; the image keeps the bitmap alive. Null for no
// bitmap. Read-only: a write would detach and copy.
QImage shootingBitmapImage(const ImageBitmapRef& bitmap);

}  // namespace kelmora
