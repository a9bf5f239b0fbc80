#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>
#include <QWidget>

#include "Mac/Crop/ReferenceBrushBox.hpp"
#include "Mac/Crop/ReferenceLassoBox.hpp"
#include "Mac/Crop/ReferenceLassoSession.hpp"
#include "Mac/Crop/ReferenceViewerCommand.hpp"
#include "Shared/Crop/CropEditorModel.hpp"
#include "Shared/Crop/StandardizationLassoTrail.hpp"
#include "Shared/Crop/StandardizationReferenceGeometry.hpp"

class QKeyEvent;

namespace kelmora {

enum class ReferenceEdgeTool { crop, manual, lasso, brush };

// The switches of what a reference edge surface shows beside its tool.
struct ReferenceEdgeDisplay {
  bool brushOnly = false;       // only the brush layer
  bool editingContour = false;  // with the brush tool, drag contour anchors instead of painting
  bool showsDetectedContour = false;
  bool showsTraining = true;  // the committed brush strokes
  bool showsObjectOverlay = false;
  bool showsContourLine = true;
  bool contourDim = false;
  bool showsContourHandles = false;  // anchors also outside the lasso tool
  bool operator==(const ReferenceEdgeDisplay&) const = default;
};

// A transparent layer over the crop surface on which a reference is marked. With the `manual` tool a
// first click sets an anchor, a second one the edge, and drags move either end or the whole edge. With
// the `lasso` tool clicks place anchors of an outline (a click on the first anchor, or a double click,
// closes it), anchors are dragged, Alt+click or a double click on a closed outline inserts one, Delete
// removes the selected one, and the segment from the last anchor to the pointer follows the photo's
// edges through the lasso session. With the `brush` tool the button paints a stroke. It lies over the
// same layout as the crop surface below (28 points of inset) and has a zoom and pan of its own (pinch
// or Ctrl+wheel about the pointer, the wheel pans, a drag off the marks pans). With the `crop` tool
// every mouse event goes through to the crop surface.
//
// Points are image units: 0...1 across the upright photo, y downward. The surface keeps what it is
// given and the gesture in progress; every edit goes to the host through the callbacks, which owns
// the reference. Main thread only.
class ReferenceEdgeSurface : public QWidget {
 public:
  static constexpr double inset = 28;
  static constexpr double handleHit = 14;
  static constexpr double lineHit = 8;
  static constexpr double segmentHitDistance = 10;  // inserting an anchor
  static constexpr double clickSlop = 3;            // a lasso click that moves farther pans
  static constexpr double brushSpacing = 0.0015;    // image units between kept live brush points
  static constexpr double minimumZoom = 0.2, maximumZoom = 12;

  explicit ReferenceEdgeSurface(QWidget* parent = nullptr);

  void setTool(ReferenceEdgeTool tool);
  ReferenceEdgeTool tool() const { return tool_; }
  void setModel(const CropEditorModel& model);
  const CropEditorModel& model() const { return model_; }
  void setEdge(const std::optional<StandardizationReferenceEdge>& edge);
  const std::optional<StandardizationReferenceEdge>& edge() const { return edge_; }
  const std::optional<PhotoCropPoint>& anchor() const { return anchor_; }
  void setAnchor(const std::optional<PhotoCropPoint>& anchor);
  // Whether a press at this view point would take an end or the whole of the edge (manual tool).
  bool hitsEdge(QPointF viewPoint) const;
  // Whether a press at this view point would take a lasso anchor.
  bool hitsLassoAnchor(QPointF viewPoint) const { return anchorHit(viewPoint).has_value(); }
  void setShowsLine(bool shows);
  void setDisplay(const ReferenceEdgeDisplay& display);
  const ReferenceEdgeDisplay& display() const { return display_; }
  // The pixel size lasso points and brush radii are measured in (the analysed photo).
  void setImageSize(PhotoCropPixelSize size);
  // The boxes the host shares; a changed draft needs `invalidateOutline`.
  void setLassoStore(std::shared_ptr<ReferenceLassoBox> box);
  const std::shared_ptr<ReferenceLassoBox>& lassoStore() const { return lassoStore_; }
  void setBrushStore(std::shared_ptr<ReferenceBrushBox> box);
  const std::shared_ptr<ReferenceBrushBox>& brushStore() const { return brushStore_; }
  void invalidateOutline();
  void setSelectedLassoAnchor(std::optional<int> index);
  // Without a session the live segment is the straight line to the pointer.
  void setLassoSession(std::shared_ptr<ReferenceLassoSession> session);
  const std::shared_ptr<ReferenceLassoSession>& lassoSession() const { return lassoSession_; }
  void setMagnet(double magnet) { magnet_ = magnet; }
  void setBrushMode(StandardizationBrushMode mode) { brushMode_ = mode; }
  void setBrushDiameter(double points);
  double brushDiameter() const { return brushDiameter_; }
  // Both stretched over the whole photo; the heat map shows under the brush tool only.
  void setHeatmap(QImage heatmap);
  void setObjectOverlay(QImage overlay);
  void apply(const ReferenceViewerCommand& command);
  const ReferenceViewerCommand& appliedCommand() const { return appliedCommand_; }
  double zoom() const { return zoom_; }
  QPointF pan() const { return pan_; }
  const std::optional<PhotoCropPoint>& cursor() const { return cursor_; }
  const StandardizationLassoTrail& pointerTrail() const { return pointerTrail_; }
  // The brush radius of the next stroke, as a fraction of the photo's smaller side.
  double normalizedBrushRadius() const;

