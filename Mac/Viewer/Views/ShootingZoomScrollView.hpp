#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QAbstractScrollArea>

#include "Shared/Viewer/ShootingPresentationViewport.hpp"

namespace kelmora {

class ShootingImageCanvas;

// The viewer's scroll and zoom: the image canvas is its viewport, the document (the displayed picture,
// one point per bitmap pixel) is scrolled and magnified by the view itself (0.001...64). The image is
// either fitted to the visible area or kept at the user's magnification; pinch (native zoom gestures) and
// Ctrl+wheel (x1.06 / x0.94 per event) zoom about the pointer. A document smaller than the visible area is
// centred (the clip origin goes negative). Magnification 1 / devicePixelRatioF() shows one bitmap pixel
// per device pixel; the displayed scale it reports is ratio x magnification.
//
// `onDisplayedScale` and `onNativeZoomDemand` are called asynchronously on the main queue,
// `onPresentationViewportChanged` and `onDoubleClick` synchronously. Main thread only.
class ShootingZoomScrollView : public QAbstractScrollArea {
 public:
  enum class ZoomMode { fit, manual };
  struct LogicalAnchor {
    ShootingViewerPoint centerFraction;
    double magnification = 1;
  };
  static constexpr double minimumMagnification = 0.001;
  static constexpr double maximumMagnification = 64;

  explicit ShootingZoomScrollView(QWidget* parent = nullptr);
  ~ShootingZoomScrollView() override;

  ShootingImageCanvas* canvas() const { return canvas_; }

  ZoomMode zoomMode = ZoomMode::fit;
  std::string photoID;
  int orientation = 1;
  bool allowsDragPan = false;
  int reportedPercent = -1;
  std::function<void()> onDoubleClick;
  std::function<void(double)> onDisplayedScale;
  std::function<void(double magnification, double backingScale, double documentLongEdge)> onNativeZoomDemand;
  std::function<void()> onPresentationViewportChanged;

  double magnification() const { return magnification_; }
  // Sets the magnification (clamped) keeping `documentPoint` where it is on screen.
  void setMagnification(double magnification, ShootingViewerPoint documentPoint);
  ShootingViewerPoint clipOrigin() const { return origin_; }
  // The visible part in document points (may reach outside the document).
  ShootingViewerRect clipBounds() const;
  ShootingViewerSize visibleViewportSize() const;
  ShootingViewerSize documentSize() const;
  double backingScale() const;

  void fitImage();
  void fitIfNeeded();
  void centerDocument();
  ShootingViewerPoint documentCenter() const;
  LogicalAnchor captureLogicalAnchor() const;
  void restoreLogicalAnchor(const LogicalAnchor& anchor);
  void reportScale();
  void reportNativeZoomDemand(bool wantsDetail);
  // At debug level only: the line "MAC SHOOT GEOMETRY bitmap=WxH sourcePx=WxH viewport=WxH
  // fitScale=0.2000 rendered=WxH limitingAxis=width backingScale=1.00 layerScale=1.00", which tells
  // what a fit did with the document, the visible area and the screen. Nothing without a document.
  void logGeometry(double fitScale) const;
  // The canvas's document changed size: ranges follow, a fit may be due.
  void noteDocumentResized();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void scheduleDeferredFit();
  void setOrigin(ShootingViewerPoint origin);
  ShootingViewerPoint constrained(ShootingViewerPoint origin) const;
  void syncScrollBars();
  void zoomAbout(double magnification, ShootingViewerPoint documentPoint);
  void viewportMoved();

  ShootingImageCanvas* canvas_ = nullptr;
  double magnification_ = 1;
  ShootingViewerPoint origin_;
  bool fitting_ = false;
  bool syncingBars_ = false;
  bool fitScheduled_ = false;
  ShootingViewerSize lastViewport_;
  ShootingViewerSize lastDocument_;
  std::optional<QPointF> panStart_;
  std::optional<ShootingViewerPoint> panOrigin_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kelmora
