#pragma once

#include <optional>

#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {

// Opening and saving a crop session, and what moves on with the crop tool to the next photo. Pure.
namespace CropEditorSessionRestore {

struct Opened {
  CropEditorModel model;
  CropAspectLock aspectLock;
};

// The model of the stored crop and its lock (free without one).
Opened open(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored);
// `open`, and for a photo without a crop of its own: the carried region (when `carriedRegion` accepts
// it) taken as it stands, then the carried lock applied. A carried region with a free or no lock leaves
// the session free.
Opened open(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored,
            const std::optional<CropAspectLock>& carriedAspect,
            const std::optional<PhotoCropUnitRect>& carriedRegion);
// The record to store for the model and lock, or none for the identity.
std::optional<PhotoCropGeometry> save(const CropEditorModel& model, const CropAspectLock& aspectLock);
// The rectangle standardised and clipped to the unit square; none when that is empty, narrower or lower
// than 0.01, or the whole frame within 1e-6.
std::optional<PhotoCropUnitRect> carriedRegion(const std::optional<PhotoCropUnitRect>& rect);

}  // namespace CropEditorSessionRestore

// An aspect chosen in the inspector: a free lock only unpins the crop; any other reshapes it, and
// `keepCentered` then centres it on the selection.
namespace CropEditorAspectInteraction {
CropEditorSessionRestore::Opened apply(const CropEditorModel& model, const CropAspectLock& aspectLock);
CropEditorSessionRestore::Opened apply(const CropEditorModel& model, const CropAspectLock& aspectLock,
                                       const std::optional<PhotoCropPoint>& centerOnSelection,
                                       bool keepCentered);
}  // namespace CropEditorAspectInteraction

// The straighten slider: the angle applied under the session's lock.
namespace CropEditorStraightenInteraction {
CropEditorSessionRestore::Opened apply(const CropEditorModel& model, const CropAspectLock& aspectLock,
                                       double angle);
}  // namespace CropEditorStraightenInteraction

}  // namespace kelmora
