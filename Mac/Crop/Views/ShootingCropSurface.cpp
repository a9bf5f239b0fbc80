/*
 * Paints a photo with its crop frame, grid and handles, and turns mouse, wheel and pinch input
 * into new crop models. Input goes through canvasPoint into unzoomed coordinates, the model
 * computes the next crop, and publish stores it, repaints and tells the host. Painting starts from
 * a reduced draw source built on the main thread; when that is too coarse, paintEvent asks for a
 * sharp render, which runs on a shared serial queue and returns to the main queue. A DetailKey
 * ties each render to the state it was made for, so an outdated one is neither kept nor shown.
 */
#include "Mac/Crop/Views/ShootingCropSurface.hpp"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Mac/Crop/ShootingCropGuideGridPreferences.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Crop/CropDetailDemand.hpp"
#include "Shared/Crop/ShootingCropGuideGrid.hpp"

namespace kelmora {

namespace {

// The QImage only refers to the bitmap's pixels and copies nothing, so whoever keeps the result
// must hold the bitmap for as long. That is why interactiveBitmap_ is stored beside interactive_.
QImage wrap(const ImageBitmapRef& bitmap) {
  if (!bitmap) return {};
  return QImage(bitmap->pixels().data(), bitmap->width(), bitmap->height(),
                static_cast<qsizetype>(bitmap->stride()), QImage::Format_ARGB32_Premultiplied);
}

// QTransform takes its six values in this same order, giving x' = a·x + c·y + tx and y' = b·x +
// d·y + ty.
QTransform qtTransform(const CropAffineTransform& t) {
  return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
}

QRectF qtRect(const PhotoCropUnitRect& r) {
  return {r.x, r.y, r.width, r.height};
}

PhotoCropUnitRect cropRect(const QRectF& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

// The sharp render of the visible part of the photo at device resolution. Any thread.
QImage renderDetail(const ImageBitmapRef& detail, const CropAffineTransform& transform,
                    PhotoCropPixelSize imageSize, QSize bounds, double backing) {
  // Bounds are in points and the render in device pixels: 800 × 600 points at a backing of 2 give
  // 1600 × 1200.
  const int pw = static_cast<int>(std::lround(bounds.width() * backing));
  const int ph = static_cast<int>(std::lround(bounds.height() * backing));
  if (pw <= 0 || ph <= 0 || !detail) return {};
  // The visible rectangle in image pixels: the bounds through the inverse of the image transform.
  const CropAffineTransform inverse = transform.inverted();
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  // All four corners are needed because a straightened photo is rotated against the widget. The
  // visible area is then a tilted rectangle in image pixels, and two opposite corners would not
  // give its full extent.
  for (const PhotoCropPoint corner :
       {PhotoCropPoint{0, 0},
        {static_cast<double>(bounds.width()), 0},
        {0, static_cast<double>(bounds.height())},
        {static_cast<double>(bounds.width()), static_cast<double>(bounds.height())}}) {
    const PhotoCropPoint p = inverse.map(corner);
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  // The region comes in two forms: `units` is where it lies in the image's coordinates, `pixels`
  // is the matching part of the detail bitmap, which may have another resolution.
  const auto region = CropDetailDemand::nativeRegion(
      {x0, y0, x1 - x0, y1 - y0}, imageSize,
      {static_cast<double>(detail->width()), static_cast<double>(detail->height())});
  // An empty image means there is nothing to show; scheduleDetail drops it and the interactive
  // source stays on screen.
  if (!region) return {};
  QImage out(pw, ph, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.scale(backing, backing);
  // Combined with the scale already set, so a point goes from image pixels to widget points first
  // and to device pixels second.
  painter.setTransform(qtTransform(transform), true);
  painter.drawImage(qtRect(region->units), wrap(detail), qtRect(region->pixels));
  painter.end();
  return out;
}

}  // namespace

// One queue for every surface: detail renders are rare, large and user-initiated.
const DispatchQueue& ShootingCropSurface::detailQueue() {
  static const DispatchQueue queue = DispatchQueue::serial("app.kelmora.mac.crop-detail");
  return queue;
}

ShootingCropSurface::ShootingCropSurface(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // A size of 1 × 1 stands for "no photo yet"; drawImageSize takes the size from the image itself
  // as long as the model holds it.
  model_ = CropEditorModel({1, 1}, std::nullopt);
}

ShootingCropSurface::~ShootingCropSurface() {
  // Cancelling stops a render still in its delay, and the flag makes one already queued return
  // before it paints. Both come before the wait below, which then lasts no longer than it must.
  detailWork_.cancel();
  detailAlive_->store(false);
  // A render in progress still paints: wait for it, so the last surface to go never leaves one running
  // into the application's exit.
  detailQueue().sync([] {});
}

// Properties.

void ShootingCropSurface::setImage(const std::optional<ShootingDisplayImage>& image) {
  const auto id = [](const std::optional<ShootingDisplayImage>& i) {
    return i && i->bitmap ? i->bitmap->id() : 0;
  };
  // The bitmap's id decides. A new wrapper around the same bitmap is stored, but the draw source
  // is kept, which saves making the proxy again.
  const bool changed = id(image) != id(image_) || !image_;
  image_ = image;
  if (changed) {
    rebuildInteractiveDrawSource();
    update();
  }
}

void ShootingCropSurface::setDetailImage(const ImageBitmapRef& detail) {
  if (detail == detailImage_) return;
  detailImage_ = detail;
  detailRender_.reset();
  update();
}

void ShootingCropSurface::setModel(const CropEditorModel& model) {
  if (model == model_) return;
  model_ = model;
  update();
}

void ShootingCropSurface::setAspect(const CropAspectLock& aspect) {
  if (aspect == aspect_) return;
  aspect_ = aspect;
  update();
}

void ShootingCropSurface::setViewerZoom(double zoom) {
  if (zoom == viewerZoom_) return;
  viewerZoom_ = zoom;
  update();
}

void ShootingCropSurface::setViewerPan(QPointF pan) {
  if (pan == viewerPan_) return;
  viewerPan_ = pan;
  update();
}

void ShootingCropSurface::setShowsChrome(bool shows) {
  if (shows == showsChrome_) return;
  showsChrome_ = shows;
  update();
}

void ShootingCropSurface::setGuideGrid(bool enabled, std::int64_t horizontal, std::int64_t vertical) {
  // Clamped before the comparison, so a request outside the range that ends at the current counts
  // causes no repaint.
  horizontal = ShootingCropGuideGrid::clampedLineCount(horizontal);
  vertical = ShootingCropGuideGrid::clampedLineCount(vertical);
  if (!ShootingCropGuideGridPreferences::visualInputsChanged(
          {guideGridEnabled_, guideGridHorizontal_, guideGridVertical_}, {enabled, horizontal, vertical}))
    return;
  guideGridEnabled_ = enabled;
  guideGridHorizontal_ = horizontal;
  guideGridVertical_ = vertical;
  update();
}

// Without a native window there is no real pixel ratio to ask for yet, so 2 is assumed.
double ShootingCropSurface::backingScale() const {
  const QWidget* top = window();
  return top && top->windowHandle() ? devicePixelRatioF() : 2.0;
}

// Geometry.

CropScreenLayout ShootingCropSurface::currentLayout() const {
  // While a handle is dragged the photo's frame stays as it was at the press and only the crop
  // moves inside it. Fitting anew on every move would rescale the photo under the pointer. With a
  // frame at x 100, 400 wide, a crop of x 0.25 and width 0.5 lies at x 200 and is 200 wide.
  if (drag_ && drag_->handle) {
    const PhotoCropUnitRect& aabb = drag_->layout.aabbFrame;
    const PhotoCropUnitRect& c = model_.crop;
    return {
        {aabb.x + c.x * aabb.width, aabb.y + c.y * aabb.height, c.width * aabb.width, c.height * aabb.height},
        aabb};
  }
  return CropScreenLayout::fitted(model_, cropRect(QRectF(rect())), inset);
}

QPointF ShootingCropSurface::canvasCentre() const {
  const PhotoCropUnitRect aabb = currentLayout().aabbFrame;
  return {aabb.midX(), aabb.midY()};
}

// The inverse of the zoom and pan set in paintEvent; the two must change together. With the centre
// at 200, zoom 2 and pan 30, the view position 330 gives 200 + (330 - 30 - 200) / 2 = 250. The
// lower bound on the zoom prevents a division by zero.
QPointF ShootingCropSurface::canvasPoint(QPointF v) const {
  const QPointF c = canvasCentre();
  return c + (v - viewerPan_ - c) / std::max(viewerZoom_, 0.0001);
}

// The edge handles are offered only while the aspect is free. Drawing and hit testing both use
// this list, so a handle that isn't shown can't be grabbed.
std::span<const CropHandle> ShootingCropSurface::handles() const {
  if (aspect_.isFree()) return allCropHandles;
  return cornerCropHandles;
}

PhotoCropPoint ShootingCropSurface::handlePoint(CropHandle handle, const PhotoCropUnitRect& f) {
  switch (handle) {
    case CropHandle::left:
      return {f.x, f.midY()};
    case CropHandle::right:
      return {f.maxX(), f.midY()};
    case CropHandle::top:
      return {f.midX(), f.y};
    case CropHandle::bottom:
      return {f.midX(), f.maxY()};
    case CropHandle::topLeft:
      return {f.x, f.y};
    case CropHandle::topRight:
      return {f.maxX(), f.y};
    case CropHandle::bottomLeft:
      return {f.x, f.maxY()};
    case CropHandle::bottomRight:
      return {f.maxX(), f.maxY()};
  }
  return {f.x, f.y};
}

// Expects a canvas point, not a view point. Where the hit squares of two handles overlap in a
// small frame, the earlier one in handles() wins.
std::optional<CropHandle> ShootingCropSurface::handleAt(QPointF p) const {
  const PhotoCropUnitRect frame = currentLayout().cropFrame;
  for (const CropHandle h : handles()) {
    const PhotoCropPoint at = handlePoint(h, frame);
    if (std::fabs(at.x - p.x()) <= handleHit / 2 && std::fabs(at.y - p.y()) <= handleHit / 2) return h;
  }
  return std::nullopt;
}

// The way every crop change made by input leaves the surface. The model is stored before the
// callback, so a host that answers by calling setModel with the same value ends there and starts
// no loop.
void ShootingCropSurface::publish(const CropEditorModel& model) {
  if (model == model_) return;
  model_ = model;
  update();
  if (onModel) onModel(model_);
}

// The interactive draw source.

void ShootingCropSurface::rebuildInteractiveDrawSource() {
  // Everything derived from the previous bitmap goes first, including the halved copy, so an early
  // return leaves no pixels of the old photo behind.
  interactiveBitmap_.reset();
  interactive_ = QImage();
  interactiveSize_ = {};
  reduced_ = QImage();
  reducedLevel_ = 0;
  if (!image_ || !image_->bitmap) return;
  const ShootingDisplaySize source = ShootingDisplayGeometry::sourcePixelSize(image_);
  const PhotoCropPixelSize fallback{source.width, source.height};
  ImageBitmapRef chosen;
  // A proxy that came with the image is used if it suits the screen edge; otherwise the full
  // bitmap is drawn. Only an image without a proxy gets one made here, and only if its size calls
  // for it.
  if (const ImageBitmapRef proxy = ShootingDisplayGeometry::screenProxyCGImage(image_)) {
    const auto choice = ShootingCropInteractiveDrawSource::resolve(
        PhotoCropPixelSize{static_cast<double>(proxy->width()), static_cast<double>(proxy->height())},
        fallback, screenMaxEdge);
    if (choice.usesProxy) chosen = proxy;
  } else if (ShootingCropInteractiveDrawSource::resolve(std::nullopt, fallback, screenMaxEdge).usesProxy) {
    ImageBitmapRef full = ShootingDisplayGeometry::sourceCGImage(image_);
    if (!full) full = image_->bitmap;
    // Shared through the process-wide cache, so the viewer and the next session find the same proxy.
    if (auto cached = ShootingScreenProxyCache::cached(*full, screenMaxEdge)) {
      chosen = *cached;
    } else {
      chosen = ShootingScreenProxyMaker::makeScreenProxyCGImage(full, screenMaxEdge);
      // The maker can hand back the full bitmap itself, which is not worth a cache entry, or
      // nothing, in which case the full bitmap is chosen below.
      if (chosen && chosen != full) ShootingScreenProxyCache::store(chosen, *full, screenMaxEdge);
    }
    image_->screenProxy = chosen;
  }
  if (!chosen) chosen = image_->bitmap;
  interactiveBitmap_ = chosen;
  interactive_ = wrap(chosen);
  interactiveSize_ = {chosen->width(), chosen->height()};
}

// Compares identity, not size: drawing the image's own bitmap counts as no proxy.
bool ShootingCropSurface::interactiveDrawUsesProxy() const {
  return interactiveBitmap_ && image_ && interactiveBitmap_ != image_->bitmap;
}

PhotoCropPixelSize ShootingCropSurface::drawImageSize() const {
  if (model_.imageSize.width > 1 && model_.imageSize.height > 1) return model_.imageSize;
  const ShootingDisplaySize source = ShootingDisplayGeometry::sourcePixelSize(image_);
  return {source.width, source.height};
}

// Drawing.

void ShootingCropSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(0.12, 0.12, 0.12));
  if (!image_ || !image_->bitmap || (width() <= 1 && height() <= 1)) return;
  const bool zoomedOrPanned = viewerZoom_ != 1 || viewerPan_ != QPointF();
  const CropScreenLayout layout = currentLayout();
  if (zoomedOrPanned) {
    const QPointF c(layout.aabbFrame.midX(), layout.aabbFrame.midY());
    // Together the three steps map a point p to c + pan + zoom · (p - c), so the zoom is about the
    // centre of the photo's frame and the pan is in unscaled view points.
    painter.translate(c + viewerPan_);
    painter.scale(viewerZoom_, viewerZoom_);
    painter.translate(-c);
  }
  const PhotoCropPixelSize size = drawImageSize();
  if (!(size.width > 1) || !(size.height > 1)) return;
  CropEditorModel sized = model_;
  // The image size is filled in on a copy only, since model_ must stay what the host gave or was
  // told.
  sized.imageSize = size;
  const CropAffineTransform transform = sized.imageTransform(layout);
  // A sharp render of this very state covers every visible pixel of the photo: the proxy under it
  // would be drawn for nothing.
  const std::optional<DetailKey> detailKey = zoomedOrPanned ? std::nullopt : wantedDetailKey(transform);
  const bool detailShown = detailKey && detailRender_ && detailRender_->key == *detailKey;
  if (!detailShown) drawImage(painter, transform);
  // Left out under viewer zoom or pan, because a detail render covers the widget at its plain fit
  // and would not line up. It runs even when the render is not ready, since this is also where one
  // is requested.
  if (!zoomedOrPanned) detailPass(painter, transform);
  noteShownPixels(detailShown && detailImage_ ? QSize(detailImage_->width(), detailImage_->height())
                                              : interactiveSize_);
  if (!showsChrome_) return;

  const QRectF frame = qtRect(layout.cropFrame);
  // The dimming is painted through the zoom, so the widget's corners are taken back into canvas
  // coordinates first; otherwise a viewer zoomed out would leave its borders undimmed.
  QRectF visible = rect();
  if (zoomedOrPanned) {
    const QPointF a = canvasPoint(rect().topLeft()), b = canvasPoint(rect().bottomRight());
    visible = QRectF(a, b).normalized();
  }
  // With the odd-even rule the crop frame, lying inside the outer rectangle, becomes a hole, so
  // only what will be cut off is darkened.
  QPainterPath dim;
  dim.setFillRule(Qt::OddEvenFill);
  dim.addRect(visible);
  dim.addRect(frame);
  painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.55));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));

  if (guideGridEnabled_ && frame.width() > 1 && frame.height() > 1) {
    // One-point bands on whole points, filled without antialiasing: the lines are axis-aligned, and an
    // antialiased stroke of them cost a good part of a frame on every drag event.
    std::vector<QRectF> bands;
    const double left = std::round(frame.left()), right = std::round(frame.right());
    const double top = std::round(frame.top()), bottom = std::round(frame.bottom());
    for (const double y : ShootingCropGuideGrid::horizontalLineYs(layout.cropFrame, guideGridHorizontal_))
      bands.emplace_back(left, std::floor(y), right - left, 1);
    for (const double x : ShootingCropGuideGrid::verticalLineXs(layout.cropFrame, guideGridVertical_))
      bands.emplace_back(std::floor(x), top, 1, bottom - top);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Both colours go over the same band, dark first, so a line shows on any photo: black ends at
    // 0.5 and white at 0.72 · 0.5 + 0.5 = 0.86.
    for (const QColor& colour : {QColor::fromRgbF(0, 0, 0, 0.28), QColor::fromRgbF(1, 1, 1, 0.5)}) {
      for (const QRectF& band : bands) painter.fillRect(band, colour);
    }
    painter.setRenderHint(QPainter::Antialiasing);
  }
  for (const CropHandle h : handles()) {
    const PhotoCropPoint at = handlePoint(h, layout.cropFrame);
    const QRectF square(at.x - handleSize / 2, at.y - handleSize / 2, handleSize, handleSize);
    painter.fillRect(square, Qt::white);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.7), 1));
    painter.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

