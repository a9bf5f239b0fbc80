/*
 * Paints the reference edge, the lasso outline and the brush strokes over the photo, and turns
 * mouse, wheel, gesture and key input into edits of them. Marks are kept in image units from 0 to
 * 1; `screenPoint` maps them through the crop model's transform, the zoom and the pan, and
 * `canvasPosition` goes back the same way. A press chooses a drag kind from the tool and what was
 * hit, moves carry it on, and the release ends it, mostly with a callback. The lasso and brush
 * boxes are shared with their owner, and drags write into them directly. The outline's path is
 * cached, so a changed draft needs `invalidateOutline`.
 */
#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"

#include <QKeyEvent>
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
const QColor kContourCyan(50, 173, 230);
const QColor kBrushTeal(48, 176, 199, 97);  // alpha 0.38

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double lengthSquared = QPointF::dotProduct(ab, ab);
  // Ends closer than about 0.03 points count as one point, which avoids dividing by a length near
  // zero.
  if (lengthSquared < 0.001) return std::hypot(p.x() - a.x(), p.y() - a.y());
  // The clamp keeps the nearest point between the ends. For a (0,0), b (10,0) and p (14,3), t is
  // 1.4 and becomes 1, so the distance is taken to b: 5, not 3.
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
  // Without tracking Qt sends moves only while a button is held, and `pointerMoved` needs the
  // others for the live segment and the brush circle.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);  // Delete keys remove the selected lasso anchor
}

void ReferenceEdgeSurface::setTool(ReferenceEdgeTool tool) {
  tool_ = tool;
  setAttribute(Qt::WA_TransparentForMouseEvents, tool == ReferenceEdgeTool::crop);
  // A drag begun with the old tool ends here: later moves and the release find none and return.
  drag_.reset();
  update();
}

void ReferenceEdgeSurface::setModel(const CropEditorModel& model) {
  model_ = model;
  update();
}

// Does not call `onEdge`, so an edge set from outside is not reported back as an edit.
void ReferenceEdgeSurface::setEdge(const std::optional<StandardizationReferenceEdge>& edge) {
  edge_ = edge;
  update();
}

void ReferenceEdgeSurface::setAnchor(const std::optional<PhotoCropPoint>& anchor) {
  anchor_ = anchor;
  update();
}

