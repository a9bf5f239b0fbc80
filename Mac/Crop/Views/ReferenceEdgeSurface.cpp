#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

namespace {

const QColor kEdgeYellow(255, 204, 0);

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double lengthSquared = QPointF::dotProduct(ab, ab);
  if (lengthSquared < 0.001) return std::hypot(p.x() - a.x(), p.y() - a.y());
  const double t = std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0);
  const QPointF nearest = a + t * ab;
  return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

double distance(QPointF a, QPointF b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

void drawEndHandle(QPainter& painter, QPointF at) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(at, 6, 6);
  painter.setBrush(kEdgeYellow);
  painter.drawEllipse(at, 4, 4);
}

}  // namespace

ReferenceEdgeSurface::ReferenceEdgeSurface(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);  // the crop tool lets everything through
  setMouseTracking(true);
}

void ReferenceEdgeSurface::setTool(ReferenceEdgeTool tool) {
  tool_ = tool;
  setAttribute(Qt::WA_TransparentForMouseEvents, tool == ReferenceEdgeTool::crop);
  drag_.reset();
  update();
}

void ReferenceEdgeSurface::setModel(const CropEditorModel& model) {
  model_ = model;
  update();
}

void ReferenceEdgeSurface::setEdge(const std::optional<StandardizationReferenceEdge>& edge) {
  edge_ = edge;
  update();
}

void ReferenceEdgeSurface::setShowsLine(bool shows) {
  showsLine_ = shows;
  update();
}

CropScreenLayout ReferenceEdgeSurface::layout() const {
  return CropScreenLayout::fitted(model_, {0, 0, static_cast<double>(width()), static_cast<double>(height())},
                                  inset);
}

QPointF ReferenceEdgeSurface::layoutCentre() const {
  const auto frame = layout().aabbFrame;
  return {frame.x + frame.width / 2, frame.y + frame.height / 2};
}

PhotoCropPoint ReferenceEdgeSurface::unscaledCanvasPoint(PhotoCropPoint imageUnit) const {
  return model_.screenPoint({imageUnit.x * model_.imageSize.width, imageUnit.y * model_.imageSize.height},
                            layout());
}

QPointF ReferenceEdgeSurface::screenPoint(PhotoCropPoint imageUnit) const {
  const PhotoCropPoint q = unscaledCanvasPoint(imageUnit);
  const QPointF c = layoutCentre();
  return pan_ + c + zoom_ * (QPointF(q.x, q.y) - c);
}

namespace {
struct CanvasPosition {
  QPointF canvas;
  PhotoCropPoint image;
};

CanvasPosition canvasPosition(const CropEditorModel& model, const CropScreenLayout& layout, QPointF c,
                              QPointF pan, double zoom, QPointF viewPoint) {
  const QPointF k = c + (viewPoint - pan - c) / std::max(zoom, 0.0001);
  const auto frame = layout.cropFrame;
  const double fx = (k.x() - frame.x) / std::max(frame.width, 1.0);
  const double fy = (k.y() - frame.y) / std::max(frame.height, 1.0);
  const PhotoCropPoint aabb{model.crop.x + fx * model.crop.width, model.crop.y + fy * model.crop.height};
  const PhotoCropPoint pixel = model.orientedPixel(aabb);
  return {k, {pixel.x / model.imageSize.width, pixel.y / model.imageSize.height}};
}
}  // namespace

PhotoCropPoint ReferenceEdgeSurface::imagePosition(QPointF viewPoint) const {
  return canvasPosition(model_, layout(), layoutCentre(), pan_, zoom_, viewPoint).image;
}

std::optional<PhotoCropPoint> ReferenceEdgeSurface::imagePoint(QPointF viewPoint) const {
  const auto [k, image] = canvasPosition(model_, layout(), layoutCentre(), pan_, zoom_, viewPoint);
  const auto frame = layout().cropFrame;
  if (k.x() < frame.x || k.y() < frame.y || k.x() > frame.x + frame.width || k.y() > frame.y + frame.height)
    return std::nullopt;
  const double x = image.x, y = image.y;
  if (!(x >= -0.001 && x <= 1.001 && y >= -0.001 && y <= 1.001)) return std::nullopt;
  return PhotoCropPoint{std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

double ReferenceEdgeSurface::displayedScale() const {
  const double side = model_.quarterTurns % 2 == 1 ? model_.imageSize.height : model_.imageSize.width;
  return zoom_ * layout().aabbFrame.width / std::max(side, 1.0);
}

void ReferenceEdgeSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double fit = displayedScale() / std::max(zoom_, 0.0001);
  if (std::fabs(fit - reportedFit_) <= 0.02) return;
  reportedFit_ = fit;
  DispatchQueue::main().async([surface = QPointer<ReferenceEdgeSurface>(this), fit] {
    if (surface && surface->onFittedScale) surface->onFittedScale(fit);
  });
}

void ReferenceEdgeSurface::placeOrChange(const StandardizationReferenceEdge& candidate) {
  const auto stored = candidate.stored();
  if (!stored) return;
  edge_ = stored;
  if (onEdge) onEdge(edge_);
}

void ReferenceEdgeSurface::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  drag_ = Drag{DragKind::pan, p, pan_, edge_};
  if (tool_ != ReferenceEdgeTool::manual) return;
  if (!edge_) {
    drag_.reset();
    const PhotoCropPoint at = imagePosition(p);
    if (!anchor_) {
      anchor_ = at;
      if (onAnchor) onAnchor(anchor_);
    } else if (const auto placed =
                   StandardizationReferenceEdge{anchor_->x, anchor_->y, at.x, at.y}.stored()) {
      // A second click too close to the first keeps the anchor, so a double click draws nothing.
      edge_ = placed;
      anchor_.reset();
      if (onAnchor) onAnchor(std::nullopt);
      if (onEdge) onEdge(edge_);
    }
    update();
    return;
  }
  if (!showsLine_) return;
  const QPointF a = screenPoint({edge_->startX, edge_->startY});
  const QPointF b = screenPoint({edge_->endX, edge_->endY});
  if (distance(p, a) <= handleHit)
    drag_->kind = DragKind::start;
  else if (distance(p, b) <= handleHit)
    drag_->kind = DragKind::end;
  else if (distanceToSegment(p, a, b) <= lineHit)
    drag_->kind = DragKind::line;
}

