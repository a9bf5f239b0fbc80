/*
 * Paints the viewer's photo into a widget the size of the viewport, taking from the scroll view
 * which part of the picture shows and how large. Image, crop and zoom detail raster feed
 * `preferredLayerCGImage`; `displayNow` stores its choice as the layer bitmap under a resource
 * lease, and `paintEvent` draws that bitmap. While a replacement raster is awaited, a hold freezes
 * the crop used for sizing and keeps the old bitmap up until `endHold`. A depth preview can be
 * hosted as a child, and once it has presented, the canvas stops drawing its own picture. The
 * focus ring lies above both in an overlay.
 */
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "Mac/Depth/KelmoraDepthDisplaySurface.hpp"
#include "Mac/Depth/Views/KelmoraDepthMetalPreview.hpp"
#include "Mac/Foundation/Views/ShootingBitmapImage.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Viewer/ShootingFocusRing.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {

namespace {

// No bitmap counts as 0.
std::int64_t longEdge(const ImageBitmapRef& bitmap) {
  return bitmap ? std::max(bitmap->width(), bitmap->height()) : 0;
}

bool sameCrop(const std::optional<PhotoCropGeometry>& a, const std::optional<PhotoCropGeometry>& b) {
  return a == b;
}

}  // namespace

// The focus ring above the depth preview: a transparent child that clicks pass through.
class ShootingImageCanvasFocusOverlay final : public QWidget {
 public:
  explicit ShootingImageCanvasFocusOverlay(ShootingImageCanvas* canvas) : QWidget(canvas), canvas_(canvas) {
    setObjectName("focusOverlay");
    // Clicks fall through to the canvas, whose `mousePressEvent` handles refocusing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The overlay is kept at the canvas's own rectangle, so canvas coordinates hold here without a
    // shift.
    canvas_->paintFocusRing(painter);
  }

 private:
  ShootingImageCanvas* canvas_;
};

// The canvas as the depth display surface sees it. Holds the canvas by pointer: the canvas owns it and
// the surface keeps it only weakly, so it never outlives the canvas in the surface's hands.
class ShootingImageCanvasDepthPort final : public KelmoraDepthCanvasPort {
 public:
  explicit ShootingImageCanvasDepthPort(ShootingImageCanvas* canvas) : canvas_(canvas) {}
  KelmoraDepthRect bounds() const override {
    return {0, 0, static_cast<double>(canvas_->width()), static_cast<double>(canvas_->height())};
  }
  bool displaysCrop() const override { return canvas_->displayedCrop().has_value(); }
  std::shared_ptr<KelmoraDepthPreviewPort> makeDepthPreview(
      const KelmoraDepthRect& frame, std::shared_ptr<const KelmoraDepthDevice> device) override {
    return std::make_shared<KelmoraDepthMetalPreview>(frame, std::move(device));
  }
  // True only for a preview of the Metal kind that was hosted last and is still a child of this
  // canvas; another canvas may have taken it since.
  bool hostsDepthPreview(const KelmoraDepthPreviewPort& preview) const override {
    const auto* view = dynamic_cast<const KelmoraDepthMetalPreview*>(&preview);
    return view && view == canvas_->depthPreview_ && view->parentWidget() == canvas_;
  }
  // A preview of another kind casts to null, which the canvas ignores. The canvas gets a plain
  // pointer and no share in the ownership.
  void hostDepthPreview(const std::shared_ptr<KelmoraDepthPreviewPort>& preview) override {
    canvas_->hostDepthPreview(dynamic_cast<KelmoraDepthMetalPreview*>(preview.get()));
  }
  // Sets the flag without repainting; `syncDepthCover` is the call that asks for a repaint.
  void setShowsMetal(bool shows) override { canvas_->showsMetal_ = shows; }
  void syncDepthCover() override { canvas_->update(); }
  void updateDisplaySize() override { canvas_->updateDisplaySize(); }

 private:
  ShootingImageCanvas* canvas_;
};

ShootingImageCanvas::ShootingImageCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("shootingImageCanvas");
  // Qt no longer clears the background, so `paintEvent` has to fill the whole widget each time.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  // Made before any preview can be hosted, because hosting stacks the preview under it.
  focusOverlay_ = new ShootingImageCanvasFocusOverlay(this);
  focusOverlay_->setGeometry(rect());
  depthPort_ = std::make_shared<ShootingImageCanvasDepthPort>(this);
}

