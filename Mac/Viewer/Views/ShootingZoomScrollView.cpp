/*
 * Scrolls and magnifies the canvas's document by keeping a clip origin in document points and a
 * magnification, from which the visible part follows. Wheel, pinch, drag, scroll bars and fits all
 * end in `constrained`, which clamps or centres the origin, after which the canvas is asked to
 * repaint. The scroll bars are a rounded copy of that state, guarded by `syncingBars_` so that
 * writing them does not feed back. Size changes keep the origin legal at once but leave the refit
 * to a single queued call, while `fitting_` holds back viewport callbacks until a fit is complete.
 */
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {

namespace {

// The steps are not inverses: one in and one out gives 1.06 x 0.94 = 0.9964 of the start.
constexpr double zoomInStep = 1.06, zoomOutStep = 0.94;

const Logger& viewLog() {
  static const Logger log("app.kelmora.mac", "Shooting");
  return log;
}

// Whole points, cut as the line has always shown them.
std::string cutSize(double width, double height) {
  return fmt::format("{}x{}", static_cast<long>(width), static_cast<long>(height));
}

double clampMagnification(double m) {
  return std::clamp(m, ShootingZoomScrollView::minimumMagnification,
                    ShootingZoomScrollView::maximumMagnification);
}

}  // namespace

ShootingZoomScrollView::ShootingZoomScrollView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("shootingZoomScrollView");
  setFrameShape(QFrame::NoFrame);
  canvas_ = new ShootingImageCanvas;
  // The scroll area takes ownership of the canvas here, so `canvas_` is a plain pointer that lives
  // as long as the view keeps this viewport.
  setViewport(canvas_);
  canvas_->attachScrollView(this);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->grabGesture(Qt::PinchGesture);
}

ShootingZoomScrollView::~ShootingZoomScrollView() = default;

ShootingViewerSize ShootingZoomScrollView::visibleViewportSize() const {
  return {double(viewport()->width()), double(viewport()->height())};
}

ShootingViewerSize ShootingZoomScrollView::documentSize() const {
  return canvas_->displaySize();
}

double ShootingZoomScrollView::backingScale() const {
  const double ratio = devicePixelRatioF();
  // A ratio that is not positive falls back to 2, so callers can divide by the result.
  return ratio > 0 ? ratio : 2;
}

ShootingViewerRect ShootingZoomScrollView::clipBounds() const {
  const auto v = visibleViewportSize();
  return {origin_.x, origin_.y, v.width / magnification_, v.height / magnification_};
}

// Works on each axis alone. With a 1000 wide document in a 500 wide viewport, magnification 1
// shows 500 points and x is held in 0...500; magnification 0.25 shows 2000 points, so x becomes
// (1000 - 2000) / 2 = -500 and the document is centred. The division needs a magnification above
// zero, which the clamp of every write keeps.
ShootingViewerPoint ShootingZoomScrollView::constrained(ShootingViewerPoint o) const {
  const auto d = documentSize();
  const auto v = visibleViewportSize();
  const double w = v.width / magnification_, h = v.height / magnification_;
  o.x = w >= d.width ? (d.width - w) * 0.5 : std::clamp(o.x, 0.0, d.width - w);
  o.y = h >= d.height ? (d.height - h) * 0.5 : std::clamp(o.y, 0.0, d.height - h);
  return o;
}

void ShootingZoomScrollView::setOrigin(ShootingViewerPoint origin) {
  // The origin has to be legal before the bars are written, since their values are computed from
  // it.
  origin_ = constrained(origin);
  syncScrollBars();
  viewport()->update();
}

void ShootingZoomScrollView::syncScrollBars() {
  const auto d = documentSize();
  const auto v = visibleViewportSize();
  // Setting a range or value can call scrollContentsBy at once. Without the flag the rounded bar
  // value would replace the exact origin: 100.3 at magnification 2 is bar value 201, which would
  // read back as 100.5.
  syncingBars_ = true;
  const auto sync = [&](QScrollBar* bar, double document, double visible, double origin) {
    const double content = document * magnification_;
    // Rounded up, so a part of a point at the far edge can still be reached by the bar.
    const int range = std::max(0, static_cast<int>(std::ceil(content - visible)));
    bar->setRange(0, range);
    bar->setPageStep(static_cast<int>(visible));
    bar->setSingleStep(20);
    bar->setValue(std::clamp(static_cast<int>(std::lround(origin * magnification_)), 0, range));
  };
  sync(horizontalScrollBar(), d.width, v.width, origin_.x);
  sync(verticalScrollBar(), d.height, v.height, origin_.y);
  syncingBars_ = false;
}

