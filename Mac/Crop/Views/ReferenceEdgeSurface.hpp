#pragma once

#include <functional>
#include <optional>

#include <QPointF>
#include <QWidget>

#include "Shared/Crop/CropEditorModel.hpp"
#include "Shared/Crop/StandardizationReferenceGeometry.hpp"

namespace kelmora {

enum class ReferenceEdgeTool { crop, manual, lasso, brush };

// A transparent layer over the crop surface on which a reference edge is drawn: with the `manual` tool
// a first click sets an anchor, a second one the edge, and drags move either end or the whole edge.
// It lies over the same layout as the crop surface below (28 points of inset) and has a zoom and pan
// of its own (pinch or Ctrl+wheel about the pointer, the wheel pans). With the `crop` tool every mouse
// event goes through to the crop surface. The lasso and brush tools only pan and zoom so far.
//
// Points are image units: 0...1 across the upright photo, y downward. The surface keeps what it is
// given and the gesture in progress; every edit goes to the host through the callbacks, which owns
// the reference. Main thread only.
class ReferenceEdgeSurface : public QWidget {
 public:
  static constexpr double inset = 28;
  static constexpr double handleHit = 14;
  static constexpr double lineHit = 8;
  static constexpr double minimumZoom = 0.2, maximumZoom = 12;

  explicit ReferenceEdgeSurface(QWidget* parent = nullptr);

  void setTool(ReferenceEdgeTool tool);
  ReferenceEdgeTool tool() const { return tool_; }
  void setModel(const CropEditorModel& model);
  const CropEditorModel& model() const { return model_; }
  void setEdge(const std::optional<StandardizationReferenceEdge>& edge);
  const std::optional<StandardizationReferenceEdge>& edge() const { return edge_; }
  const std::optional<PhotoCropPoint>& anchor() const { return anchor_; }
  void setShowsLine(bool shows);
  double zoom() const { return zoom_; }
  QPointF pan() const { return pan_; }

  // An edge was placed or changed.
  std::function<void(const std::optional<StandardizationReferenceEdge>&)> onEdge;
  // The first point of an edge was set, or cleared once the edge stood.
  std::function<void(const std::optional<PhotoCropPoint>&)> onAnchor;
  // Zoom, pan and displayed scale after a change larger than 0.001, 0.4 points or 0.01.
  std::function<void(double zoom, QPointF pan, double scale)> onView;
  // The scale at which the layout shows the photo, after a change of more than 0.02; posted to the
  // main queue after the resize that changed it.
  std::function<void(double scale)> onFittedScale;

  CropScreenLayout layout() const;
  // Where an image point lies on screen, with the surface's zoom and pan.
  QPointF screenPoint(PhotoCropPoint imageUnit) const;
  // The image position under a view point, wherever it lies (an edge end dragged past the border is
  // clamped afterwards by the edge's stored form).
  PhotoCropPoint imagePosition(QPointF viewPoint) const;
  // The same clamped into the photo; none outside the crop frame or the photo.
  std::optional<PhotoCropPoint> imagePoint(QPointF viewPoint) const;
  double displayedScale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  enum class DragKind { pan, line, start, end };
  struct Drag {
    DragKind kind;
    QPointF start;
    QPointF panAtStart;
    std::optional<StandardizationReferenceEdge> edgeAtStart;
  };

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
  double zoom_ = 1;
  QPointF pan_;
  std::optional<Drag> drag_;
  double reportedFit_ = -1;
  double publishedZoom_ = -1;
  QPointF publishedPan_{qQNaN(), qQNaN()};
  double publishedScale_ = -1;
};

}  // namespace kelmora