void ShootingCropSurface::noteShownPixels(QSize size) {
  if (size == shownPixelSize_) return;
  // Stored before the call is posted, so further paints at the same size post nothing.
  shownPixelSize_ = size;
  // Later, not inside the paint: whoever listens may lay out and repaint other widgets.
  DispatchQueue::main().async([surface = QPointer<ShootingCropSurface>(this)] {
    if (surface && surface->onShownPixelsChange) surface->onShownPixelsChange();
  });
}

void ShootingCropSurface::drawImage(QPainter& painter, const CropAffineTransform& transform) {
  if (interactive_.isNull()) rebuildInteractiveDrawSource();
  if (interactive_.isNull()) return;
  const PhotoCropPixelSize size = drawImageSize();
  // Device pixels per pixel of the draw source. Point sampling below one turns fine detail (a
  // checker, fabric, a fence) into moiré, so the source is first averaged down by halves to at most
  // twice what is shown, as the viewer does, and the rest is filtered; both stay cheap enough to
  // redraw on every drag event (the halved source is kept until the level changes).
  const double shown = std::hypot(painter.transform().m11(), painter.transform().m12()) * backingScale() *
                       std::hypot(transform.a, transform.b) * size.width / interactive_.width();
  // Picks how often to halve. For a 4000 pixel source shown at 0.2 device pixels per pixel, 0.4
  // and 0.8 still pass and 1.6 does not, so the level is 2: a 1000 pixel copy for 800 pixels on
  // screen. Neither side is halved down to a single pixel.
  int level = 0;
  while (shown > 0 && shown * (1 << (level + 1)) <= 1 && (interactive_.width() >> (level + 1)) > 1 &&
         (interactive_.height() >> (level + 1)) > 1) {
    ++level;
  }
  if (level != reducedLevel_ || (level > 0 && reduced_.isNull())) {
    reducedLevel_ = level;
    reduced_ = level == 0 ? QImage()
                          : interactive_.scaled(interactive_.width() >> level, interactive_.height() >> level,
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  const QImage& source = level > 0 ? reduced_ : interactive_;
  painter.save();
  painter.setTransform(qtTransform(transform), true);
  // Filtering is on only when the source is shrunk; at full size or enlarged its pixels are drawn
  // as they are.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, shown < 1);
  // The target is the photo's size, not the source's, so a proxy or a halved copy lands exactly
  // where the full bitmap would.
  painter.drawImage(QRectF(0, 0, size.width, size.height), source);
  painter.restore();
}

// Returns nothing when the draw source is already fine enough for the screen, or while the widget
// is hidden or has no native window.
std::optional<ShootingCropSurface::DetailKey> ShootingCropSurface::wantedDetailKey(
    const CropAffineTransform& transform) const {
  const QWidget* top = window();
  if (!top || !top->windowHandle() || !isVisible()) return std::nullopt;
  const PhotoCropPixelSize imageSize = drawImageSize();
  const double screenScale = std::hypot(transform.a, transform.b);
  const double backing = backingScale();
  const double sourceWidth = interactiveSize_.width() > 1
                                 ? interactiveSize_.width()
                                 : ShootingDisplayGeometry::sourcePixelSize(image_).width;
  // Draw source pixels per image pixel: a 2000 pixel proxy of a 6000 pixel photo has a density of
  // a third.
  const double density = sourceWidth / imageSize.width;
  if (!CropDetailDemand::needsDetail(screenScale, backing, density)) return std::nullopt;
  return DetailKey{model_, QWidget::size(), backing, detailImage_ ? detailImage_->id() : 0};
}

void ShootingCropSurface::detailPass(QPainter& painter, const CropAffineTransform& transform) {
  const std::optional<DetailKey> wanted = wantedDetailKey(transform);
  if (!wanted) return;
  if (!detailImage_) {
    // Paints can follow each other quickly, so the flag keeps a single request under way. It is
    // cleared before the callback runs, which lets a later paint ask again if no detail came.
    if (!detailDemandPending_ && onDetailDemand_) {
      detailDemandPending_ = true;
      DispatchQueue::main().async([surface = QPointer<ShootingCropSurface>(this)] {
        if (!surface) return;
        surface->detailDemandPending_ = false;
        if (surface->onDetailDemand_) surface->onDetailDemand_();
      });
    }
    return;
  }
  const DetailKey& key = *wanted;
  if (detailRender_ && detailRender_->key == key) {
    painter.save();
    // The render is already laid out for the whole widget, so the painter's transform must not be
    // applied to it a second time.
    painter.resetTransform();
    painter.drawImage(QRectF(rect()), detailRender_->image);
    painter.restore();
    return;
  }
  // During a drag the model changes with almost every move and a render would be outdated before
  // it was done. The repaint on release comes back here and requests it.
  if (drag_) return;
  // Repaints for other reasons must not restart the delay of the request already made for this
  // state.
  if (detailRequestedKey_ == key) return;
  scheduleDetail(key, transform);
}

// Three steps: a wait on the main queue, the render on the detail queue, and the result back on
// the main queue. The captured detail reference keeps the pixels alive for the render, which reads
// them without a copy. The widget itself is touched only on the main queue, through a QPointer
// that is null once it has gone.
void ShootingCropSurface::scheduleDetail(const DetailKey& key, const CropAffineTransform& transform) {
  detailRequestedKey_ = key;
  detailWork_.cancel();
  // The delay runs on the main queue, so a newer request cancels the wait before any work starts.
  detailWork_ = DispatchWorkItem([surface = QPointer<ShootingCropSurface>(this), detail = detailImage_,
                                  transform, imageSize = drawImageSize(), key, alive = detailAlive_] {
    detailQueue().async([surface, detail, transform, imageSize, key, alive] {
      if (!alive->load()) return;
      QImage result = renderDetail(detail, transform, imageSize, key.bounds, key.backing);
      DispatchQueue::main().async([surface, key, result = std::move(result)] {
        if (!surface) return;
        ++surface->detailJobsFinished_;
        if (result.isNull()) return;
        // Cancelling can't stop a render that has already started, so a result for a state that is
        // no longer wanted is recognised here by its key and dropped.
        if (surface->detailRequestedKey_ != key) {
          ++surface->staleDetailsDropped_;
          return;
        }
        surface->detailRender_ = DetailRender{key, result};
        surface->update();
      });
    });
  });
  DispatchQueue::main().asyncAfter(detailDelay, detailWork_);
}

// Input.

void ShootingCropSurface::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPointF p = canvasPoint(event->position());
  const CropScreenLayout layout = CropScreenLayout::fitted(model_, cropRect(QRectF(rect())), inset);
  if (const auto handle = handleAt(p)) {
    // The model, crop and layout of the press are kept, and each move is computed from them rather
    // than from the last step. Rounding and clamping therefore don't add up, and moving back to
    // the start restores the crop.
    drag_ = Drag{handle, p, model_.crop, model_, layout};
  } else if (qtRect(layout.cropFrame).contains(p)) {
    // A drag without a handle moves the photo inside the frame. A press outside the frame starts
    // nothing and goes on to QWidget.
    drag_ = Drag{std::nullopt, p, model_.crop, model_, layout};
  } else {
    return QWidget::mousePressEvent(event);
  }
  event->accept();
}

void ShootingCropSurface::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_) return QWidget::mouseMoveEvent(event);
  const QPointF p = canvasPoint(event->position());
  const double w = drag_->layout.aabbFrame.width, h = drag_->layout.aabbFrame.height;
  PhotoCropPoint delta{p.x() - drag_->start.x(), p.y() - drag_->start.y()};
  // The drag becomes a fraction of the photo's frame, the unit the crop is stored in: 40 points
  // over a frame 400 wide are 0.1.
  if (w > 1) delta.x /= w;
  if (h > 1) delta.y /= h;
  if (drag_->handle) {
    publish(drag_->model.resized(drag_->baseline, *drag_->handle, delta, aspect_));
  } else {
    // The sign is reversed because the crop moves over the photo: for the photo to follow the
    // pointer to the right, the crop has to go left.
    const CropEditorModel next = drag_->model.panned({-delta.x, -delta.y});
    if (std::fabs(p.x() - drag_->start.x()) > 2 && onHorizontalPan) onHorizontalPan();
    publish(next);
  }
  event->accept();
}

void ShootingCropSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (!drag_) return QWidget::mouseReleaseEvent(event);
  drag_.reset();
  // Needed even if the model did not change: with the drag over, the layout is fitted to the new
  // crop again and the detail render may be requested.
  update();
  event->accept();
}

// Zooms the crop about a canvas point. The anchor becomes a fraction of the crop frame, clamped to
// it, and then a position in the photo: 50 points into a frame 200 wide is 0.25, which in a crop
// of x 0.2 and width 0.4 is 0.3. A factor that is zero, negative or not finite is ignored.
void ShootingCropSurface::applyZoom(double factor, QPointF anchor) {
  if (!std::isfinite(factor) || !(factor > 0)) return;
  const CropScreenLayout layout = CropScreenLayout::fitted(model_, cropRect(QRectF(rect())), inset);
  const PhotoCropUnitRect& f = layout.cropFrame;
  const double ax = f.width > 1 ? std::clamp((anchor.x() - f.x) / f.width, 0.0, 1.0) : 0.5;
  const double ay = f.height > 1 ? std::clamp((anchor.y() - f.y) / f.height, 0.0, 1.0) : 0.5;
  const PhotoCropUnitRect& c = model_.crop;
  publish(model_.zoomed(factor, {c.x + ax * c.width, c.y + ay * c.height}, aspect_));
}