ShootingImageCanvas::~ShootingImageCanvas() {
  if (layerContentsLease_) layerContentsLease_->end();
  // The depth preview belongs to its display surface, which outlives viewers: it leaves with the
  // canvas instead of being deleted as the canvas's child.
  if (depthPreview_ && depthPreview_->parentWidget() == this) {
    depthPreview_->placement = nullptr;
    depthPreview_->hide();
    // `QWidget`'s destructor deletes the remaining children after this body, so the preview has to
    // be detached here.
    depthPreview_->setParent(nullptr);
  }
}

// Null is ignored and does not remove the current preview.
void ShootingImageCanvas::hostDepthPreview(KelmoraDepthMetalPreview* preview) {
  if (!preview) return;
  // The previous preview is detached only while it is still a child here; if another canvas has
  // adopted it, its placement is no longer this one's to clear.
  if (depthPreview_ && depthPreview_ != preview && depthPreview_->parentWidget() == this) {
    depthPreview_->placement = nullptr;
    depthPreview_->setParent(nullptr);
  }
  depthPreview_ = preview;
  // `setParent` hides a widget, so the state is read before and restored after.
  const bool hidden = preview->isHidden();
  preview->setParent(this);
  preview->setGeometry(rect());
  // A newly adopted child lands on top, which would cover the focus ring.
  preview->stackUnder(focusOverlay_);
  preview->setVisible(!hidden);
  QPointer<ShootingImageCanvas> self(this);
  // The preview calls this later to ask where the picture lies, so it reads live values. It
  // returns a default placement when the canvas is gone or has no scroll view.
  preview->placement = [self]() -> KelmoraDepthPreviewPlacement {
    KelmoraDepthPreviewPlacement p;
    if (!self || !self->scrollView_) return p;
    const double m = self->scrollView_->magnification();
    const ShootingViewerPoint origin = self->scrollView_->clipOrigin();
    const KelmoraDepthSize viewport{static_cast<double>(self->width()), static_cast<double>(self->height())};
    p.scroll = KelmoraDepthScrollGeometry{true, viewport, viewport, m};
    p.document = {self->displaySize_.width, self->displaySize_.height};
    // The document's rectangle in viewport coordinates: origin (100, 50), magnification 2 and a
    // 3000 × 2000 picture give x -200, y -100, width 6000, height 4000.
    p.documentRect = {-origin.x * m, -origin.y * m, self->displaySize_.width * m,
                      self->displaySize_.height * m};
    p.backingScale = self->devicePixelRatioF();
    return p;
  };
}

// The preview takes over only when every condition holds. Until it has presented something the
// canvas goes on painting, so switching does not show an empty view.
bool ShootingImageCanvas::drawsOwnPicture() const {
  return !(showsMetal_ && depthPreview_ && depthPreview_->parentWidget() == this &&
           depthPreview_->isVisible() && depthPreview_->hasPresented());
}

void ShootingImageCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Overlay and preview are not in a layout, so their geometry has to be carried along by hand.
  focusOverlay_->setGeometry(rect());
  if (depthPreview_ && depthPreview_->parentWidget() == this) {
    depthPreview_->setGeometry(rect());
    depthPreview_->noteGeometry();
  }
}

// `displayedCrop_` is the crop asked for; during a hold the frozen copy is used for sizing and for
// the focus ring. The result refers to a member, so it changes when a hold begins or ends.
const std::optional<PhotoCropGeometry>& ShootingImageCanvas::shownCrop() const {
  return presentationHoldActive_ ? presentationHoldCrop_ : displayedCrop_;
}

void ShootingImageCanvas::beginHold() {
  // Only the first call copies the crop. Calls during a running hold must not replace the copy, or
  // the size would change under the raster being held.
  if (!presentationHoldActive_) presentationHoldCrop_ = shownCrop();
  presentationHoldActive_ = true;
}

// Does nothing unless the policy agrees, given the awaiting and hold flags.
void ShootingImageCanvas::endHold() {
  if (!ShootingViewerPresentationPolicy::shouldRecommitPresentation(awaitingPresentation_,
                                                                    presentationHoldActive_))
    return;
  const bool wasHeld = presentationHoldActive_;
  presentationHoldActive_ = false;
  presentationHoldCrop_.reset();
  // Comes after the reset, so that `shownCrop` is the requested crop again and the size is worked
  // out from it.
  if (wasHeld) updateDisplaySize();
  setAwaitingPresentation(false);
}

