/*
 * Derives a text key and a centre point from a photo's crop, keeping no state.
 */
#include "Shared/Crop/CropPresentation.hpp"

#include <fmt/format.h>

#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {

namespace CropPresentation {

std::string stateKey(std::string_view photoID, const std::optional<PhotoCropGeometry>& crop) {
  // The key is built from the normalised crop, so records that differ only in how far an edge
  // overshoots the image share one. The aspect lock is not part of it.
  const auto s = PhotoCropGeometry::stored(crop);
  if (!s) return fmt::format("{}|full", photoID);
  return fmt::format("{}|{:.6f}|{:.6f}|{:.6f}|{:.6f}|{}|{:.4f}", photoID, s->left, s->top, s->right - s->left,
                     s->bottom - s->top, s->rotationQuarterTurns, s->angleDegrees);
}

PhotoCropPoint orientedContentCenter(PhotoCropPixelSize imageSize,
                                     const std::optional<PhotoCropGeometry>& crop) {
  return CropEditorModel(imageSize, crop).orientedUnit({0.5, 0.5});
}

}  // namespace CropPresentation

}  // namespace kelmora