bool ReferenceEdgeSurface::hitsEdge(QPointF p) const {
  if (!edge_ || !showsLine_) return false;
  const QPointF a = screenPoint({edge_->startX, edge_->startY});
  const QPointF b = screenPoint({edge_->endX, edge_->endY});
  // The ends have their own reach, `handleHit`, and the line between them `lineHit`, both measured
  // on screen and so the same at any zoom.
  return distance(p, a) <= handleHit || distance(p, b) <= handleHit || distanceToSegment(p, a, b) <= lineHit;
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

// Takes units and gives the position before zoom and pan. The transform works on image pixels, so
// 0.5 across an image 4000 wide goes in as 2000.
PhotoCropPoint ReferenceEdgeSurface::unscaledCanvasPoint(PhotoCropPoint imageUnit) const {
  // Through the straighten rotation too, so that marks stay on the photo the crop surface shows once it
  // is straightened (without the angle both ways agree).
  return model_.imageTransform(layout()).map(imageUnit.x * model_.imageSize.width,
                                             imageUnit.y * model_.imageSize.height);
}

QPointF ReferenceEdgeSurface::screenPoint(PhotoCropPoint imageUnit) const {
  const PhotoCropPoint q = unscaledCanvasPoint(imageUnit);
  const QPointF c = layoutCentre();
  // Zooms about the layout's centre, then pans. With the centre at x 400, zoom 2 and pan 10, a
  // canvas x of 450 lands at 10 + 400 + 2 * 50 = 510.
  return pan_ + c + zoom_ * (QPointF(q.x, q.y) - c);
}

namespace {
struct CanvasPosition {
  QPointF canvas;
  PhotoCropPoint image;
};

// Undoes `screenPoint`: for the same centre, zoom and pan, a view x of 510 gives 400 + (510 - 10 -
// 400) / 2 = 450. The canvas position is returned too, because the crop frame is tested in canvas
// coordinates.
CanvasPosition canvasPosition(const CropEditorModel& model, const CropScreenLayout& layout, QPointF c,
                              QPointF pan, double zoom, QPointF viewPoint) {
  const QPointF k = c + (viewPoint - pan - c) / std::max(zoom, 0.0001);
  const PhotoCropPoint pixel = model.imageTransform(layout).inverted().map(k.x(), k.y());
  return {k, {pixel.x / model.imageSize.width, pixel.y / model.imageSize.height}};
}
}  // namespace

// Not limited to the photo or the crop frame: the result may lie below 0 or above 1. Drags of
// handles and anchors use it so that they follow the pointer past the border.
PhotoCropPoint ReferenceEdgeSurface::imagePosition(QPointF viewPoint) const {
  return canvasPosition(model_, layout(), layoutCentre(), pan_, zoom_, viewPoint).image;
}

// The strict counterpart of `imagePosition`: empty outside the crop frame or off the photo, else
// within 0 to 1.
std::optional<PhotoCropPoint> ReferenceEdgeSurface::imagePoint(QPointF viewPoint) const {
  const auto [k, image] = canvasPosition(model_, layout(), layoutCentre(), pan_, zoom_, viewPoint);
  const auto frame = layout().cropFrame;
  if (k.x() < frame.x || k.y() < frame.y || k.x() > frame.x + frame.width || k.y() > frame.y + frame.height)
    return std::nullopt;
  const double x = image.x, y = image.y;
  // Allows for rounding at the border: -0.0005 is taken and clamped to 0, -0.002 is refused.
  // Written as a negated test so that a NaN is refused as well.
  if (!(x >= -0.001 && x <= 1.001 && y >= -0.001 && y <= 1.001)) return std::nullopt;
  return PhotoCropPoint{std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

double ReferenceEdgeSurface::displayedScale() const {
  // An odd number of quarter turns puts the image's height across the screen. An image of 4000 by
  // 3000 turned once and shown 600 wide at zoom 1 has a scale of 600 / 3000 = 0.2.
  const double side = model_.quarterTurns % 2 == 1 ? model_.imageSize.height : model_.imageSize.width;
  return zoom_ * layout().aabbFrame.width / std::max(side, 1.0);
}

void ReferenceEdgeSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Dividing the zoom out leaves the scale of the fitted photo, which depends on the widget's size
  // and the model only.
  const double fit = displayedScale() / std::max(zoom_, 0.0001);
  if (std::fabs(fit - reportedFit_) <= 0.02) return;
  reportedFit_ = fit;
  // Delivered from the main queue later, so the callback does not run inside the resize; the
  // surface may be gone by then, hence the weak pointer.
  DispatchQueue::main().async([surface = QPointer<ReferenceEdgeSurface>(this), fit] {
    if (surface && surface->onFittedScale) surface->onFittedScale(fit);
  });
}

void ReferenceEdgeSurface::placeOrChange(const StandardizationReferenceEdge& candidate) {
  const auto stored = candidate.stored();
  // A candidate with no stored form leaves the edge as it was, and the drag goes on from there.
  if (!stored) return;
  edge_ = stored;
  if (onEdge) onEdge(edge_);
}

void ReferenceEdgeSurface::setDisplay(const ReferenceEdgeDisplay& display) {
  display_ = display;
  update();
}

void ReferenceEdgeSurface::setImageSize(PhotoCropPixelSize size) {
  // This size serves the brush radius only; positions are mapped with `model_.imageSize`.
  imageSize_ = size;
  update();
}

void ReferenceEdgeSurface::setLassoStore(std::shared_ptr<ReferenceLassoBox> box) {
  // A null box becomes an empty one, since the other methods use the box without testing it.
  lassoStore_ = box ? std::move(box) : std::make_shared<ReferenceLassoBox>();
  invalidateOutline();
}

void ReferenceEdgeSurface::setBrushStore(std::shared_ptr<ReferenceBrushBox> box) {
  brushStore_ = box ? std::move(box) : std::make_shared<ReferenceBrushBox>();
  update();
}

void ReferenceEdgeSurface::invalidateOutline() {
  confirmedPath_.reset();
  update();
}

void ReferenceEdgeSurface::setSelectedLassoAnchor(std::optional<int> index) {
  // Only changes what is painted and what Escape ends; a click on an anchor reports through
  // `onSelectLasso`.
  selectedLassoAnchor_ = index;
  update();
}

void ReferenceEdgeSurface::setLassoSession(std::shared_ptr<ReferenceLassoSession> session) {
  lassoSession_ = std::move(session);
  // A search result arrives on the main queue after the move that asked for it: repaint then.
  if (lassoSession_)
    lassoSession_->onPreview = [surface = QPointer<ReferenceEdgeSurface>(this)] {
      if (surface) surface->update();
    };
}

void ReferenceEdgeSurface::setBrushDiameter(double points) {
  brushDiameter_ = points;
  update();
}

void ReferenceEdgeSurface::setHeatmap(QImage heatmap) {
  heatmap_ = std::move(heatmap);
  update();
}

void ReferenceEdgeSurface::setObjectOverlay(QImage overlay) {
  objectOverlay_ = std::move(overlay);
  update();
}

void ReferenceEdgeSurface::apply(const ReferenceViewerCommand& command) {
  appliedCommand_ = command;
  // The layout's centre as it now shows on screen. Zooming about it leaves the pan unchanged.
  const QPointF middle = layoutCentre() + pan_;
  switch (command.kind) {
    case ReferenceViewerCommand::Kind::multiply:
      return zoomAbout(zoom_ * command.factor, middle);
    case ReferenceViewerCommand::Kind::hundred: {
      const double fit = displayedScale() / std::max(zoom_, 0.0001);
      // Makes one image pixel cover one point: a fitted scale of 0.2 asks for zoom 5, which
      // `zoomAbout` still limits to its range.
      return zoomAbout(1 / std::max(fit, 0.0001), middle);
    }
    // Goes back to the fitted view instead of leaving the view alone.
    case ReferenceViewerCommand::Kind::none:
      zoom_ = 1;
      pan_ = {};
      reportView();
      update();
      return;
  }
}

double ReferenceEdgeSurface::normalizedBrushRadius() const {
  const double shorter = std::max(std::min(imageSize_.width, imageSize_.height), 1.0);
  // The radius becomes a share of the photo's shorter side, so a stroke keeps its size on the
  // photo at any zoom. A diameter of 40 points at scale 0.5 on a shorter side of 2000 gives 20 /
  // 0.5 / 2000 = 0.02.
  return std::clamp(brushDiameter_ * 0.5 / std::max(displayedScale(), 0.001) / shorter, 0.0002, 0.75);
}

QTransform ReferenceEdgeSurface::unitToScreen() const {
  // An affine mapping is fixed by where it takes the origin and the two unit steps, so three
  // mapped points give the whole transform.
  const QPointF o = screenPoint({0, 0}), x = screenPoint({1, 0}) - o, y = screenPoint({0, 1}) - o;
  return {x.x(), x.y(), y.x(), y.y(), o.x(), o.y()};
}

std::optional<int> ReferenceEdgeSurface::anchorHit(QPointF p) const {
  const auto& draft = lassoStore_->draft;
  // Goes from the last anchor down, since later anchors are painted over earlier ones and the one
  // on top should be picked.
  for (int i = static_cast<int>(draft.anchors.size()) - 1; i >= 0; --i) {
    const auto index = static_cast<std::size_t>(i);
    // Anchors the system added are not the user's to pick, but the first one closes an open outline.
    const bool pickable = index >= draft.kinds.size() ||
                          draft.kinds[index] == StandardizationLassoAnchorKind::user ||
                          (i == 0 && draft.phase == StandardizationLassoPhase::drawing);
    if (pickable && distance(p, screenPoint(draft.anchors[index])) <= handleHit) return i;
  }
  return std::nullopt;
}

std::optional<int> ReferenceEdgeSurface::segmentHit(QPointF p) const {
  std::optional<int> best;
  double bestDistance = segmentHitDistance;
  const auto& segments = lassoStore_->draft.segments;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    for (std::size_t i = 1; i < segments[s].size(); ++i) {
      const double d = distanceToSegment(p, screenPoint(segments[s][i - 1]), screenPoint(segments[s][i]));
      // Starting from the reach, a smaller distance replaces the best so far; a segment exactly at
      // the reach is not hit, and of two equally near the first stays.
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(s);
      }
    }
  }
  return best;
}