// The four fields describe one raster and must go together; a key left behind could file the next
// raster in the cache under the wrong name.
void ShootingImageCanvas::clearDetail() {
  zoomDetailImage_.reset();
  zoomDetailEdge_ = 0;
  zoomDetailCacheKey_.clear();
  zoomDetailSourceEditToken_.clear();
}

void ShootingImageCanvas::setImage(std::optional<ShootingDisplayImage> next) {
  const auto idOf = [](const std::optional<ShootingDisplayImage>& i) -> std::uint64_t {
    return i && i->bitmap ? i->bitmap->id() : 0;
  };
  // Images are compared by bitmap id, with 0 for none, so none after none also takes this path.
  // The wrapper is still replaced, since its other fields may differ, but the zoom detail stays.
  if (idOf(next) == idOf(image_)) {
    image_ = std::move(next);
    updateDisplaySize();
    scheduleDisplayUpgrade();
    return;
  }
  std::optional<ShootingDisplayImage> old = std::move(image_);
  image_ = std::move(next);
  ++zoomDetailToken_;
  pendingCropGeometryReschedule_ = false;
  // Under a crop the detail raster may be all there is to show, so it stays up until its successor
  // is ready. Without crop or hold the new image can be shown directly and the old detail is
  // dropped.
  if (zoomDetailImage_ && (displayedCrop_ || presentationHoldActive_)) {
    beginHold();
    setAwaitingPresentation(true);
  } else {
    clearDetail();
    if (awaitingPresentation_) setAwaitingPresentation(false);
  }
  updateDisplaySize();
  scheduleDisplayUpgrade();
  // Handed over only now, after `updateDisplaySize` has run `displayNow` for the new image.
  if (old) ShootingDisplayGeometry::releaseLater({std::move(*old)});
  // With no image there is nothing to wait for, so this also ends a hold begun above.
  if (!image_) releaseNativeLayerContents();
}

// An image whose baked crop matches the shown one is already cropped: pixels of 3000 × 2000 stay
// 3000 × 2000, as applying the crop again would cut twice. Otherwise a crop reduces the size, and
// without one the pixel size stands.
ShootingViewerSize ShootingImageCanvas::resolvedDisplaySize(ShootingViewerSize pixels) const {
  const auto& crop = shownCrop();
  if (image_ && image_->cropBakedRevision && crop && crop->cacheToken() == *image_->cropBakedRevision) {
    return {std::max(pixels.width, 1.0), std::max(pixels.height, 1.0)};
  }
  if (crop && pixels.width > 1 && pixels.height > 1) {
    const auto size = PhotoCropDisplaySize::displayPixelSize({pixels.width, pixels.height}, *crop);
    return {size.width, size.height};
  }
  return pixels;
}

void ShootingImageCanvas::updateDisplaySize() {
  const auto pixels = ShootingDisplayGeometry::sourcePixelSize(image_);
  const auto next = resolvedDisplaySize({pixels.width, pixels.height});
  // The scroll view hears only of changes above half a pixel: 3000 to 3000.4 is stored but not
  // announced, 3000 to 3001 is.
  const bool changed =
      std::abs(next.width - displaySize_.width) > 0.5 || std::abs(next.height - displaySize_.height) > 0.5;
  // Stored before the scroll view is told, so code reacting to the resize reads the new size.
  displaySize_ = next;
  if (changed && scrollView_) scrollView_->noteDocumentResized();
  displayNow();
  if (pendingCropGeometryReschedule_ && displayedCrop_ && displaySize_.width > 1 && displaySize_.height > 1) {
    // Cleared before the call, so a size update coming from within it does not schedule the
    // upgrade again.
    pendingCropGeometryReschedule_ = false;
    scheduleCropLayerUpgrade();
  }
}