void ReferenceEdgeSurface::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF p = event->position();
  switch (drag_->kind) {
    case DragKind::pan:
      pan_ = p + drag_->panAtStart - drag_->start;
      reportView();
      break;
    case DragKind::start:
    case DragKind::end: {
      if (!edge_) break;
      const PhotoCropPoint at = imagePosition(p);
      auto moved = *edge_;
      (drag_->kind == DragKind::start ? moved.startX : moved.endX) = at.x;
      (drag_->kind == DragKind::start ? moved.startY : moved.endY) = at.y;
      placeOrChange(moved);
      break;
    }
    case DragKind::line: {
      if (!drag_->edgeAtStart) break;
      const PhotoCropPoint at = imagePosition(p), from = imagePosition(drag_->start);
      const double dx = at.x - from.x, dy = at.y - from.y;
      const auto& e = *drag_->edgeAtStart;
      placeOrChange({e.startX + dx, e.startY + dy, e.endX + dx, e.endY + dy});
      break;
    }
  }
  update();
}

void ReferenceEdgeSurface::mouseReleaseEvent(QMouseEvent*) {
  drag_.reset();
}

void ReferenceEdgeSurface::zoomAbout(double newZoom, QPointF v) {
  newZoom = std::clamp(newZoom, minimumZoom, maximumZoom);
  const QPointF c = layoutCentre();
  pan_ = v - c - (v - pan_ - c) * newZoom / std::max(zoom_, 0.0001);
  zoom_ = newZoom;
  reportView();
  update();
}

void ReferenceEdgeSurface::wheelEvent(QWheelEvent* event) {
  if (tool_ == ReferenceEdgeTool::crop) return event->ignore();
  const bool precise = !event->pixelDelta().isNull();
  const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
  if (event->modifiers() & Qt::ControlModifier) {
    if (std::fabs(delta.y()) > 0.1) zoomAbout(zoom_ * (delta.y() > 0 ? 1.06 : 0.94), event->position());
    return;
  }
  const double k = precise ? 1 : 8;
  pan_ += QPointF(delta.x() * k, -delta.y() * k);
  reportView();
  update();
}

bool ReferenceEdgeSurface::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture && tool_ != ReferenceEdgeTool::crop) {
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      zoomAbout(zoom_ * (1 + gesture->value()), gesture->position());
      return true;
    }
  }
  return QWidget::event(event);
}

void ReferenceEdgeSurface::reportView() {
  const double s = displayedScale();
  if (std::fabs(zoom_ - publishedZoom_) <= 0.001 && std::fabs(pan_.x() - publishedPan_.x()) <= 0.4 &&
      std::fabs(pan_.y() - publishedPan_.y()) <= 0.4 && std::fabs(s - publishedScale_) <= 0.01)
    return;
  publishedZoom_ = zoom_;
  publishedPan_ = pan_;
  publishedScale_ = s;
  if (onView) onView(zoom_, pan_, s);
}

void ReferenceEdgeSurface::paintEvent(QPaintEvent*) {
  if (!showsLine_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool manual = tool_ == ReferenceEdgeTool::manual;
  if (manual && anchor_ && !edge_) drawEndHandle(painter, screenPoint(*anchor_));
  if (!edge_ || !manual) return;
  const QPointF a = screenPoint({edge_->startX, edge_->startY});
  const QPointF b = screenPoint({edge_->endX, edge_->endY});
  painter.setPen(QPen(QColor(0, 0, 0, 191), 4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(a, b);
  painter.setPen(QPen(kEdgeYellow, 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(a, b);
  drawEndHandle(painter, a);
  drawEndHandle(painter, b);
}

}  // namespace kelmora