// Segment i starts on anchor i, so moving anchor 2 moves the end of segment 1 and the start of
// segment 2. The points between stay where they are during the drag.
void ReferenceEdgeSurface::pinSegmentEnds(int index, PhotoCropPoint at) {
  auto& draft = lassoStore_->draft;
  auto& segments = draft.segments;
  const auto i = static_cast<std::size_t>(index);
  if (i > 0 && i - 1 < segments.size() && !segments[i - 1].empty())
    segments[i - 1].back() = at;
  else if (i == 0 && draft.phase == StandardizationLassoPhase::closed && !segments.empty() &&
           !segments.back().empty())
    segments.back().back() = at;  // the closing segment ends on anchor 0
  if (i < segments.size() && !segments[i].empty()) segments[i].front() = at;
}

void ReferenceEdgeSurface::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  press(event->position(), 1, event->modifiers());
}

void ReferenceEdgeSurface::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // Qt sends this event in place of the second press, so a double click reaches `press` as 1 and
  // then 2.
  press(event->position(), 2, event->modifiers());
}

void ReferenceEdgeSurface::press(QPointF p, int clickCount, Qt::KeyboardModifiers modifiers) {
  // Delete and Escape reach the surface only while it has the focus.
  setFocus(Qt::MouseFocusReason);
  clickCount_ = clickCount;
  // Starts as a pan, so a press that hits nothing moves the view. The pan and edge at the press
  // are kept as the base for the whole drag.
  drag_ = Drag{DragKind::pan, p, pan_, edge_};
  const auto& draft = lassoStore_->draft;
  switch (tool_) {
    case ReferenceEdgeTool::crop:
      return;
    case ReferenceEdgeTool::manual:
      break;
    case ReferenceEdgeTool::lasso: {
      if (!showsLine_) return;
      // Tested before the segments, which end on the anchors: an Alt click on an anchor picks it
      // and inserts nothing.
      if (const auto hit = anchorHit(p)) {
        if (onSelectLasso) onSelectLasso(hit);
        drag_->kind = DragKind::lassoAnchor;
        drag_->anchorIndex = *hit;
        return;
      }
      const bool closed = draft.phase == StandardizationLassoPhase::closed;
      if ((modifiers & Qt::AltModifier) || (clickCount > 1 && closed)) {
        if (const auto segment = segmentHit(p)) {
          if (const auto at = imagePoint(p); at && onInsertLasso) onInsertLasso(*segment, *at);
          // The insertion is complete at the press; without a drag the release does nothing more.
          drag_.reset();
          return;
        }
      }
      // While the outline is open a press may still become a click that places an anchor; on a
      // closed one it stays a pan.
      if (!closed) drag_->kind = DragKind::pending;
      return;
    }
    case ReferenceEdgeTool::brush:
      if (display_.editingContour) {
        if (!showsLine_) return;
        if (const auto hit = anchorHit(p)) {
          if (onSelectLasso) onSelectLasso(hit);
          drag_->kind = DragKind::lassoAnchor;
          drag_->anchorIndex = *hit;
        }
      } else if (const auto at = imagePoint(p)) {
        // The stroke starts with a point, so a click without movement leaves a dab. Its radius is
        // fixed here for the whole stroke.
        brushStore_->live = {*at};
        brushStore_->liveRadiusNormalized = normalizedBrushRadius();
        drag_->kind = DragKind::brush;
        update();
      }
      return;
  }
  if (!edge_) {
    // The edge is placed by two clicks, and holding the button between them must not pan.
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
  // The ends lie on the line, so they are tested first; where both are in reach, the start wins.
  if (distance(p, a) <= handleHit)
    drag_->kind = DragKind::start;
  else if (distance(p, b) <= handleHit)
    drag_->kind = DragKind::end;
  else if (distanceToSegment(p, a, b) <= lineHit)
    drag_->kind = DragKind::line;
}

void ReferenceEdgeSurface::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  // Without the left button this is hovering, which feeds the live segment and the brush circle,
  // not a drag.
  if (!(event->buttons() & Qt::LeftButton)) return pointerMoved(p);
  if (!drag_) return;
  switch (drag_->kind) {
    case DragKind::pending:
      // Movement within `clickSlop` leaves the press a click; beyond it the drag turns into a pan
      // for good.
      if (distance(p, drag_->start) <= clickSlop) return;
      drag_->kind = DragKind::pan;
      [[fallthrough]];
    case DragKind::pan:
      // Worked out from the press each time, not added up from move to move, so the photo stays
      // under the pointer.
      pan_ = p + drag_->panAtStart - drag_->start;
      reportView();
      break;
    case DragKind::lassoAnchor: {
      auto& anchors = lassoStore_->draft.anchors;
      // The box is shared and its draft may have been replaced during the drag, so the index is
      // tested on each move.
      if (drag_->anchorIndex < 0 || static_cast<std::size_t>(drag_->anchorIndex) >= anchors.size()) break;
      const PhotoCropPoint at = imagePosition(p);
      // Written straight into the shared draft to show the drag; the release reports the move
      // through `onMoveLasso`.
      anchors[static_cast<std::size_t>(drag_->anchorIndex)] = at;
      pinSegmentEnds(drag_->anchorIndex, at);
      confirmedPath_.reset();
      if (onDraftChanged) onDraftChanged();
      break;
    }
    case DragKind::brush: {
      auto& live = brushStore_->live;
      const auto at = imagePoint(p);
      // Points off the photo or closer than `brushSpacing` to the last one are left out. The
      // spacing is in image units, so it does not change with the zoom.
      if (!at || (!live.empty() && std::hypot(at->x - live.back().x, at->y - live.back().y) < brushSpacing))
        break;
      live.push_back(*at);
      break;
    }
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
      // Both positions are mapped with the present view, and their difference moves the edge as it
      // was at the press. Both ends get the same shift: from x 0.2 to 0.3 each moves by 0.1.
      const PhotoCropPoint at = imagePosition(p), from = imagePosition(drag_->start);
      const double dx = at.x - from.x, dy = at.y - from.y;
      const auto& e = *drag_->edgeAtStart;
      placeOrChange({e.startX + dx, e.startY + dy, e.endX + dx, e.endY + dy});
      break;
    }
  }
  update();
}