// Picks what to show, best first. Under a crop that is the source with its contents rectangle,
// then the detail raster, then nothing, because the whole source would show the uncropped picture.
ImageBitmapRef ShootingImageCanvas::preferredLayerCGImage() const {
  const bool cropShown = shownCrop().has_value();
  const auto source = ShootingDisplayGeometry::sourceCGImage(image_);
  if (cropShown && fullNativeCropContentsRect_ && source) return source;
  if (zoomDetailImage_) return zoomDetailImage_;
  if (cropShown) return nullptr;
  // A source with a long edge of 6000 is used directly. At 3200 or less the screen proxy goes
  // first, and the source serves when there is no proxy.
  if (source && longEdge(source) > 3200) return source;
  if (auto proxy = ShootingDisplayGeometry::screenProxyCGImage(image_)) return proxy;
  return source;
}

bool ShootingImageCanvas::usesLayerContents() const {
  if (fullNativeCropContentsRect_ && ShootingDisplayGeometry::sourceCGImage(image_)) return true;
  // Under a hold or a crop only the detail raster counts, since source and proxy show the whole
  // picture.
  if (presentationHoldActive_ || shownCrop()) return zoomDetailImage_ != nullptr;
  return preferredLayerCGImage() != nullptr;
}

void ShootingImageCanvas::displayNow() {
  const ImageBitmapRef bitmap = preferredLayerCGImage();
  // The rectangle is in fractions of the bitmap, and 0, 0, 1, 1 means all of it.
  const ShootingViewerRect rect = fullNativeCropContentsRect_.value_or(ShootingViewerRect{0, 0, 1, 1});
  const bool same = bitmap && layerBitmap_ && bitmap->id() == layerBitmap_->id();
  if (!(same && rect == layerContentsRect_)) {
    if (bitmap) {
      // When only the rectangle moved, bitmap and lease stay; a lease is exchanged only along with
      // its bitmap.
      if (!same) {
        if (layerContentsLease_) layerContentsLease_->end();
        layerContentsLease_ = ShootingImageResourceManager::shared().acquireLease(
            *bitmap, ShootingImageResourceLeaseCategory::mainViewer, "layerContents:" + photoID);
        layerBitmap_ = bitmap;
      }
      layerContentsRect_ = rect;
    } else if (image_ && !shownCrop()) {
      // Neither source nor proxy: the layer keeps what it shows, the paint draws the image itself.
    } else if (layerBitmap_ && !presentationHoldActive_) {
      // Reached with no image, or with a crop that has no raster, while no hold is active. Keeping
      // the old bitmap would stretch a stale picture over the new size.
      layerBitmap_.reset();
      layerContentsRect_ = {0, 0, 1, 1};
      if (layerContentsLease_) layerContentsLease_->end();
      layerContentsLease_.reset();
    }
  }
  reportDisplayedLayerPixels(layerBitmap_);
  update();
}

void ShootingImageCanvas::reportDisplayedLayerPixels(const ImageBitmapRef& bitmap) {
  // Returns before recording anything, so the first report after a callback is installed is not
  // taken for a repeat.
  if (!onDisplayedLayerPixelsChange) return;
  std::tuple<std::string, int, int> triple{photoID, bitmap ? bitmap->width() : 0,
                                           bitmap ? bitmap->height() : 0};
  if (lastReportedDisplayedLayerPixels_ == triple) return;
  lastReportedDisplayedLayerPixels_ = triple;
  // Callback and values are copied, so the queued call needs nothing from the canvas and does not
  // run in the middle of a size update.
  DispatchQueue::main().async([callback = onDisplayedLayerPixelsChange, triple] {
    callback(std::get<0>(triple), std::get<1>(triple), std::get<2>(triple));
  });
}

void ShootingImageCanvas::applyDisplayedCrop(const std::optional<PhotoCropGeometry>& crop) {
  // Two absent crops are equal too, so clearing twice does nothing the second time.
  if (sameCrop(crop, displayedCrop_)) return;
  displayedCrop_ = crop;
  ++zoomDetailToken_;
  // Removing the crop needs no hold, because the uncropped image can be shown straight away.
  if (!crop) {
    fullNativeCropContentsRect_.reset();
    presentClearedCropImmediately();
    return;
  }
  if (zoomDetailImage_) {
    beginHold();
    setAwaitingPresentation(true);
  } else {
    clearDetail();
    updateDisplaySize();
  }
  scheduleCropLayerUpgrade();
}

