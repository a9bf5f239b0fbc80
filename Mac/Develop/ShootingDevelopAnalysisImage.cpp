/*
 * Wraps a bitmap's dimensions, stride and pixels in a view for the shared analysis code, which
 * does the actual reducing and measuring.
 */
#include "Mac/Develop/ShootingDevelopAnalysisImage.hpp"

namespace kelmora::ShootingDevelopRender {

namespace {

ShootingDevelopPixelView viewOf(const ImageBitmap& image) {
  return {image.width(), image.height(), image.stride(), image.pixels()};
}

}  // namespace

ImageBitmapRef independentAnalysisImage(const ImageBitmapRef& image, int maxEdge) {
  if (!image) return nullptr;
  auto copy = ShootingDevelopAnalysis::reducedCopy(viewOf(*image), maxEdge);
  if (!copy) return nullptr;
  // Rows are packed at four bytes a pixel, so width 100 gives 400; the cast widens before
  // multiplying.
  const auto stride = static_cast<std::size_t>(copy->width) * 4;
  // The empty braces leave the copy without the source's ICC profile; only its alpha flag carries
  // over.
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(copy->width, copy->height, stride, std::move(copy->bgra),
                                                   {}, image->hasAlpha());
  return bitmap ? *bitmap : nullptr;
}

ShootingDevelopHistogram histogram(const ImageBitmap& image, int maxEdge) {
  return ShootingDevelopAnalysis::histogram(viewOf(image), maxEdge);
}

ShootingDevelopColorStats colorStats(const ImageBitmap& image, int maxEdge) {
  return ShootingDevelopAnalysis::colorStats(viewOf(image), maxEdge);
}

}  // namespace kelmora::ShootingDevelopRender