void ReferenceEdgeSurface::pointerMoved(QPointF p) {
  const auto& draft = lassoStore_->draft;
  if (tool_ == ReferenceEdgeTool::lasso && showsLine_ && draft.phase == StandardizationLassoPhase::drawing &&
      !draft.anchors.empty()) {
    // The trail guides the segment from the last anchor only: positions from before that anchor (the
    // segments already placed, an outline deleted since) would widen every later search to the whole
    // path drawn, past what a search may cover, and the segment would fall back to a straight line.
    if (trailAnchor_ != std::pair(draft.anchors.size(), draft.anchors.back())) {
      pointerTrail_ = {};
      trailAnchor_ = std::pair(draft.anchors.size(), draft.anchors.back());
    }
    const auto at = imagePoint(p);
    // The trail is told of an empty position too, when the pointer is off the photo; the cursor
    // then keeps its last place.
    pointerTrail_.move(at);
    if (!at) return;
    cursor_ = at;
    if (lassoSession_) {
      lassoSession_->closePoint = at;
      // Before the analysis is there its size is passed as 0 by 0, and the preview is still
      // scheduled.
      const auto& analysis = lassoSession_->analysis;
      const PhotoCropPixelSize analysisSize = analysis
                                                  ? PhotoCropPixelSize{static_cast<double>(analysis->width),
                                                                       static_cast<double>(analysis->height)}
                                                  : PhotoCropPixelSize{0, 0};
      lassoSession_->schedulePreview(draft.anchors.back(), *at, magnet_,
                                     StandardizationLassoGuidance::make(pointerTrail_.points, analysisSize));
    }
    update();
  } else if (tool_ == ReferenceEdgeTool::brush) {
    cursor_ = imagePoint(p);
    update();
  }
}

void ReferenceEdgeSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (!drag_) return;
  const Drag drag = *drag_;
  // Ended before the callbacks run, so they and the repaint find no drag under way.
  drag_.reset();
  const QPointF p = event->position();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool near = distance(p, drag.start) <= clickSlop;
  const auto& draft = lassoStore_->draft;
  const auto at = imagePoint(p);
  const bool drawing = draft.phase == StandardizationLassoPhase::drawing;
  const bool threeOrMore = draft.anchors.size() > 2;
  // A click that places an anchor, or closes the outline on its first anchor or by a double click.
  const auto click = [&] {
    const bool onFirst = threeOrMore && distance(p, screenPoint(draft.anchors.front())) <= handleHit;
    // With two anchors placed, a double click elsewhere places the third with its first click, and
    // its second finds three and closes the outline.
    if ((clickCount_ == 1 && onFirst) || (clickCount_ > 1 && threeOrMore)) {
      if (onCloseLasso) onCloseLasso(shift);
    } else if (onPlaceLasso) {
      // Reads `at` without a test, so callers must have checked that the pointer is on the photo.
      onPlaceLasso(*at, shift);
    }
  };
  switch (drag.kind) {
    case DragKind::pending:
      if (near && at) click();
      break;
    case DragKind::lassoAnchor:
      if (near && at && drawing && drag.anchorIndex == 0 && tool_ == ReferenceEdgeTool::lasso) {
        // The first anchor stays draggable while drawing, so a click on it is the closing click.
        click();
      } else if (clickCount_ > 1 && drawing && threeOrMore && near && at) {
        if (onCloseLasso) onCloseLasso(shift);
      } else if (!near) {
        if (at && onMoveLasso) onMoveLasso(drag.anchorIndex, *at);
      } else if (onSelectLasso) {
        onSelectLasso(drag.anchorIndex);
      }
      break;
    case DragKind::brush:
      // No points are passed: the stroke lies in the shared brush box, where it was gathered.
      if (onCommitBrush) onCommitBrush();
      break;
    default:
      break;
  }
  update();
}