// Changes state only: no new size, no repaint, no scheduled raster. The caller has to bring on the
// next update, and until then the previous picture stays.
void ShootingImageCanvas::replaceDisplayedCropWithoutPresentation(
    const std::optional<PhotoCropGeometry>& crop) {
  displayedCrop_ = crop;
  if (!crop) fullNativeCropContentsRect_.reset();
  presentationHoldActive_ = false;
  presentationHoldCrop_.reset();
}

// Hold and detail are dropped before the size is worked out, so the size comes from the uncropped
// image. `displayedCrop_` has to be cleared by the caller beforehand.
void ShootingImageCanvas::presentClearedCropImmediately() {
  presentationHoldActive_ = false;
  presentationHoldCrop_.reset();
  clearDetail();
  fullNativeCropContentsRect_.reset();
  updateDisplaySize();
  // If a zoom detail is still wanted the awaiting flag is left as it is; otherwise nothing is
  // pending and it is lowered.
  if (wantsZoomDetail_) {
    scheduleZoomDetailUpgrade();
  } else {
    setAwaitingPresentation(false);
  }
  displayNow();
}

void ShootingImageCanvas::resetZoomDetailForSelectionChange() {
  // Pending work for the previous photo is cancelled first, so it cannot ask for detail again
  // after the reset.
  detailSettleWork_.cancel();
  detailSettleWork_ = {};
  ++zoomDetailToken_;
  wantsZoomDetail_ = false;
  fullNativeCropContentsRect_.reset();
  presentationHoldActive_ = false;
  presentationHoldCrop_.reset();
  // The raster goes into the cache before it is cleared. The requested crop is left untouched.
  clearRetainedZoomDetail(true);
  setAwaitingPresentation(false);
  displayNow();
}

// Only a raster with both a cache key and an edit token is stored; one lacking either could not be
// matched again and is just dropped.
void ShootingImageCanvas::clearRetainedZoomDetail(bool storeInCache) {
  if (storeInCache && zoomDetailImage_ && !zoomDetailCacheKey_.empty() &&
      !zoomDetailSourceEditToken_.empty()) {
    ShootingZoomDetailCache::store(zoomDetailImage_, zoomDetailCacheKey_, zoomDetailSourceEditToken_);
  }
  clearDetail();
}

// The raster belongs to the previous edit, so it is held on screen but not cached. A crop raster
// is requested ahead of a plain zoom detail, and without either nothing is scheduled.
void ShootingImageCanvas::invalidateZoomDetailForEditRevision() {
  ++zoomDetailToken_;
  if (zoomDetailImage_) {
    beginHold();
    setAwaitingPresentation(true);
  } else {
    clearDetail();
    displayNow();
  }
  if (displayedCrop_) {
    scheduleCropLayerUpgrade();
  } else if (wantsZoomDetail_) {
    scheduleZoomDetailUpgrade();
  }
}

// Schedules nothing itself: the wait lasts until another call ends it. Without a detail raster
// only the flag is raised.
void ShootingImageCanvas::holdPresentationWaitingForMatchingImage() {
  ++zoomDetailToken_;
  if (zoomDetailImage_) beginHold();
  setAwaitingPresentation(true);
  displayNow();
}

// Goes further than `displayNow`: it drops the bitmap even during a hold and also frees the copies
// kept for painting.
void ShootingImageCanvas::releaseNativeLayerContents() {
  presentationHoldActive_ = false;
  presentationHoldCrop_.reset();
  clearDetail();
  layerBitmap_.reset();
  layerContentsRect_ = {0, 0, 1, 1};
  paintImage_ = {};
  paintReduced_ = {};
  // 0 stands for no bitmap, so `paintSource` converts again at the next paint.
  paintBitmapID_ = 0;
  if (layerContentsLease_) layerContentsLease_->end();
  layerContentsLease_.reset();
  update();
}

void ShootingImageCanvas::setAwaitingPresentation(bool awaiting) {
  awaitingPresentation_ = awaiting;
  // The flag changes at once, the callback follows on the main queue. If true is followed by false
  // before the queue runs, the first call sees that its value is outdated and only false is
  // reported.
  if (awaiting == reportedAwaitingPresentation_) return;
  reportedAwaitingPresentation_ = awaiting;
  std::weak_ptr<int> alive = alive_;
  DispatchQueue::main().async([this, alive, awaiting, callback = onPresentationLoadingChange] {
    // `alive` has to be tested first, because `this` may be gone by now.
    if (alive.expired() || reportedAwaitingPresentation_ != awaiting) return;
    if (callback) callback(awaiting);
  });
}