// The deltas are ignored: the bars' absolute values are converted back to document points. An axis
// whose bar has no range keeps its present origin, which is the centred one.
void ShootingZoomScrollView::scrollContentsBy(int, int) {
  if (syncingBars_) return;
  ShootingViewerPoint next = origin_;
  if (horizontalScrollBar()->maximum() > 0) next.x = horizontalScrollBar()->value() / magnification_;
  if (verticalScrollBar()->maximum() > 0) next.y = verticalScrollBar()->value() / magnification_;
  origin_ = constrained(next);
  viewport()->update();
  if (!fitting_ && onPresentationViewportChanged) onPresentationViewportChanged();
}

// With origin 0, magnification 1 and point 100, the point is 100 from the viewport's edge; going
// to 2 puts the origin at 100 - 100 / 2 = 50, and (100 - 50) x 2 is 100 again. Near an edge, or
// when the document is smaller than the view, `constrained` wins and the point may move.
// `zoomMode` is left to the caller.
void ShootingZoomScrollView::setMagnification(double magnification, ShootingViewerPoint point) {
  const double next = clampMagnification(magnification);
  // The point keeps its place on screen.
  const double sx = (point.x - origin_.x) * magnification_, sy = (point.y - origin_.y) * magnification_;
  magnification_ = next;
  setOrigin({point.x - sx / next, point.y - sy / next});
}

ShootingViewerPoint ShootingZoomScrollView::documentCenter() const {
  const auto d = documentSize();
  return {d.width / 2, d.height / 2};
}

// Does nothing until the document and the viewport are both more than one point in each direction,
// which leaves the last fitted sizes alone so a later fitIfNeeded still sees a difference. The
// mode is not touched: callers make sure it is `fit`.
void ShootingZoomScrollView::fitImage() {
  const auto d = documentSize();
  const auto v = visibleViewportSize();
  if (!(d.width > 1 && d.height > 1 && v.width > 1 && v.height > 1)) return;
  const auto fit = ShootingDisplayGeometry::aspectFit({d.width, d.height}, {v.width, v.height});
  const double target = clampMagnification(fit.scale);
  lastViewport_ = v;
  lastDocument_ = d;
  // Silences the viewport callbacks of the steps below, and keeps a nested fit from starting; the
  // one call at the end reports the finished state.
  fitting_ = true;
  if (std::abs(target - magnification_) > 0.0001) setMagnification(target, documentCenter());
  centerDocument();
  fitting_ = false;
  canvas_->setWantsZoomDetail(false);
  logGeometry(target);
  reportScale();
  reportNativeZoomDemand(false);
  if (onPresentationViewportChanged) onPresentationViewportChanged();
}

// Compares with the sizes of the last fit, and half a point of difference is tolerated so that
// rounding does not cause another fit.
void ShootingZoomScrollView::fitIfNeeded() {
  if (zoomMode != ZoomMode::fit || fitting_) return;
  const auto v = visibleViewportSize();
  const auto d = documentSize();
  if (std::abs(v.width - lastViewport_.width) > 0.5 || std::abs(v.height - lastViewport_.height) > 0.5 ||
      std::abs(d.width - lastDocument_.width) > 0.5 || std::abs(d.height - lastDocument_.height) > 0.5) {
    fitImage();
  }
}

// Several resizes before the queue runs share one fit. The fit is not done on the spot because it
// can show or hide scroll bars and so resize the viewport again. Mode and sizes are tested anew
// when the call runs, as the user may have zoomed by then.
void ShootingZoomScrollView::scheduleDeferredFit() {
  if (zoomMode != ZoomMode::fit || fitting_ || fitScheduled_) return;
  fitScheduled_ = true;
  std::weak_ptr<int> alive = alive_;
  DispatchQueue::main().async([this, alive] {
    // Tested before any member is touched, since the view can be gone when the queue gets here.
    if (alive.expired()) return;
    fitScheduled_ = false;
    fitIfNeeded();
  });
}

void ShootingZoomScrollView::noteDocumentResized() {
  setOrigin(origin_);
  scheduleDeferredFit();
}