bool ReferenceEdgeSurface::takesKey(const QKeyEvent& key) const {
  // With any modifier besides Shift and the keypad's the key is left to the window.
  if (key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
  const bool deleteKey = key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete;
  // Claimed even with no anchor selected, so that Delete in the lasso tool does not fall through
  // to the window.
  if (deleteKey) return tool_ == ReferenceEdgeTool::lasso;
  if (key.key() == Qt::Key_Escape) return escapeEnds().has_value();
  return false;
}

// The order of the tests is the order in which presses of Escape step back. With an open outline,
// a live segment and a selected anchor, three presses end the live segment, the selection and then
// the outline, if the pointer rests.
std::optional<ReferenceEdgeSurface::Drawn> ReferenceEdgeSurface::escapeEnds() const {
  if (tool_ == ReferenceEdgeTool::manual && anchor_ && !edge_) return Drawn::edgeStart;
  if (tool_ != ReferenceEdgeTool::lasso) return std::nullopt;
  const auto& draft = lassoStore_->draft;
  const bool open = draft.phase == StandardizationLassoPhase::drawing && !draft.anchors.empty();
  if (open && cursor_) return Drawn::liveSegment;
  if (selectedLassoAnchor_) return Drawn::selection;
  if (open) return Drawn::openOutline;
  return std::nullopt;
}

void ReferenceEdgeSurface::keyPressEvent(QKeyEvent* event) {
  // For Escape this test also ensures that `escapeEnds` has a value, which the switch below reads
  // without asking.
  if (!takesKey(*event)) return QWidget::keyPressEvent(event);
  if (event->key() != Qt::Key_Escape) {
    if (onDeleteLasso) onDeleteLasso();
    return;
  }
  // One step back out of what is being drawn at a time, as drawing tools do; the key goes on to the
  // window (which closes the editor) only once nothing is.
  switch (*escapeEnds()) {
    case Drawn::edgeStart:
      anchor_.reset();
      if (onAnchor) onAnchor(std::nullopt);
      break;
    case Drawn::liveSegment:
      cursor_.reset();
      if (lassoSession_) lassoSession_->cancelPreview();
      break;
    case Drawn::selection:
      if (onSelectLasso) onSelectLasso(std::nullopt);
      // Cleared here as well, so the next Escape moves on whatever the callback did.
      selectedLassoAnchor_.reset();
      break;
    case Drawn::openOutline:
      if (onDiscardLasso) onDiscardLasso();
      break;
  }
  update();
}

void ReferenceEdgeSurface::leaveEvent(QEvent* event) {
  // The brush circle follows the pointer only over the surface.
  if (tool_ == ReferenceEdgeTool::brush && cursor_) {
    cursor_.reset();
    update();
  }
  QWidget::leaveEvent(event);
}

void ReferenceEdgeSurface::zoomAbout(double newZoom, QPointF v) {
  // Limited before the pan is worked out, so the pan fits the zoom really reached.
  newZoom = std::clamp(newZoom, minimumZoom, maximumZoom);
  const QPointF c = layoutCentre();
  // Keeps the image point under `v` in place, and needs the old zoom, so it comes before the
  // assignment. With the centre at 400, v at 500, no pan and zoom going from 1 to 2, the pan
  // becomes 100 - 100 * 2 = -100.
  pan_ = v - c - (v - pan_ - c) * newZoom / std::max(zoom_, 0.0001);
  zoom_ = newZoom;
  reportView();
  update();
}

void ReferenceEdgeSurface::wheelEvent(QWheelEvent* event) {
  if (tool_ == ReferenceEdgeTool::crop) return event->ignore();
  const bool precise = !event->pixelDelta().isNull();
  // Qt reports 120 units for a usual wheel notch, so a notch counts as 1; devices that give pixels
  // are used as they are.
  const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
  if (event->modifiers() & Qt::ControlModifier) {
    // Only the direction counts: each event zooms by the same 6 percent, however large its delta.
    if (std::fabs(delta.y()) > 0.1) zoomAbout(zoom_ * (delta.y() > 0 ? 1.06 : 0.94), event->position());
    return;
  }
  const double k = precise ? 1 : 8;
  pan_ += QPointF(delta.x() * k, -delta.y() * k);
  reportView();
  update();
}

bool ReferenceEdgeSurface::event(QEvent* event) {
  // A key the surface takes is claimed before the window's shortcuts and key monitor see it: Delete
  // removes an anchor here, never the photo; Escape ends a drawing before it closes the editor.
  if (event->type() == QEvent::ShortcutOverride && takesKey(*static_cast<QKeyEvent*>(event))) {
    // Accepting the override makes Qt deliver the key to this widget as a key press instead of
    // running a shortcut.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::NativeGesture && tool_ != ReferenceEdgeTool::crop) {
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture's value is the change since its last event: 0.1 enlarges by a tenth.
      zoomAbout(zoom_ * (1 + gesture->value()), gesture->position());
      return true;
    }
  }
  return QWidget::event(event);
}

