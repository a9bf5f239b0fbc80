/*
 * Builds display images from bitmaps and reads their facts back, with fallbacks when some are
 * absent. Both builders pass the requested layout through the same aspect check, so they never
 * store a layout size whose shape disagrees with the bitmap. The only shared state is the serial
 * queue that releaseLater hands its lists to.
 */
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora::ShootingDisplayGeometry {

namespace {
// Each side is at least 1, so resolvedLayoutPixels can divide by it.
ShootingDisplaySize pixelsOf(const ImageBitmap& bitmap) {
  return {static_cast<double>(std::max(bitmap.width(), 1)),
          static_cast<double>(std::max(bitmap.height(), 1))};
}
}  // namespace

const DispatchQueue& releaseQueue() {
  // Allocated once and never deleted, so the queue stays usable while static objects are destroyed
  // at exit.
  static const auto* queue = new DispatchQueue(
      DispatchQueue::serial(std::string(AppBrand::reverseDomainIdentifier) + ".mac.image-release"));
  return *queue;
}

ShootingDisplaySize resolvedLayoutPixels(const ImageBitmap& bitmap,
                                         const std::optional<ShootingDisplaySize>& layout) {
  const ShootingDisplaySize own = pixelsOf(bitmap);
  if (!layout || static_cast<std::int64_t>(layout->width) <= 1 ||
      static_cast<std::int64_t>(layout->height) <= 1) {
    return own;
  }
  const double sx = layout->width / own.width, sy = layout->height / own.height;
  // The 1 % leaves room for sides rounded to whole pixels. Layout 6000 x 4000 over a 320 x 213
  // bitmap gives ratios 18.75 and 18.78, about 0.2 % apart, and stands; layout 4000 x 6000 gives
  // 12.5 and 28.17 and is refused.
  return std::fabs(sx - sy) / std::max({sx, sy, 0.0001}) < 0.01 ? *layout : own;
}

void rememberSource(ShootingDisplayImage& image, const ImageBitmapRef& bitmap,
                    const std::optional<ShootingDisplaySize>& layoutPixels) {
  // A null bitmap leaves the source the image already had.
  if (!bitmap) return;
  image.sourcePixelSize = resolvedLayoutPixels(*bitmap, layoutPixels);
  image.sourceImage = bitmap;
}

ShootingDisplayImage displayImage(const ImageBitmapRef& bitmap, const ImageBitmapRef& screenProxy,
                                  const std::optional<ShootingDisplaySize>& layoutPixels) {
  ShootingDisplayImage image;
  if (!bitmap) return image;
  image.bitmap = bitmap;
  image.pointSize = resolvedLayoutPixels(*bitmap, layoutPixels);
  rememberSource(image, bitmap, layoutPixels);
  image.screenProxy = screenProxy;
  return image;
}

ShootingDisplayImage proxyOnlyDisplayImage(const ImageBitmapRef& proxy,
                                           const std::optional<ShootingDisplaySize>& layoutPixels) {
  ShootingDisplayImage image;
  if (!proxy) return image;
  image.bitmap = proxy;
  // The proxy's own shape decides; the layout it stands for is remembered as given when it agrees.
  image.pointSize = resolvedLayoutPixels(*proxy, layoutPixels);
  image.sourcePixelSize = image.pointSize;
  image.sourceImage = proxy;
  image.screenProxy = proxy;
  return image;
}

ImageBitmapRef sourceCGImage(const std::optional<ShootingDisplayImage>& image) {
  return image ? image->sourceImage : nullptr;
}

ImageBitmapRef screenProxyCGImage(const std::optional<ShootingDisplayImage>& image) {
  return image ? image->screenProxy : nullptr;
}

ShootingDisplaySize sourcePixelSize(const std::optional<ShootingDisplayImage>& image) {
  if (!image) return {};
  // The remembered size comes first, because the source bitmap may be a proxy with fewer pixels
  // than the size it stands for.
  if (image->sourcePixelSize && image->sourcePixelSize->width > 1) return *image->sourcePixelSize;
  if (image->sourceImage) return pixelsOf(*image->sourceImage);
  const ShootingDisplaySize points = image->pointSize;
  if (!image->bitmap) return points;
  const ShootingDisplaySize rep = pixelsOf(*image->bitmap);
  // With points 1000 wide, a bitmap 1400 wide is within 1.5 times and its own pixels are answered;
  // for one 2000 wide the points are.
  if (points.width > 1 && rep.width > 1) return rep.width <= 1.5 * points.width ? rep : points;
  if (rep.width > 1) return rep.height > 1 ? rep : points;
  return points;
}

ShootingAspectFit aspectFit(ShootingDisplaySize content, ShootingDisplaySize bounds) {
  ShootingAspectFit fit;
  if (content.width <= 1 || content.height <= 1 || bounds.width <= 1 || bounds.height <= 1) return fit;
  const double sx = bounds.width / content.width, sy = bounds.height / content.height;
  // Content 6000 x 4000 in bounds 1200 x 900 gives ratios 0.2 and 0.225, so the scale is 0.2, the
  // size 1200 x 800, y is 50 and the axis "width".
  fit.scale = std::min(sx, sy);
  fit.width = content.width * fit.scale;
  fit.height = content.height * fit.scale;
  fit.x = (bounds.width - fit.width) / 2;
  fit.y = (bounds.height - fit.height) / 2;
  fit.axis = std::fabs(sx - sy) < 0.0001 ? "both" : (sx <= sy ? "width" : "height");
  return fit;
}

void releaseLater(std::vector<ShootingDisplayImage> images) {
  if (images.empty()) return;
  releaseQueue().async([images = std::move(images)]() mutable { images.clear(); });
}

void releaseLater(std::vector<ImageBitmapRef> bitmaps) {
  if (bitmaps.empty()) return;
  releaseQueue().async([bitmaps = std::move(bitmaps)]() mutable { bitmaps.clear(); });
}

}  // namespace kelmora::ShootingDisplayGeometry