void ShootingCropSurface::wheelEvent(QWheelEvent* event) {
  // A non-zero pixel delta comes from a touchpad or a precise wheel; angle deltas count notches (120 each).
  const bool precise = !event->pixelDelta().isNull();
  const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
  const bool command = event->modifiers().testFlag(Qt::ControlModifier);
  // Ctrl makes the wheel zoom even where it is set to pan.
  if (!trackpadPansImage_ || command) {
    const double dy = delta.y();
    // The exponential makes equal steps up and down cancel out. One notch gives exp(0.08), about
    // 1.083, the same as 20 pixels on a touchpad.
    if (std::fabs(dy) > 0.01)
      applyZoom(std::exp(dy * (precise ? 0.004 : 0.08)), canvasPoint(event->position()));
  } else {
    // A notch counts as 8 points of panning, while precise deltas are taken as they are.
    const double k = precise ? 1 : 8;
    const double dx = delta.x() * k, dy = delta.y() * k;
    if (std::hypot(dx, dy) > 0.01) {
      const PhotoCropUnitRect aabb =
          CropScreenLayout::fitted(model_, cropRect(QRectF(rect())), inset).aabbFrame;
      const double w = aabb.width > 1 ? aabb.width : 1, h = aabb.height > 1 ? aabb.height : 1;
      publish(model_.panned({-dx / w, dy / h}));
    }
  }
  event->accept();
}

bool ShootingCropSurface::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture reports a relative change, so 0.05 means a factor of 1.05.
      applyZoom(gesture->value() + 1, canvasPoint(gesture->position()));
      return true;
    }
  }
  return QWidget::event(event);
}

}  // namespace kelmora
