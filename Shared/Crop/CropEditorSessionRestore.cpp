/*
 * Turns a crop record into an editable model with its lock, and turns a model back into a record.
 * When the photo has no crop worth storing, a carried region and then a carried lock are laid over
 * the fresh model; the region has to come first because the lock reshapes whatever crop it finds.
 * The two interaction namespaces answer with the same pair of model and lock. Nothing is
 * remembered between calls: the arguments stay as they were and the caller keeps the returned
 * pair.
 */
#include "Shared/Crop/CropEditorSessionRestore.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace CropEditorSessionRestore {

Opened open(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored) {
  return {CropEditorModel(imageSize, stored),
          CropAspectLock::restored(stored ? stored->aspectLock : std::nullopt)};
}

Opened open(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored,
            const std::optional<CropAspectLock>& carriedAspect,
            const std::optional<PhotoCropUnitRect>& carried) {
  Opened opened = open(imageSize, stored);
  // Judges the normalised crop, not mere presence, so a record that amounts to the full frame
  // still lets the carried values in.
  if (PhotoCropGeometry::stored(stored)) return opened;
  if (const auto region = carriedRegion(carried)) opened.model.crop = *region;
  if (!carriedAspect || carriedAspect->isFree()) {
    // Asks whether a rectangle was carried, not whether it was accepted, so a rejected one frees
    // the session too. With none carried, the lock opened from the record stays.
    if (carried) opened.aspectLock = CropAspectLock::free();
    return opened;
  }
  opened.model = opened.model.withAspect(*carriedAspect);
  opened.aspectLock = *carriedAspect;
  return opened;
}

std::optional<PhotoCropGeometry> save(const CropEditorModel& model, const CropAspectLock& aspectLock) {
  return model.portableCrop(aspectLock);
}

std::optional<PhotoCropUnitRect> carriedRegion(const std::optional<PhotoCropUnitRect>& rect) {
  if (!rect) return std::nullopt;
  // Negative sizes are accepted: x 0.8 with width -0.3 becomes the span 0.5 to 0.8.
  double x0 = std::min(rect->x, rect->maxX()), x1 = std::max(rect->x, rect->maxX());
  double y0 = std::min(rect->y, rect->maxY()), y1 = std::max(rect->y, rect->maxY());
  // Has to precede the clipping, which would turn an infinite edge into a plausible 0 or 1.
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
    return std::nullopt;
  x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0), x1 = std::min(x1, 1.0), y1 = std::min(y1, 1.0);
  // Also catches a rectangle wholly outside the square: 1.2 to 1.5 is clipped to x0 1.2 and x1
  // 1.0, a width of -0.2.
  if (x1 - x0 < PhotoCropGeometry::minimumNormalizedSize ||
      y1 - y0 < PhotoCropGeometry::minimumNormalizedSize)
    return std::nullopt;
  const double e = 1e-6;
  if (x0 < e && y0 < e && x1 > 1 - e && y1 > 1 - e) return std::nullopt;
  return PhotoCropUnitRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace CropEditorSessionRestore

namespace CropEditorAspectInteraction {

CropEditorSessionRestore::Opened apply(const CropEditorModel& model, const CropAspectLock& lock) {
  if (lock.isFree()) {
    CropEditorModel unpinned = model;
    unpinned.pinnedToCover = false;
    return {unpinned, lock};
  }
  return {model.withAspect(lock), lock};
}

CropEditorSessionRestore::Opened apply(const CropEditorModel& model, const CropAspectLock& lock,
                                       const std::optional<PhotoCropPoint>& centerOnSelection,
                                       bool keepCentered) {
  auto applied = apply(model, lock);
  // Centring comes after the lock, so it works on the reshaped crop.
  if (keepCentered && centerOnSelection) applied.model = applied.model.centeredOn(*centerOnSelection);
  return applied;
}

}  // namespace CropEditorAspectInteraction

namespace CropEditorStraightenInteraction {

CropEditorSessionRestore::Opened apply(const CropEditorModel& model, const CropAspectLock& lock,
                                       double angle) {
  return {model.withStraighten(angle, lock), lock};
}

}  // namespace CropEditorStraightenInteraction

}  // namespace kelmora