  // The last ticks of the shared boxes the host has applied; the surface leaves them to the host.
  int appliedTick = -1;
  int appliedBrushTick = -1;

  // An edge was placed or changed.
  std::function<void(const std::optional<StandardizationReferenceEdge>&)> onEdge;
  // The first point of an edge was set, or cleared once the edge stood.
  std::function<void(const std::optional<PhotoCropPoint>&)> onAnchor;
  // Zoom, pan and displayed scale after a change larger than 0.001, 0.4 points or 0.01.
  std::function<void(double zoom, QPointF pan, double scale)> onView;
  // Lasso edits, for the host to make in the draft. Points are image units; the Bool is Shift.
  std::function<void(PhotoCropPoint, bool)> onPlaceLasso;
  std::function<void(bool)> onCloseLasso;
  std::function<void(int, PhotoCropPoint)> onMoveLasso;
  std::function<void(int segment, PhotoCropPoint)> onInsertLasso;
  std::function<void(std::optional<int>)> onSelectLasso;
  std::function<void()> onDeleteLasso;
  // Escape ended an outline still being drawn (no live segment, no anchor selected any more).
  std::function<void()> onDiscardLasso;
  // The surface itself changed the shared lasso draft (an anchor being dragged moves it and the ends of
  // its two segments); the host hears of the move only at release otherwise.
  std::function<void()> onDraftChanged;
  // The live brush stroke is finished.
  std::function<void()> onCommitBrush;
  // The scale at which the layout shows the photo, after a change of more than 0.02; posted to the
  // main queue after the resize that changed it.
  std::function<void(double scale)> onFittedScale;

  // Whether the surface takes this key while it has the focus, before the window's shortcuts: Delete
  // and Backspace with the lasso tool; Escape while something is being drawn (a line's first point, the
  // live segment, a selected anchor, an open outline).
  bool takesKey(const QKeyEvent& key) const;

  CropScreenLayout layout() const;
  // Where an image point lies on screen: the model's image transform (its straighten angle included),
  // then the surface's zoom and pan.
  QPointF screenPoint(PhotoCropPoint imageUnit) const;
  // The image position under a view point, wherever it lies (an edge end dragged past the border is
  // clamped afterwards by the edge's stored form).
  PhotoCropPoint imagePosition(QPointF viewPoint) const;
  // The same clamped into the photo; none outside the crop frame or the photo.
  std::optional<PhotoCropPoint> imagePoint(QPointF viewPoint) const;
  double displayedScale() const;
  // Image units to screen points, with the surface's zoom and pan (an affine map).
  QTransform unitToScreen() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  enum class DragKind { line, pan, pending, lassoAnchor, start, end, brush };
  // What Escape ends next.
  enum class Drawn { edgeStart, liveSegment, selection, openOutline };
  std::optional<Drawn> escapeEnds() const;
  struct Drag {
    DragKind kind;
    QPointF start;
    QPointF panAtStart;
    std::optional<StandardizationReferenceEdge> edgeAtStart;
    int anchorIndex = -1;
  };

  void press(QPointF p, int clickCount, Qt::KeyboardModifiers modifiers);
  void pointerMoved(QPointF p);
  std::optional<int> anchorHit(QPointF p) const;
  std::optional<int> segmentHit(QPointF p) const;
  void pinSegmentEnds(int index, PhotoCropPoint at);
  void paintBrushLayer(QPainter& painter);
  bool paintLasso(QPainter& painter);  // whether the outline was drawn
  void stampStroke(QPainter& painter, const std::vector<PhotoCropPoint>& points, double radiusNormalized,
                   StandardizationBrushMode mode) const;

  PhotoCropPoint unscaledCanvasPoint(PhotoCropPoint imageUnit) const;
  QPointF layoutCentre() const;
  void zoomAbout(double newZoom, QPointF viewPoint);
  void reportView();
  void placeOrChange(const StandardizationReferenceEdge& candidate);

  ReferenceEdgeTool tool_ = ReferenceEdgeTool::crop;
  CropEditorModel model_;
  std::optional<StandardizationReferenceEdge> edge_;
  std::optional<PhotoCropPoint> anchor_;
  bool showsLine_ = true;
  ReferenceEdgeDisplay display_;
  PhotoCropPixelSize imageSize_{1, 1};
  std::shared_ptr<ReferenceLassoBox> lassoStore_ = std::make_shared<ReferenceLassoBox>();
  std::shared_ptr<ReferenceBrushBox> brushStore_ = std::make_shared<ReferenceBrushBox>();
  std::optional<QPainterPath> confirmedPath_;  // the draft's outline in image units
  std::optional<int> selectedLassoAnchor_;
  std::shared_ptr<ReferenceLassoSession> lassoSession_;
  double magnet_ = 50;
  StandardizationBrushMode brushMode_ = StandardizationBrushMode::add;
  double brushDiameter_ = 48;
  QImage heatmap_, objectOverlay_;
  ReferenceViewerCommand appliedCommand_;
  std::optional<PhotoCropPoint> cursor_;
  StandardizationLassoTrail pointerTrail_;
  // The anchor count and last anchor the trail was recorded from.
  std::optional<std::pair<std::size_t, PhotoCropPoint>> trailAnchor_;
  int clickCount_ = 1;
  double zoom_ = 1;
  QPointF pan_;
  std::optional<Drag> drag_;
  double reportedFit_ = -1;
  double publishedZoom_ = -1;
  QPointF publishedPan_{qQNaN(), qQNaN()};
  double publishedScale_ = -1;
};

}  // namespace kelmora