// Returns a reference to one of two cached images, the full conversion or a reduced copy. It is
// valid until a call with another bitmap or reduction, or until the contents are released.
const QImage& ShootingImageCanvas::paintSource(const ImageBitmapRef& bitmap, double devicePerBitmapPixel,
                                               int& reduction) {
  if (paintBitmapID_ != bitmap->id()) {
    paintBitmapID_ = bitmap->id();
    paintImage_ = shootingBitmapImage(bitmap);
    paintReduced_ = {};
    paintReduction_ = 0;
  }
  // Bilinear sampling aliases past 2x minification: halve until the draw is at most 2x smaller.
  reduction = 0;
  double scale = devicePerBitmapPixel;
  // At 0.2 device pixels per bitmap pixel, the scale goes 0.2, 0.4, 0.8, so the reduction is 2 and
  // a 6000 pixel width becomes 1500. Exactly 0.5 is not reduced. The shifts stop the halving
  // before a side falls below one pixel.
  while (scale < 0.5 && (bitmap->width() >> (reduction + 1)) >= 1 &&
         (bitmap->height() >> (reduction + 1)) >= 1) {
    scale *= 2;
    ++reduction;
  }
  if (reduction == 0) return paintImage_;
  // Panning, and zooming within one step, reuse the copy: reduction 2 serves scales from 0.125 up
  // to just below 0.25. Only one copy is kept, and a new step is made from the full image, so
  // losses do not add up.
  if (paintReduction_ != reduction || paintReduced_.isNull()) {
    paintReduced_ = paintImage_.scaled(std::max(1, bitmap->width() >> reduction),
                                       std::max(1, bitmap->height() >> reduction), Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    paintReduction_ = reduction;
    ++minifiedCopiesMade_;
  }
  return paintReduced_;
}

void ShootingImageCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Fills everything first, so each early return below leaves plain background and no remains of
  // the last frame.
  painter.fillRect(rect(), QColor::fromRgbF(0.12f, 0.12f, 0.12f));
  if (!scrollView_ || displaySize_.width < 1 || displaySize_.height < 1 || !drawsOwnPicture()) return;
  ImageBitmapRef bitmap = layerBitmap_;
  ShootingViewerRect contents = layerContentsRect_;
  if (!bitmap) {
    // No layer bitmap: the image draws itself, unless a crop waits for its raster.
    if (shownCrop() || !image_ || !image_->bitmap) return;
    bitmap = image_->bitmap;
    contents = {0, 0, 1, 1};
  }
  const double m = scrollView_->magnification();
  const ShootingViewerPoint origin = scrollView_->clipOrigin();
  // The viewport in document points: 800 pixels at magnification 0.5 show 1600 points.
  const ShootingViewerSize visible{width() / m, height() / m};
  // The visible part of the document, in document points.
  const double left = std::max(origin.x, 0.0), top = std::max(origin.y, 0.0);
  // Cuts the view to the picture. With a 1000 point picture, origin -300 and 1600 points visible,
  // left is 0 and right is 1000; at magnification 0.5 the target then starts at 150 and is 500
  // wide.
  const double right = std::min(origin.x + visible.width, displaySize_.width);
  const double bottom = std::min(origin.y + visible.height, displaySize_.height);
  if (right <= left || bottom <= top) return;
  // Bitmap pixels per document point. A 1500 pixel raster on a 6000 point picture gives 0.25; half
  // of a 6000 pixel source on 3000 points gives 1.
  const double bitmapPerPointX = contents.width * bitmap->width() / displaySize_.width;
  const double bitmapPerPointY = contents.height * bitmap->height() / displaySize_.height;
  const double dpr = devicePixelRatioF();
  int reduction = 0;
  const QImage& source = paintSource(bitmap, m * dpr / bitmapPerPointX, reduction);
  // The rectangle is worked out in full bitmap pixels, so a copy with reduction 2 needs it
  // multiplied by 0.25.
  const double shrink = 1.0 / (1 << reduction);
  QRectF sourceRect((contents.x * bitmap->width() + left * bitmapPerPointX) * shrink,
                    (contents.y * bitmap->height() + top * bitmapPerPointY) * shrink,
                    (right - left) * bitmapPerPointX * shrink, (bottom - top) * bitmapPerPointY * shrink);
  QRectF target((left - origin.x) * m, (top - origin.y) * m, (right - left) * m, (bottom - top) * m);
  // For example magnification 0.5 on a display with ratio 2 and one bitmap pixel per point. The
  // tolerance absorbs rounding in the products.
  const bool oneToOne = std::abs(m * dpr / bitmapPerPointX - 1) < 1e-6 && reduction == 0;
  if (oneToOne) {
    // One bitmap pixel per device pixel: snap to whole device pixels so nothing is resampled.
    const double dx = std::round(target.x() * dpr) / dpr - target.x();
    const double dy = std::round(target.y() * dpr) / dpr - target.y();
    target.translate(dx, dy);
    sourceRect.moveTo(std::round(sourceRect.x()), std::round(sourceRect.y()));
  }
  // Smoothing at one to one would only blur, so it is turned off there.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !oneToOne);
  painter.drawImage(target, source, sourceRect);
}

