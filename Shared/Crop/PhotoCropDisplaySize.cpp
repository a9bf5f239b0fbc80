/*
 * Answers size, placement and cover questions by handing them to CropEditorModel, so the results
 * follow the model's rules and no second copy of them has to be kept in step here.
 */
#include "Shared/Crop/PhotoCropDisplaySize.hpp"

#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {

PhotoCropPixelSize PhotoCropPlacement::turnedSize() const {
  // The low bit decides, for negative turns as well: 4000 by 3000 turned once or three times is
  // 3000 by 4000.
  return (quarterTurns & 1) != 0 ? PhotoCropPixelSize{imageSize.height, imageSize.width} : imageSize;
}

namespace PhotoCropDisplaySize {

bool covered(const PhotoCropUnitRect& rect, PhotoCropPixelSize turned, double a, double tolerance) {
  return CropEditorModel::covered(rect, turned, a, tolerance);
}

PhotoCropPlacement placement(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored) {
  const CropEditorModel model(imageSize, stored);
  // Read back from the model rather than from `stored`, so any adjustment made while building the
  // model is included.
  return {model.imageSize, model.quarterTurns, model.straightenAngle, model.crop};
}

PhotoCropPixelSize displayPixelSize(PhotoCropPixelSize imageSize, const PhotoCropGeometry& crop) {
  return CropEditorModel::displayPixelSize(imageSize, crop);
}

PhotoCropPixelSize viewerPixelSize(PhotoCropPixelSize imageSize,
                                   const std::optional<PhotoCropGeometry>& crop) {
  return CropEditorModel::viewerPixelSize(imageSize, crop);
}

}  // namespace PhotoCropDisplaySize

}  // namespace kelmora