void ReferenceEdgeSurface::reportView() {
  const double s = displayedScale();
  // Compared with the values last published, not with those of the last call, so small steps add
  // up: after two pans of 0.3 the difference is 0.6 and is reported.
  if (std::fabs(zoom_ - publishedZoom_) <= 0.001 && std::fabs(pan_.x() - publishedPan_.x()) <= 0.4 &&
      std::fabs(pan_.y() - publishedPan_.y()) <= 0.4 && std::fabs(s - publishedScale_) <= 0.01)
    return;
  publishedZoom_ = zoom_;
  publishedPan_ = pan_;
  publishedScale_ = s;
  if (onView) onView(zoom_, pan_, s);
}

void ReferenceEdgeSurface::stampStroke(QPainter& painter, const std::vector<PhotoCropPoint>& points,
                                       double radiusNormalized, StandardizationBrushMode mode) const {
  const double shorter = std::max(std::min(imageSize_.width, imageSize_.height), 1.0);
  // The reverse of `normalizedBrushRadius`: 0.02 on a shorter side of 2000 at scale 0.5 is 20
  // points again.
  const double radius = radiusNormalized * shorter * displayedScale();
  if (!(radius > 0.5)) return;
  const bool erase = mode == StandardizationBrushMode::erase;
  // Destination-out takes away what lies below by the opacity of the brush, so the eraser needs a
  // fully opaque colour; which one does not matter.
  painter.setCompositionMode(erase ? QPainter::CompositionMode_DestinationOut
                                   : QPainter::CompositionMode_SourceOver);
  painter.setBrush(erase ? QColor(Qt::black) : kBrushTeal);
  for (const auto& point : points) painter.drawEllipse(screenPoint(point), radius, radius);
}

void ReferenceEdgeSurface::paintBrushLayer(QPainter& painter) {
  const auto& brush = *brushStore_;
  if (display_.showsTraining || !brush.live.empty()) {
    // Erasing strokes clear only what this layer's earlier strokes painted, never the photo below.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    // The layer has the screen's real pixels, and the ratio lets the stamps be drawn in widget
    // coordinates.
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    QPainter stamps(&layer);
    stamps.setRenderHint(QPainter::Antialiasing);
    stamps.setPen(Qt::NoPen);
    for (const auto& stroke : brush.mask.strokes) {
      std::vector<PhotoCropPoint> points;
      points.reserve(stroke.points.size());
      for (const auto& p : stroke.points) points.push_back({p.x, p.y});
      stampStroke(stamps, points, stroke.radiusNormalized, stroke.mode);
    }
    // Stamped last, so a live eraser shows its effect on the stored strokes before it is
    // committed.
    stampStroke(stamps, brush.live, brush.liveRadiusNormalized, brushMode_);
    stamps.end();
    painter.drawImage(QPointF(0, 0), layer);
  }
  if (tool_ == ReferenceEdgeTool::brush && !drag_ && cursor_) {
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(screenPoint(*cursor_), brushDiameter_ / 2, brushDiameter_ / 2);
  }
}

