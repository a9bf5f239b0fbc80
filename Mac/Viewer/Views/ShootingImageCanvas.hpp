#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Viewer/ShootingPresentationViewport.hpp"
#include "Shared/Viewer/ShootingViewerPresentationBudget.hpp"
#include "Shared/Viewer/ShootingViewerPresentationRevision.hpp"

class QPainter;

namespace kelmora {

class KelmoraDepthCanvasPort;
class KelmoraDepthMetalPreview;
class ShootingImageResourceLeaseToken;
class ShootingZoomScrollView;

// The viewer's image surface: the viewport of its zoom scroll view, painting the visible part of one
// bitmap (its "layer": a bitmap and the unit rectangle of it that stands for the document). The document
// is the displayed picture, one point per bitmap pixel (the cropped size while a crop is shown).
//
// It chooses the layer bitmap (the image's own bitmaps, a zoom detail bitmap, a cropped raster, or the
// full source through a contents rectangle), keeps the previous picture while a matching one is
// prepared (the hold), leases the layer bitmap, and finds or renders better bitmaps when zoomed in or
// cropped. A paint draws only the visible source rectangle; past 2x minification it draws from an
// area-filtered copy made once per bitmap id and reduction. Crop rasters render on the global queue and
// are installed only while `zoomDetailToken` still has the value they started with. Callbacks arrive
// asynchronously on the main queue. Main thread only.
class ShootingImageCanvas : public QWidget {
 public:
  explicit ShootingImageCanvas(QWidget* parent = nullptr);
  ~ShootingImageCanvas() override;

  void attachScrollView(ShootingZoomScrollView* scrollView) { scrollView_ = scrollView; }

  const std::optional<ShootingDisplayImage>& image() const { return image_; }
  void setImage(std::optional<ShootingDisplayImage> image);
  ShootingViewerSize displaySize() const { return displaySize_; }

  std::string contentRevision;
  std::string photoID;
  std::function<void(bool)> onPresentationLoadingChange;
  std::function<void(const std::string&, int, int)> onDisplayedLayerPixelsChange;
  std::optional<ShootingViewerPoint> focusNormalized;
  bool acceptsDepthFocus = false;
  std::function<void(ShootingViewerPoint)> onDepthFocus;
  // Where the depth focus ring is drawn now, in widget points, and its radius; none without a focus
  // point or when the shown crop cut it away.
  std::optional<QPointF> focusRingCentre() const;
  double focusRingRadius() const;

  // The depth display surface attaches here: it places its preview view directly below the focus
  // overlay and, while a presented frame covers the canvas (`showsMetal`), the canvas stops drawing its
  // own picture beneath it.
  const std::shared_ptr<KelmoraDepthCanvasPort>& depthCanvasPort() const { return depthPort_; }
  KelmoraDepthMetalPreview* depthPreview() const { return depthPreview_; }
  QWidget* focusOverlay() const { return focusOverlay_; }
  bool showsMetal() const { return showsMetal_; }
  // Whether the canvas draws its own picture now (not while a shown depth frame covers it).
  bool drawsOwnPicture() const;

  // Crops.
  const std::optional<PhotoCropGeometry>& displayedCrop() const { return displayedCrop_; }
  void applyDisplayedCrop(const std::optional<PhotoCropGeometry>& crop);
  void replaceDisplayedCropWithoutPresentation(const std::optional<PhotoCropGeometry>& crop);
  void presentClearedCropImmediately();
  // The shown crop: the held one while a hold lasts.
  const std::optional<PhotoCropGeometry>& shownCrop() const;

  // Presentation and detail resets.
  void resetZoomDetailForSelectionChange();
  void invalidateZoomDetailForEditRevision();
  void holdPresentationWaitingForMatchingImage();
  void setAwaitingPresentation(bool awaiting);
  void clearRetainedZoomDetail(bool storeInCache);
  void releaseNativeLayerContents();
  void updateDisplaySize();

  // The bitmap the layer should show now; the contents rectangle of a crop shown on the full source.
  ImageBitmapRef preferredLayerCGImage() const;
  const std::optional<ShootingViewerRect>& fullNativeCropContentsRect() const {
    return fullNativeCropContentsRect_;
  }
  // What the layer shows (after the last update).
  const ImageBitmapRef& layerBitmap() const { return layerBitmap_; }
  ShootingViewerRect layerContentsRect() const { return layerContentsRect_; }
  bool usesLayerContents() const;
  // Re-evaluates the layer and repaints (the layer update).
  void displayNow();

