#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/Viewer/ShootingZoomCommand.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Viewer/ShootingPresentationViewport.hpp"

namespace kelmora {

class KelmoraDepthDisplaySurface;
class ShootingImageCanvas;
class ShootingImageResourceLeaseToken;
class ShootingZoomScrollView;

// The values a viewer pane hands its zoom view on every update, in the order the pane derives them.
struct ShootingZoomViewInputs {
  std::optional<ShootingDisplayImage> image;
  std::string photoID;
  int orientation = 1;
  ShootingZoomCommand command;
  std::optional<ShootingViewerPoint> focusNormalized;
  bool acceptsDepthFocus = false;
  // The depth display surface that shows refocused frames over the canvas; attached on every apply.
  std::shared_ptr<KelmoraDepthDisplaySurface> depthDisplay;
  std::function<void(ShootingViewerPoint)> onDepthFocus;
  bool allowsDragPan = false;
  std::optional<PhotoCropGeometry> displayedCrop;
  // The photo's edit token (the workspace's current viewer edit token); empty when unknown.
  std::string editRevision;
  bool cancelPresentationAwait = false;
  std::function<void()> onDoubleClick;
  std::function<void(double)> onDisplayedScale;
  std::function<void(bool)> onPresentationLoadingChange;
  std::function<void(const std::optional<ShootingDisplayImage>& image, const ImageBitmapRef& layerBitmap,
                     const ShootingPresentationViewport& viewport,
                     const std::optional<ShootingViewerRect>& crop)>
      onPresentationMirrorSync;
  std::function<void(const std::string& photoID, int width, int height)> onDisplayedLayerPixelsChange;
  std::function<void(double magnification, double backingScale, double documentLongEdge)> onNativeZoomDemand;
};

// The zoomable viewer of one photo (the single viewer and each compare pane). `apply` is the update
// step: it remembers what it applied (photo, image, command token, crop) and turns the differences into
// calls on its scroll view and canvas. A command runs once per token; a new photo starts fitted and
// treats a command that came with it as done; a new image of the same photo keeps its size on screen
// and the same point in the middle. It holds a main-viewer lease on the shown image's source bitmap and
// reports what it shows to the mirror callback. Images are told apart by their bitmap's id(). Callbacks
// arrive asynchronously on the main queue. Main thread only.
class ShootingZoomView : public QWidget {
 public:
  explicit ShootingZoomView(QWidget* parent = nullptr);
  ~ShootingZoomView() override;

  void apply(const ShootingZoomViewInputs& inputs);
  // The content revision the canvas shows: "<w>x<h>|o<orientation>|<revision>".
  static std::string contentRevision(const std::optional<ShootingDisplayImage>& image, int orientation,
                                     const std::string& editRevision,
                                     const std::optional<PhotoCropGeometry>& crop);
  void publishPresentationMirror();
  void releaseViewerBitmapsForTeardown();

  ShootingZoomScrollView* scrollView() const { return scroll_; }
  ShootingImageCanvas* canvas() const;
  bool holdsMainViewerLease() const { return mainViewerLease_ != nullptr; }

 private:
  struct AppliedChange;
  // The steps of apply, in order; each reads what the one before it left.
  void bindInputs(const ShootingZoomViewInputs& in);
  AppliedChange detectChange(const ShootingZoomViewInputs& in, const std::string& revision) const;
  void applyRevision(const ShootingZoomViewInputs& in, const std::string& revision,
                     const AppliedChange& change);
  bool showImage(const ShootingZoomViewInputs& in, bool photoChanged);
  bool applyCommand(const ShootingZoomCommand& command);
  bool applyDisplayedCrop(const ShootingZoomViewInputs& in, bool photoChanged);
  void adoptMainViewerLease(const std::optional<ShootingDisplayImage>& image, const std::string& photoID);
  void requestZoomDetail(double magnification, double backingScale);

  ShootingZoomScrollView* scroll_ = nullptr;
  std::optional<ShootingDisplayImage> appliedImage_;
  std::string appliedPhotoID_;
  std::int64_t appliedToken_ = -1;
  std::optional<PhotoCropGeometry> appliedCrop_;
  bool applied_ = false;
  decltype(ShootingZoomViewInputs::onPresentationMirrorSync) onPresentationMirrorSync_;
  std::shared_ptr<ShootingImageResourceLeaseToken> mainViewerLease_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kelmora
