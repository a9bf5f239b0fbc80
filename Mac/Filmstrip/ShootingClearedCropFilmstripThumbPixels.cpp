/*
 * Hands the bitmap and the edge limit unchanged to the screen-proxy downscale, so no scaling rule
 * lives here.
 */
#include "Mac/Filmstrip/ShootingClearedCropFilmstripThumbPixels.hpp"

#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"

namespace kelmora::ShootingClearedCropFilmstripThumb {

ImageBitmapRef pixels(const ImageBitmapRef& image, std::int64_t maxEdge) {
  return ShootingScreenProxyMaker::makeScreenProxyCGImage(image, maxEdge);
}

}  // namespace kelmora::ShootingClearedCropFilmstripThumb