  // Detail upgrades (magnification and backing scale optional).
  bool wantsZoomDetail() const { return wantsZoomDetail_; }
  void setWantsZoomDetailFlag(bool wants) { wantsZoomDetail_ = wants; }
  void setWantsZoomDetail(bool wants, std::optional<double> magnification = {},
                          std::optional<double> backingScale = {});
  void scheduleDisplayUpgrade(std::optional<double> magnification = {},
                              std::optional<double> backingScale = {});
  void scheduleSettledDisplayUpgrade(std::optional<double> magnification = {},
                                     std::optional<double> backingScale = {});
  void scheduleZoomDetailUpgrade(std::optional<double> magnification = {},
                                 std::optional<double> backingScale = {});
  void scheduleCropLayerUpgrade();
  void rescheduleCropIfBlank();
  ShootingViewerPresentationBudget currentPresentationBudget() const;

  // State, for the zoom view and tests.
  const ImageBitmapRef& zoomDetailImage() const { return zoomDetailImage_; }
  const std::string& zoomDetailCacheKey() const { return zoomDetailCacheKey_; }
  std::int64_t zoomDetailToken() const { return zoomDetailToken_; }
  bool presentationHoldActive() const { return presentationHoldActive_; }
  bool awaitingPresentation() const { return awaitingPresentation_; }
  bool pendingCropGeometryReschedule() const { return pendingCropGeometryReschedule_; }
  int cropRenderSequence() const { return cropRenderSequence_; }
  // Area-filtered copies made so far (each once per bitmap id and reduction).
  int minifiedCopiesMade() const { return minifiedCopiesMade_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class ShootingImageCanvasDepthPort;
  friend class ShootingImageCanvasFocusOverlay;
  void paintFocusRing(QPainter& painter) const;
  void hostDepthPreview(KelmoraDepthMetalPreview* preview);
  void beginHold();
  void endHold();
  void clearDetail();
  double backingScale(std::optional<double> given) const;
  ShootingViewerSize resolvedDisplaySize(ShootingViewerSize bitmap) const;
  void presentDetail(const ImageBitmapRef& bitmap, const std::string& key, const std::string& token,
                     bool mayBind);
  bool currentDetailIsGood(const std::string& key, std::int64_t edge, const std::string& token);
  void installCropRaster(std::int64_t token, const std::string& key, const std::string& developToken,
                         bool mayBind, const PhotoCropGeometry& crop, const ImageBitmapRef& bitmap);
  void reportDisplayedLayerPixels(const ImageBitmapRef& bitmap);
  const QImage& paintSource(const ImageBitmapRef& bitmap, double devicePerBitmapPixel, int& reduction);

  ShootingZoomScrollView* scrollView_ = nullptr;
  std::optional<ShootingDisplayImage> image_;
  ShootingViewerSize displaySize_;
  ImageBitmapRef zoomDetailImage_;
  std::int64_t zoomDetailEdge_ = 0;
  std::string zoomDetailCacheKey_;
  std::string zoomDetailSourceEditToken_;
  std::int64_t zoomDetailToken_ = 0;
  DispatchWorkItem detailSettleWork_;
  ImageBitmapRef layerBitmap_;
  ShootingViewerRect layerContentsRect_{0, 0, 1, 1};
  std::shared_ptr<ShootingImageResourceLeaseToken> layerContentsLease_;
  std::optional<ShootingViewerRenderFlight> inFlightCrop_;
  int cropRenderSequence_ = 0;
  bool pendingCropGeometryReschedule_ = false;
  std::optional<ShootingViewerRect> fullNativeCropContentsRect_;
  bool wantsZoomDetail_ = false;
  bool presentationHoldActive_ = false;
  std::optional<PhotoCropGeometry> presentationHoldCrop_;
  bool awaitingPresentation_ = false;
  bool reportedAwaitingPresentation_ = false;
  std::optional<std::tuple<std::string, int, int>> lastReportedDisplayedLayerPixels_;
  std::optional<PhotoCropGeometry> displayedCrop_;
  // The paint's view of the layer bitmap and of its area-filtered reductions.
  std::uint64_t paintBitmapID_ = 0;
  QImage paintImage_;
  int paintReduction_ = 0;
  QImage paintReduced_;
  int minifiedCopiesMade_ = 0;
  std::shared_ptr<KelmoraDepthCanvasPort> depthPort_;
  KelmoraDepthMetalPreview* depthPreview_ = nullptr;
  QWidget* focusOverlay_ = nullptr;
  bool showsMetal_ = false;
  // Late work holds this weakly and does nothing once the canvas is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kelmora