void ShootingZoomScrollView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Keeps the origin legal and the bars right for the new size in manual mode too, where no fit
  // follows.
  setOrigin(origin_);
  scheduleDeferredFit();
}

// Moves only an axis on which the document fits, give or take half a point; an axis that is larger
// than the view keeps its scroll position.
void ShootingZoomScrollView::centerDocument() {
  if (magnification_ <= 0) return;
  const auto d = documentSize();
  const auto v = visibleViewportSize();
  ShootingViewerPoint next = origin_;
  const double w = v.width / magnification_, h = v.height / magnification_;
  if (w >= d.width - 0.5) next.x = (d.width - w) * 0.5;
  if (h >= d.height - 0.5) next.y = (d.height - h) * 0.5;
  setOrigin(next);
  if (!fitting_ && onPresentationViewportChanged) onPresentationViewportChanged();
}

// The anchor stores the centre of the visible part as a fraction of the document, so it survives a
// bitmap of another size. A clip from 300 to 500 in a 1000 wide document gives 0.4. Sizes of one
// or less divide by 1, which avoids a division by zero.
ShootingZoomScrollView::LogicalAnchor ShootingZoomScrollView::captureLogicalAnchor() const {
  const auto d = documentSize();
  const auto clip = clipBounds();
  return {{clip.midX() / (d.width <= 1 ? 1 : d.width), clip.midY() / (d.height <= 1 ? 1 : d.height)},
          magnification_};
}

// Turns the fraction back into an origin: 0.4 of a 2000 wide document is 800, and a 100 wide
// viewport at magnification 0.5 shows 200 points, so x is 700. The magnification is written
// directly, as the origin comes from the anchor and not from a point to hold still.
void ShootingZoomScrollView::restoreLogicalAnchor(const LogicalAnchor& anchor) {
  const auto d = documentSize();
  if (!(d.width > 1 && d.height > 1)) return;
  const double m = clampMagnification(anchor.magnification);
  if (std::abs(m - magnification_) > 0.0001) magnification_ = m;
  const auto v = visibleViewportSize();
  const double s = std::max(magnification_, 0.0001);
  setOrigin({anchor.centerFraction.x * d.width - v.width / s * 0.5,
             anchor.centerFraction.y * d.height - v.height / s * 0.5});
  if (!fitting_ && onPresentationViewportChanged) onPresentationViewportChanged();
}

void ShootingZoomScrollView::zoomAbout(double magnification, ShootingViewerPoint point) {
  zoomMode = ZoomMode::manual;
  setMagnification(magnification, point);
  // Read before the flag is raised: the first zoom of a series asks for the upgrade one way, and
  // later ones, when detail was already wanted, go through the settled schedule.
  const bool was = canvas_->wantsZoomDetail();
  canvas_->setWantsZoomDetailFlag(true);
  if (was) {
    canvas_->scheduleSettledDisplayUpgrade(magnification_, backingScale());
  } else {
    canvas_->scheduleDisplayUpgrade(magnification_, backingScale());
  }
  reportScale();
  reportNativeZoomDemand(true);
  if (onPresentationViewportChanged) onPresentationViewportChanged();
}

bool ShootingZoomScrollView::viewportEvent(QEvent* event) {
  // The canvas paints itself, and takes clicks while it accepts depth focus points.
  if (event->type() == QEvent::Paint) return false;
  if (event->type() == QEvent::MouseButtonPress && canvas_->acceptsDepthFocus) return false;
  if (event->type() == QEvent::Resize) {
    // Scroll bars coming or going resize the viewport alone: the mirrored region changes with it.
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    // The base call comes first and passes the event to resizeEvent, so the origin already suits
    // the new size when the callback reads it.
    if (!fitting_ && onPresentationViewportChanged) onPresentationViewportChanged();
    return handled;
  }
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      const QPointF at = gesture->position();
      // The gesture's value is a relative change: 0.1 means 1.1 times the present magnification.
      // The point is the pointer's viewport position turned into document points, which is the
      // space zoomAbout expects.
      zoomAbout(magnification_ * (1 + gesture->value()),
                {origin_.x + at.x() / magnification_, origin_.y + at.y() / magnification_});
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void ShootingZoomScrollView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  // Pixel deltas are preferred; otherwise eighths of a degree become degrees, so a wheel notch of
  // 120 is 15. The size only has to pass the 0.1 threshold, after which the sign alone picks the
  // step.
  const double dy = event->pixelDelta().isNull() ? event->angleDelta().y() / 8.0 : event->pixelDelta().y();
  // Accepted before the threshold test, so a tiny Ctrl+wheel movement is swallowed and does not
  // scroll.
  event->accept();
  if (std::abs(dy) <= 0.1) return;
  const QPointF at = event->position();
  zoomAbout(magnification_ * (dy > 0 ? zoomInStep : zoomOutStep),
            {origin_.x + at.x() / magnification_, origin_.y + at.y() / magnification_});
}