// Returns whether an outline was painted, which `paintEvent` needs to decide on showing the edge.
bool ReferenceEdgeSurface::paintLasso(QPainter& painter) {
  const auto& draft = lassoStore_->draft;
  const bool closed = draft.phase == StandardizationLassoPhase::closed;
  if (!showsLine_ || draft.anchors.empty() || (tool_ == ReferenceEdgeTool::manual && !closed)) return false;
  const bool lassoTool = tool_ == ReferenceEdgeTool::lasso;
  if (!confirmedPath_) {
    QPainterPath path;
    for (const auto& segment : draft.segments) {
      for (const auto& p : segment) {
        // Only the first point starts a subpath. The segments join into one line, which can then
        // be closed and filled as a whole.
        if (path.elementCount() == 0)
          path.moveTo(p.x, p.y);
        else
          path.lineTo(p.x, p.y);
      }
    }
    confirmedPath_ = path;
  }
  // The outline is kept in image units and mapped here, so lines keep their width at any zoom.
  const QTransform toScreen = unitToScreen();
  if (confirmedPath_->elementCount() > 1) {
    QPainterPath outline = *confirmedPath_;
    if (closed) outline.closeSubpath();
    outline = toScreen.map(outline);
    if (closed && lassoTool) painter.fillPath(outline, withAlpha(kContourCyan, 0.18));
    const double dim = display_.contourDim || !brushStore_->live.empty() ? 0.45 : 1;
    painter.setBrush(Qt::NoBrush);
    if (closed && !lassoTool) {
      painter.strokePath(
          outline, QPen(withAlpha(Qt::black, 0.85 * dim), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.strokePath(outline,
                         QPen(withAlpha(kContourCyan, dim), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
      painter.strokePath(outline, QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.strokePath(outline, QPen(kEdgeYellow, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
  }
  if (lassoTool && !closed && cursor_) {
    const PhotoCropPoint from = draft.anchors.back();
    std::optional<std::vector<PhotoCropPoint>> live;
    if (lassoSession_) live = lassoSession_->livePoints(from, *cursor_);
    // Until the session has a path for just these two points, the live segment is a straight line.
    if (!live) live = std::vector<PhotoCropPoint>{from, *cursor_};
    QPolygonF line;
    for (const auto& p : *live) line << screenPoint(p);
    QPen dashed(withAlpha(Qt::white, 0.9), 1.4);
    dashed.setDashPattern({5 / 1.4, 4 / 1.4});  // Qt measures dashes in pen widths
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
  }
  if (lassoTool || display_.showsContourHandles) {
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < draft.anchors.size(); ++i) {
      const QPointF at = screenPoint(draft.anchors[i]);
      // Automatic anchors are faint dots without a handle, in keeping with `anchorHit`, which does
      // not pick them in general.
      if (i < draft.kinds.size() && draft.kinds[i] == StandardizationLassoAnchorKind::automatic) {
        painter.setBrush(withAlpha(Qt::white, 0.45));
        painter.drawEllipse(at, 1.7, 1.7);
        continue;
      }
      // An empty selection equals no index, so nothing is enlarged then.
      const bool selected = selectedLassoAnchor_ == static_cast<int>(i);
      const double radius = selected ? 7 : 5;
      painter.setBrush(Qt::black);
      painter.drawEllipse(at, radius, radius);
      painter.setBrush(selected ? QColor(Qt::white) : kContourCyan);
      painter.drawEllipse(at, radius - 2, radius - 2);
    }
  }
  return true;
}

void ReferenceEdgeSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool painting = !brushStore_->live.empty();
  const auto drawOver = [&](const QImage& image, double opacity) {
    painter.save();
    painter.setOpacity(opacity);
    // Shrinks the image to the unit square first, then maps that onto the photo, so its own
    // resolution does not matter: pixel 128 of an image 256 wide lands halfway across.
    painter.setTransform(QTransform::fromScale(1.0 / image.width(), 1.0 / image.height()) * unitToScreen());
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
  };
  if (!display_.brushOnly && tool_ == ReferenceEdgeTool::brush && !heatmap_.isNull())
    drawOver(heatmap_, 0.72);
  // Hidden while a stroke is being painted, so that the stroke can be seen.
  if (display_.showsObjectOverlay && !objectOverlay_.isNull() && !painting) drawOver(objectOverlay_, 1);
  paintBrushLayer(painter);
  const bool lassoDrawn = display_.showsContourLine && !display_.brushOnly && paintLasso(painter);

  if (!showsLine_) return;
  const bool manual = tool_ == ReferenceEdgeTool::manual;
  if (manual && anchor_ && !edge_) drawEndHandle(painter, screenPoint(*anchor_));
  const bool closedOutline = lassoDrawn && lassoStore_->draft.phase == StandardizationLassoPhase::closed;
  // The edge shows with the manual tool, or with another tool together with a closed outline that
  // was painted.
  if (!edge_ || !(manual || closedOutline)) return;
  const QPointF a = screenPoint({edge_->startX, edge_->startY});
  const QPointF b = screenPoint({edge_->endX, edge_->endY});
  painter.setPen(QPen(QColor(0, 0, 0, 191), 4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(a, b);
  painter.setPen(QPen(kEdgeYellow, 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(a, b);
  // Only the manual tool can drag the ends, so only it shows their handles.
  if (!manual) return;
  drawEndHandle(painter, a);
  drawEndHandle(painter, b);
}

}  // namespace kelmora
