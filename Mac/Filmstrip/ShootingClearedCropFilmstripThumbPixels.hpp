#pragma once

#include <cstdint>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Filmstrip/ShootingClearedCropFilmstripThumb.hpp"

namespace kelmora {

namespace ShootingClearedCropFilmstripThumb {
// The viewer's bitmap made into the filmstrip thumbnail of a photo whose crop was cleared: scaled by the
// screen-proxy downscale so that its long edge is at most `maxEdge`; the bitmap itself when it already
// fits; none for none. Any thread.
ImageBitmapRef pixels(const ImageBitmapRef& image, std::int64_t maxEdge);
}  // namespace ShootingClearedCropFilmstripThumb

}  // namespace kelmora