void ShootingZoomScrollView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!allowsDragPan) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  panStart_.reset();
  if (onDoubleClick) onDoubleClick();
}

void ShootingZoomScrollView::mousePressEvent(QMouseEvent* event) {
  if (!allowsDragPan) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  // A fitted image does not pan. The press stores both the pointer and the origin, and each move
  // is measured from that pair.
  if (zoomMode == ZoomMode::manual) {
    panStart_ = event->scenePosition();
    panOrigin_ = origin_;
  }
}

void ShootingZoomScrollView::mouseMoveEvent(QMouseEvent* event) {
  if (allowsDragPan && panStart_ && panOrigin_ && magnification_ > 0) {
    // Working from the press rather than the last move means clamping does not add up: after
    // pulling past an edge, the picture is back under the pointer when the pointer returns. A move
    // of 40 points right at magnification 2 takes the origin 20 document points left.
    const QPointF moved = event->scenePosition() - *panStart_;
    setOrigin({panOrigin_->x - moved.x() / magnification_, panOrigin_->y - moved.y() / magnification_});
    if (!fitting_ && onPresentationViewportChanged) onPresentationViewportChanged();
    return;
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

void ShootingZoomScrollView::mouseReleaseEvent(QMouseEvent* event) {
  panStart_.reset();
  panOrigin_.reset();
  if (!allowsDragPan) QAbstractScrollArea::mouseReleaseEvent(event);
}

void ShootingZoomScrollView::logGeometry(double fitScale) const {
  if (!viewLog().isEnabled(LogLevel::debug)) return;
  const auto d = documentSize();
  if (!(d.width > 1 && d.height > 1)) return;
  const auto v = visibleViewportSize();
  const auto source = ShootingDisplayGeometry::sourcePixelSize(canvas_->image());
  const auto fit = ShootingDisplayGeometry::aspectFit({d.width, d.height}, {v.width, v.height});
  // The canvas paints at the screen's ratio; that is the scale its pixels are laid out at.
  const double layerScale = canvas_->devicePixelRatioF();
  viewLog().debug(
      "MAC SHOOT GEOMETRY",
      {logPublic("bitmap", cutSize(d.width, d.height)),
       logPublic("sourcePx", cutSize(source.width, source.height)),
       logPublic("viewport", cutSize(v.width, v.height)),
       logPublic("fitScale", fmt::format("{:.4f}", fitScale)),
       logPublic("rendered", fmt::format("{}x{}", std::lround(fit.width), std::lround(fit.height))),
       logPublic("limitingAxis", fit.axis), logPublic("backingScale", fmt::format("{:.2f}", backingScale())),
       logPublic("layerScale", fmt::format("{:.2f}", layerScale))});
}

// Whole percents are compared, so changes too small to show are not reported: ratio 2 at
// magnification 0.25 is 50. Setting `reportedPercent` to -1 forces the next report. The callback
// is copied into the queued call, which therefore needs nothing from the view.
void ShootingZoomScrollView::reportScale() {
  if (!onDisplayedScale) return;
  const int percent = static_cast<int>(std::lround(backingScale() * magnification_ * 100));
  if (percent == reportedPercent) return;
  reportedPercent = percent;
  DispatchQueue::main().async([callback = onDisplayedScale, percent] { callback(percent / 100.0); });
}

// A magnification of 0 tells the receiver that no detail is wanted. The numbers are those at the
// time of the call, and repeats are not filtered as reportScale does.
void ShootingZoomScrollView::reportNativeZoomDemand(bool wantsDetail) {
  if (!onNativeZoomDemand) return;
  const auto d = documentSize();
  DispatchQueue::main().async([callback = onNativeZoomDemand, m = wantsDetail ? magnification_ : 0.0,
                               b = backingScale(),
                               edge = std::max(d.width, d.height)] { callback(m, b, edge); });
}

}  // namespace kelmora
