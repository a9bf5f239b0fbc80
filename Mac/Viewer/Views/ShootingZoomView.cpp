/*
 * Applies a full set of viewer inputs to the scroll view and its canvas, and works out by
 * comparison what really changed. Each apply binds callbacks, detects changes against the last
 * applied state, then handles revision, image, command and crop in that order before it decides on
 * a fit or a request for zoom detail. `appliedPhotoID_`, `appliedImage_`, `appliedCrop_` and
 * `appliedToken_` are the memory that makes a repeated apply cheap. The view also holds the
 * resource lease on the shown bitmap, and publishes bitmap, viewport and crop to the mirror
 * callback on the main queue.
 */
#include "Mac/Viewer/Views/ShootingZoomView.hpp"

#include <QVBoxLayout>

#include <cmath>

#include "Mac/Crop/ShootingCropRasterCore.hpp"
#include "Mac/Depth/KelmoraDepthDisplaySurface.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Viewer/ShootingZoomDetailCachePolicy.hpp"

namespace kelmora {

namespace {

// No image and an image without a bitmap both give 0, so going from one to the other does not
// count as a new image.
std::uint64_t idOf(const std::optional<ShootingDisplayImage>& image) {
  return image && image->bitmap ? image->bitmap->id() : 0;
}

}  // namespace

ShootingZoomView::ShootingZoomView(QWidget* parent) : QWidget(parent) {
  setObjectName("shootingZoomView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new ShootingZoomScrollView(this);
  layout->addWidget(scroll_);
}

ShootingZoomView::~ShootingZoomView() {
  // Runs while the child widgets still exist: QWidget's own destructor deletes them after this
  // body.
  releaseViewerBitmapsForTeardown();
}

ShootingImageCanvas* ShootingZoomView::canvas() const {
  return scroll_->canvas();
}

// Names the pixels the canvas should show, as in "6000x4000|o1|none" for an unedited photo without
// a crop. A given edit revision stands in place of the crop's token, so the crop counts here only
// when that revision is empty.
std::string ShootingZoomView::contentRevision(const std::optional<ShootingDisplayImage>& image,
                                              int orientation, const std::string& editRevision,
                                              const std::optional<PhotoCropGeometry>& crop) {
  const auto size = ShootingDisplayGeometry::sourcePixelSize(image);
  std::string revision =
      !editRevision.empty() ? editRevision
      : !crop               ? std::string("none")
              : crop->cacheToken() + "|" + std::string(ShootingCropRasterCore::cropOrientationCacheToken);
  return std::to_string(static_cast<std::int64_t>(size.width)) + "x" +
         std::to_string(static_cast<std::int64_t>(size.height)) + "|o" + std::to_string(orientation) + "|" +
         revision;
}

void ShootingZoomView::requestZoomDetail(double magnification, double backingScale) {
  ShootingImageCanvas* c = canvas();
  // Has to be read before the flag is raised, or each request would look like a repeat and take
  // the settled path.
  const bool was = c->wantsZoomDetail();
  c->setWantsZoomDetailFlag(true);
  if (was) {
    c->scheduleSettledDisplayUpgrade(magnification, backingScale);
  } else {
    c->scheduleDisplayUpgrade(magnification, backingScale);
  }
}

// What one apply found changed against what the view showed before it.
struct ShootingZoomView::AppliedChange {
  // Worked out only when photo and image are both unchanged; otherwise it stays at `refresh`.
  // `keep` leaves the detail alone, `hold` waits for an image that matches the new revision, and
  // `refresh` drops detail made for the old one.
  enum class Decision { keep, hold, refresh };
  bool photoChanged = false;
  bool imageChanged = false;
  bool revisionSame = false;
  Decision decision = Decision::refresh;
};

void ShootingZoomView::apply(const ShootingZoomViewInputs& in) {
  bindInputs(in);
  // 5-6: what changed.
  const std::string revision = contentRevision(in.image, in.orientation, in.editRevision, in.displayedCrop);
  const AppliedChange change = detectChange(in, revision);
  applyRevision(in, revision, change);
  const bool anyChange = change.photoChanged || change.imageChanged;
  // The size counts as unchanged only if showImage ran and said so; with no change at all it is
  // not called.
  const bool unchangedSize = anyChange && showImage(in, change.photoChanged);
  // With a new photo the command is skipped, because showImage has already marked its token as
  // done.
  const bool newToken = !change.photoChanged && applyCommand(in.command);
  const bool cropChanged = applyDisplayedCrop(in, change.photoChanged);
  // 13: focus.
  ShootingImageCanvas* c = canvas();
  if (c->focusNormalized != in.focusNormalized) {
    c->focusNormalized = in.focusNormalized;
    c->update();
  }
  c->acceptsDepthFocus = in.acceptsDepthFocus;
  c->onDepthFocus = in.onDepthFocus;
  // 14-16.
  ShootingZoomScrollView* s = scroll_;
  // A new bitmap of the same size needs no new fit; a new command, a changed crop or another size
  // does. fitImage reads the document size, so this has to follow the image and crop steps.
  if (s->zoomMode == ShootingZoomScrollView::ZoomMode::fit &&
      (newToken || cropChanged || (anyChange && !unchangedSize))) {
    s->fitImage();
  }
  // A new command is left out because applyCommand has already asked for detail at its own
  // magnification.
  if (s->zoomMode == ShootingZoomScrollView::ZoomMode::manual && !newToken &&
      (cropChanged || change.imageChanged)) {
    requestZoomDetail(s->magnification(), s->backingScale());
  }
  s->reportScale();
  publishPresentationMirror();
}

void ShootingZoomView::bindInputs(const ShootingZoomViewInputs& in) {
  ShootingImageCanvas* c = canvas();
  ShootingZoomScrollView* s = scroll_;
  // 1-2: callbacks.
  onPresentationMirrorSync_ = in.onPresentationMirrorSync;
  s->allowsDragPan = in.allowsDragPan;
  s->onDoubleClick = in.onDoubleClick;
  s->onDisplayedScale = in.onDisplayedScale;
  s->onNativeZoomDemand = in.onNativeZoomDemand;
  std::weak_ptr<int> alive = alive_;
  s->onPresentationViewportChanged = [this, alive] {
    // The callback is stored in the scroll view, so it tests that this view still exists before
    // using it.
    if (!alive.expired()) publishPresentationMirror();
  };
  if (in.depthDisplay) in.depthDisplay->attach(c->depthCanvasPort());
  c->onPresentationLoadingChange = in.onPresentationLoadingChange;
  c->onDisplayedLayerPixelsChange = in.onDisplayedLayerPixelsChange;
  // 3-4.
  if (in.cancelPresentationAwait) c->setAwaitingPresentation(false);
  // Compared before the id is overwritten. Forgetting the percent makes the reportScale at the end
  // of apply report the new photo's scale even if the number is the same.
  if (s->photoID != in.photoID) s->reportedPercent = -1;
  s->photoID = in.photoID;
  s->orientation = in.orientation;
  c->photoID = in.photoID;
}

// Reads the canvas's revision before applyRevision replaces it.
ShootingZoomView::AppliedChange ShootingZoomView::detectChange(const ShootingZoomViewInputs& in,
                                                               const std::string& revision) const {
  using Decision = AppliedChange::Decision;
  ShootingImageCanvas* c = canvas();
  AppliedChange change;
  change.photoChanged = !applied_ || in.photoID != appliedPhotoID_;
  // Checks the input against both the last applied image and the canvas. If the applied one
  // matches but the canvas has lost its image or shows another bitmap, that still counts as a
  // change, so the picture is set again.
  if (idOf(in.image) != idOf(appliedImage_)) {
    change.imageChanged = true;
  } else if (!c->image()) {
    change.imageChanged = in.image.has_value();
  } else {
    change.imageChanged = idOf(c->image()) != idOf(in.image);
  }
  change.revisionSame = c->contentRevision == revision;
  if (!change.photoChanged && !change.imageChanged) {
    // An image without a revision of its own cannot contradict the new one, so a changed revision
    // means `refresh`. An image that carries one is asked of the cache policy: if it may not be
    // bound to the new revision, the view holds.
    const auto own = in.image ? in.image->editRevision : std::nullopt;
    if (!own || own->empty()) {
      change.decision = change.revisionSame ? Decision::keep : Decision::refresh;
    } else if (change.revisionSame) {
      change.decision = Decision::keep;
    } else {
      change.decision = ShootingZoomDetailCachePolicy::mayBindSourceToRevision(own, revision)
                            ? Decision::refresh
                            : Decision::hold;
    }
  }
  return change;
}

// 7-8.
void ShootingZoomView::applyRevision(const ShootingZoomViewInputs& in, const std::string& revision,
                                     const AppliedChange& change) {
  using Decision = AppliedChange::Decision;
  ShootingImageCanvas* c = canvas();
  c->contentRevision = revision;
  if (change.photoChanged) {
    appliedPhotoID_ = in.photoID;
    applied_ = true;
    // A new photo starts fitted; the fit itself waits until showImage has given the canvas its
    // size.
    scroll_->zoomMode = ShootingZoomScrollView::ZoomMode::fit;
    c->resetZoomDetailForSelectionChange();
    // The crop is put in place before the new image is shown. Storing it as applied also lets
    // applyDisplayedCrop find nothing left to do for this photo.
    c->replaceDisplayedCropWithoutPresentation(in.displayedCrop);
    appliedCrop_ = in.displayedCrop;
  } else if (change.decision == Decision::hold) {
    c->holdPresentationWaitingForMatchingImage();
  } else if (change.decision == Decision::refresh && !change.revisionSame && !change.imageChanged) {
    // A changed image is left out here, since showImage replaces the picture in the same apply.
    c->invalidateZoomDetailForEditRevision();
  }
}

// 9-10: a new image. Returns whether the displayed size stayed the same for the same photo.
bool ShootingZoomView::showImage(const ShootingZoomViewInputs& in, bool photoChanged) {
  ShootingImageCanvas* c = canvas();
  ShootingZoomScrollView* s = scroll_;
  bool unchangedSize = false;
  // The old size and the anchor must be taken before setImage, which changes the size both depend
  // on.
  const ShootingViewerSize oldSize = c->displaySize();
  std::optional<ShootingZoomScrollView::LogicalAnchor> anchor;
  if (!photoChanged && s->zoomMode == ShootingZoomScrollView::ZoomMode::manual)
    anchor = s->captureLogicalAnchor();
  adoptMainViewerLease(in.image, in.photoID);
  appliedImage_ = in.image;
  c->setImage(in.image);
  c->displayNow();
  const ShootingViewerSize newSize = c->displaySize();
  if (!photoChanged) {
    // An old size of one or less means nothing was shown before, so it does not count as unchanged
    // and the image gets its fit.
    if (std::abs(oldSize.width - newSize.width) <= 0.5 && std::abs(oldSize.height - newSize.height) <= 0.5 &&
        oldSize.width > 1) {
      unchangedSize = true;
    } else if (s->zoomMode == ShootingZoomScrollView::ZoomMode::manual && oldSize.width > 1 &&
               newSize.width > 1 && anchor) {
      // Keeps the picture's size on screen when the bitmap's resolution changes: from 1000 to 4000
      // wide, magnification 2 becomes 2 x 1000 / 4000 = 0.5. The anchor's fraction keeps the same
      // spot in the centre.
      anchor->magnification = std::clamp(anchor->magnification * oldSize.width / newSize.width,
                                         ShootingZoomScrollView::minimumMagnification,
                                         ShootingZoomScrollView::maximumMagnification);
      s->restoreLogicalAnchor(*anchor);
    }
  } else if (in.command.token != appliedToken_) {
    appliedToken_ = in.command.token;  // a command that came with a new photo counts as done
  }
  return unchangedSize;
}

// 11: the command, for the same photo. Returns whether the command was new.
bool ShootingZoomView::applyCommand(const ShootingZoomCommand& command) {
  if (command.token == appliedToken_) return false;
  ShootingImageCanvas* c = canvas();
  ShootingZoomScrollView* s = scroll_;
  appliedToken_ = command.token;
  const double b = s->backingScale();
  switch (command.kind.kind) {
    case ShootingZoomKind::Case::none:
      break;
    case ShootingZoomKind::Case::fit:
      // Sets the mode only; the fit is done by apply, which sees the new token.
      s->zoomMode = ShootingZoomScrollView::ZoomMode::fit;
      c->setWantsZoomDetail(false);
      s->reportNativeZoomDemand(false);
      break;
    case ShootingZoomKind::Case::hundred:
    case ShootingZoomKind::Case::scale: {
      s->zoomMode = ShootingZoomScrollView::ZoomMode::manual;
      // `hundred` means one bitmap pixel per device pixel, so ratio 2 gives 0.5. `scale`
      // multiplies the present magnification and is therefore relative.
      const double m = command.kind.kind == ShootingZoomKind::Case::hundred
                           ? 1 / b
                           : s->magnification() * command.kind.scale;
      s->setMagnification(m, s->documentCenter());
      s->centerDocument();
      // Uses the magnification read back from the view, since setMagnification may have clamped
      // `m`.
      requestZoomDetail(s->magnification(), b);
      s->reportNativeZoomDemand(true);
      break;
    }
  }
  return true;
}

// 12: the crop. Returns whether the crop shown changed.
bool ShootingZoomView::applyDisplayedCrop(const ShootingZoomViewInputs& in, bool photoChanged) {
  ShootingImageCanvas* c = canvas();
  bool cropChanged = false;
  // The input is compared with the last applied crop and, when those agree, with what the canvas
  // holds, so a crop the canvas has lost or replaced is applied again. After a photo change
  // nothing is applied here, as applyRevision has set the crop; a difference is only reported,
  // which leads apply to fit.
  const bool sameAsApplied = in.displayedCrop == appliedCrop_;
  const auto applyCrop = [&] {
    appliedCrop_ = in.displayedCrop;
    c->applyDisplayedCrop(in.displayedCrop);
    cropChanged = true;
  };
  if (!sameAsApplied) {
    if (!photoChanged) applyCrop();
    cropChanged = true;
  } else if (!c->displayedCrop()) {
    if (in.displayedCrop && !photoChanged) {
      applyCrop();
    } else {
      cropChanged = in.displayedCrop.has_value();
    }
  } else if (in.displayedCrop) {
    if (photoChanged || c->displayedCrop() == in.displayedCrop) {
      cropChanged = c->displayedCrop() != in.displayedCrop;
    } else {
      applyCrop();
    }
  } else if (!photoChanged) {
    // No crop is wanted but the canvas still has one, so the empty crop is applied to clear it.
    applyCrop();
  } else {
    cropChanged = true;
  }
  return cropChanged;
}

void ShootingZoomView::adoptMainViewerLease(const std::optional<ShootingDisplayImage>& image,
                                            const std::string& photoID) {
  // The old lease ends before the new one is taken, so the view holds one at most, and none when
  // the image has no source bitmap.
  if (mainViewerLease_) mainViewerLease_->end();
  mainViewerLease_.reset();
  const ImageBitmapRef source = ShootingDisplayGeometry::sourceCGImage(image);
  if (!source) return;
  mainViewerLease_ = ShootingImageResourceManager::shared().acquireLease(
      *source, ShootingImageResourceLeaseCategory::mainViewer, "zoomView:" + photoID);
}

// All values are gathered now and moved into the queued call, so the receiver gets one consistent
// state even if the view changes or goes before the call runs. A document of one point or less
// leaves the viewport at its default.
void ShootingZoomView::publishPresentationMirror() {
  if (!onPresentationMirrorSync_) return;
  ShootingImageCanvas* c = canvas();
  const auto size = c->displaySize();
  ShootingPresentationViewport viewport;
  if (size.width > 1 && size.height > 1)
    viewport = ShootingPresentationViewport::fromClip(scroll_->clipBounds(), size);
  std::optional<ShootingDisplayImage> image = appliedImage_ ? appliedImage_ : c->image();
  DispatchQueue::main().async(
      [callback = onPresentationMirrorSync_, image = std::move(image), bitmap = c->preferredLayerCGImage(),
       viewport, crop = c->fullNativeCropContentsRect()] { callback(image, bitmap, viewport, crop); });
}

// Can run more than once: the lease is reset after it ends, and the canvas is simply emptied
// again. Clearing the callback stops further mirror publishing until the next apply binds one.
void ShootingZoomView::releaseViewerBitmapsForTeardown() {
  if (mainViewerLease_) mainViewerLease_->end();
  mainViewerLease_.reset();
  appliedImage_.reset();
  if (scroll_ && scroll_->canvas()) {
    scroll_->canvas()->releaseNativeLayerContents();
    scroll_->canvas()->setImage(std::nullopt);
  }
  onPresentationMirrorSync_ = nullptr;
}

}  // namespace kelmora
