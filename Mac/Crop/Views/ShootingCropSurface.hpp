#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QWidget>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {

// The surface on which a crop is edited: the turned and straightened photo fitted into the widget (28
// points of inset), everything outside the crop frame dimmed, the border, an optional guide grid and
// the handles. Drags on a handle resize the crop, drags inside it move the photo under it, pinches and
// Ctrl+wheel zoom about the pointer, the wheel pans. Every new model goes to `onModel`.
//
// While the user works it draws a proxy of at most 3200 pixels with fast filtering. When the photo on
// screen needs more pixels than the proxy has, and no drag is in progress, it renders the visible part
// from `detailImage` at device resolution on the serial queue "app.kelmora.mac.crop-detail", 0.12 s
// after the last request; a result for a key that is no longer the requested one is dropped.
//
// Main thread only; the render job holds the detail bitmap and a weak pointer to the surface.
class ShootingCropSurface : public QWidget {
 public:
  static constexpr double inset = 28;
  static constexpr double handleSize = 9;
  static constexpr double handleHit = 18;
  static constexpr int screenMaxEdge = 3200;
  static constexpr std::chrono::milliseconds detailDelay{120};

  // What a finished detail render was made for: equal keys may reuse it.
  struct DetailKey {
    CropEditorModel model;
    QSize bounds;
    double backing = 1;
    std::uint64_t source = 0;  // the detail bitmap's id()
    bool operator==(const DetailKey&) const = default;
  };

  explicit ShootingCropSurface(QWidget* parent = nullptr);
  ~ShootingCropSurface() override;

  // The photo as the viewer shows it. A different bitmap (by id) rebuilds the interactive proxy.
  void setImage(const std::optional<ShootingDisplayImage>& image);
  // A higher-resolution bitmap of the same photo; a different one drops the detail render.
  void setDetailImage(const ImageBitmapRef& detail);
  void setOnDetailDemand(std::function<void()> demand) { onDetailDemand_ = std::move(demand); }
  // Sets the model without reporting it.
  void setModel(const CropEditorModel& model);
  const CropEditorModel& model() const { return model_; }
  void setAspect(const CropAspectLock& aspect);
  const CropAspectLock& aspect() const { return aspect_; }
  void setViewerZoom(double zoom);
  void setViewerPan(QPointF pan);
  double viewerZoom() const { return viewerZoom_; }
  QPointF viewerPan() const { return viewerPan_; }
  void setTrackpadPansImage(bool pans) { trackpadPansImage_ = pans; }
  void setShowsChrome(bool shows);
  void setGuideGrid(bool enabled, std::int64_t horizontalLines, std::int64_t verticalLines);

  // Receives every new model the surface makes.
  std::function<void(const CropEditorModel&)> onModel;
  // Told on every pan-drag event that has moved more than 2 points horizontally.
  std::function<void()> onHorizontalPan;

  bool dragging() const { return drag_.has_value(); }
  // During a handle drag the image frame of mouse-down with the current crop in it; otherwise the
  // model fitted into the bounds.
  CropScreenLayout currentLayout() const;
  // The handles of the current aspect: all eight when free, the corners under a lock.
  std::span<const CropHandle> handles() const;
  std::optional<CropHandle> handleAt(QPointF canvasPoint) const;
  static PhotoCropPoint handlePoint(CropHandle handle, const PhotoCropUnitRect& frame);
  // A view point with the viewer zoom and pan taken out.
  QPointF canvasPoint(QPointF viewPoint) const;
  void applyZoom(double factor, QPointF canvasAnchor);

  // What is drawn while the user works, and the detail render that replaces it when settled.
  QSize interactiveDrawPixelSize() const { return interactiveSize_; }
  // The pixel size of the bitmap the last paint showed: the detail bitmap while its render covered the
  // view, else the interactive draw source; empty before a paint with an image.
  QSize shownPixelSize() const { return shownPixelSize_; }
  // Told on the main queue after a paint showed a bitmap of another size than the paint before.
  std::function<void()> onShownPixelsChange;
  bool interactiveDrawUsesProxy() const;
  bool hasDetailRender() const { return detailRender_.has_value(); }
  const std::optional<DetailKey>& detailRequestedKey() const { return detailRequestedKey_; }
  // Render jobs whose answer came back, and those thrown away because a newer one was requested meanwhile.
  int detailJobsFinished() const { return detailJobsFinished_; }
  int staleDetailsDropped() const { return staleDetailsDropped_; }
  // The serial queue every surface renders its details on. A job put on it ahead of a render holds that
  // render back, which is how a render can be made to finish only after the model moved on.
  static const DispatchQueue& detailQueue();
  // The window's device pixel ratio; 2 outside a window, as the sharp render assumes a dense screen.
  double backingScale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Drag {
    std::optional<CropHandle> handle;  // none: a pan
    QPointF start;
    PhotoCropUnitRect baseline;
    CropEditorModel model;
    CropScreenLayout layout;
  };
  struct DetailRender {
    DetailKey key;
    QImage image;
  };

  void publish(const CropEditorModel& model);
  void rebuildInteractiveDrawSource();
  PhotoCropPixelSize drawImageSize() const;
  void drawImage(QPainter& painter, const CropAffineTransform& transform);
  void noteShownPixels(QSize size);
  void detailPass(QPainter& painter, const CropAffineTransform& transform);
  // Whether the screen is dense enough to want the sharp detail here, and the detail bitmap's key.
  std::optional<DetailKey> wantedDetailKey(const CropAffineTransform& transform) const;
  void scheduleDetail(const DetailKey& key, const CropAffineTransform& transform);
  QPointF canvasCentre() const;

  std::optional<ShootingDisplayImage> image_;
  ImageBitmapRef interactiveBitmap_;  // keeps the pixels `interactive_` borrows
  QImage interactive_;
  QSize interactiveSize_;
  QSize shownPixelSize_;
  // `interactive_` halved `reducedLevel_` times with an averaging filter, for a picture shown at less
  // than half its pixels; rebuilt when the level changes, dropped with `interactive_`.
  QImage reduced_;
  int reducedLevel_ = 0;
  ImageBitmapRef detailImage_;
  std::function<void()> onDetailDemand_;
  std::optional<DetailRender> detailRender_;
  std::optional<DetailKey> detailRequestedKey_;
  DispatchWorkItem detailWork_;
  // Cleared when the surface goes: a detail render already queued then paints nothing, so none runs
  // after the application (and Qt's painting state) is gone.
  std::shared_ptr<std::atomic<bool>> detailAlive_ = std::make_shared<std::atomic<bool>>(true);
  bool detailDemandPending_ = false;
  int detailJobsFinished_ = 0;
  int staleDetailsDropped_ = 0;

  CropEditorModel model_;
  CropAspectLock aspect_ = CropAspectLock::free();
  double viewerZoom_ = 1;
  QPointF viewerPan_;
  bool trackpadPansImage_ = false;
  bool showsChrome_ = true;
  bool guideGridEnabled_ = false;
  std::int64_t guideGridHorizontal_ = 2;
  std::int64_t guideGridVertical_ = 2;
  std::optional<Drag> drag_;
};

}  // namespace kelmora