// Gives widget coordinates. A point at the middle of a 3000 × 2000 picture, with origin (1000,
// 500) and magnification 0.5, lands at (250, 250). It uses the shown crop, so during a hold the
// ring stays with the crop in use for sizing.
std::optional<QPointF> ShootingImageCanvas::focusRingCentre() const {
  if (!scrollView_ || displaySize_.width <= 1 || displaySize_.height <= 1) return std::nullopt;
  const auto pixels = ShootingDisplayGeometry::sourcePixelSize(image_);
  const auto point = ShootingFocusRing::drawPoint(
      focusNormalized, shownCrop(), {static_cast<double>(pixels.width), static_cast<double>(pixels.height)},
      displaySize_.width, displaySize_.height);
  if (!point) return std::nullopt;
  const double m = scrollView_->magnification();
  const ShootingViewerPoint origin = scrollView_->clipOrigin();
  return QPointF((point->x * displaySize_.width - origin.x) * m,
                 (point->y * displaySize_.height - origin.y) * m);
}

// Scaled by the magnification, or by 1 as long as there is no scroll view.
double ShootingImageCanvas::focusRingRadius() const {
  const double m = scrollView_ ? scrollView_->magnification() : 1;
  return ShootingFocusRing::radius(displaySize_.width, displaySize_.height) * m;
}

void ShootingImageCanvas::paintFocusRing(QPainter& painter) const {
  const auto centre = focusRingCentre();
  if (!centre) return;
  // The ring grows with the picture; its strokes stay legible at any magnification.
  const double r = focusRingRadius();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0, 0, 0, 115), 2.4));
  // The dark stroke covers r to r + 2.4 and the white one r - 0.8 to r + 0.8. White is drawn
  // second, which leaves a dark rim outside it that keeps the ring visible on bright pictures.
  painter.drawEllipse(*centre, r + 1.2, r + 1.2);
  painter.setPen(QPen(Qt::white, 1.6));
  painter.drawEllipse(*centre, r, r);
  painter.restore();
}

void ShootingImageCanvas::mousePressEvent(QMouseEvent* event) {
  // The base class ignores the press, so Qt offers it to the parent widget when refocusing is off.
  if (!acceptsDepthFocus || !onDepthFocus || !scrollView_) {
    QWidget::mousePressEvent(event);
    return;
  }
  const double m = scrollView_->magnification();
  const auto origin = scrollView_->clipOrigin();
  // Undoes the mapping of `focusRingCentre`: with origin 1000 and magnification 0.5, a click at
  // 250 is document point 1500.
  const double x = origin.x + event->position().x() / m, y = origin.y + event->position().y() / m;
  // Keeps the divisions below away from an empty picture.
  if (displaySize_.width <= 1 || displaySize_.height <= 1) return;
  // A cropped photo is refocused where the click falls on the uncropped image, the inverse of where
  // its focus ring is drawn.
  const auto crop = shownCrop() ? displayedCrop_ : std::nullopt;
  const auto pixels = ShootingDisplayGeometry::sourcePixelSize(image_);
  const auto point =
      ShootingFocusRing::focusAt({x / displaySize_.width, y / displaySize_.height}, crop,
                                 {static_cast<double>(pixels.width), static_cast<double>(pixels.height)},
                                 displaySize_.width, displaySize_.height);
  if (point) onDepthFocus(*point);
}

}  // namespace kelmora
