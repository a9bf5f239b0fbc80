#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/Viewer/ShootingComparePaneStore.hpp"
#include "Mac/Viewer/ShootingZoomCommand.hpp"
#include "Mac/Workspace/ShootingPresentationMirror.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Viewer/ShootingCompareAssignment.hpp"
#include "Shared/Viewer/ShootingViewerMode.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace kelmora {

class ElidedLabel;

class ShootingComparePane;
class ShootingDepthStatusPill;
struct ShootingFilmstripItem;
class ShootingViewerProcessingOverlayGate;
class ShootingZoomView;
struct ShootingZoomViewInputs;

// The workspace's viewer: the mode chips, the single viewer (zoom view, crop frame, player, status and
// busy layers, preview notice) or the two compare panes, and the footer (fit, 100 %, the displayed
// resolution, zoom steps, follow-latest, previous/next with the position, the presentation button and
// the native RAW status line).
// It observes the workspace model and its components, publishes what it shows to the presentation
// mirror and answers the workspace's zoom, playback, compare and navigation. Main thread only.
class ShootingViewerArea : public ShootingViewerPart {
 public:
  ShootingViewerArea(ShootingLiveViewContext& context, QWidget* parent);
  ~ShootingViewerArea() override;

  // Members the workspace (filmstrip clicks and menus, keys) and tests call.
  void setViewerMode(ShootingViewerMode mode);
  ShootingViewerMode viewerMode() const { return viewerMode_; }
  void navigateViewer(int step);
  void assignCompareSide(ShootingCompareSide side, const std::string& photoID);
  void focusComparePhoto(const std::string& photoID);
  void zoomFit() override;
  QWidget* makeModeChips(QWidget* parent) override;
  void zoomHundred();
  void zoomBy(double factor);

  // The viewer part (keys, filmstrip clicks and menus).
  void toggleZoom() override;
  bool togglePlayback() override;
  void navigate(int step) override { navigateViewer(step); }
  bool offersCompare() const override { return true; }
  void assignCompareSide(const std::string& photoID, int side) override;
  std::optional<int> compareFocusSide() const override;
  bool leaveCompare() override;

  std::optional<ShootingDisplayImage> displayImage() const;
  std::string viewerEditRevision() const;
  std::optional<std::string> displayedResolutionLabel() const;
  std::string positionLabel(std::optional<std::size_t> index, std::size_t count) const;
  std::vector<ShootingPresentationMirror::AttributeRow> presentationAttributeRows() const;
  void handleNativeZoomDemand(double magnification, double backingScale, double documentLongEdgePoints);

  const ShootingCompareAssignment::State& compareState() const { return compare_; }
  ShootingComparePaneStore& comparePanes() { return panes_; }
  ShootingZoomView* singleZoomView() const { return zoomView_; }
  ShootingDepthStatusPill* depthStatusPill() const { return depthPill_; }
  ShootingComparePane* comparePane(ShootingCompareSide side) const;
  const ShootingZoomCommand& zoom() const { return zoom_; }
  // How the single viewer shows its photo now: `fit`, `hundred` (one file pixel per device pixel), or
  // `scale` for any other zoom. A photo change shows the next photo fitted whatever the last command was.
  ShootingZoomKind shownZoom() const;
  bool viewerWantsNativeDetail() const { return viewerWantsNativeDetail_; }

 protected:
  void resizeEvent(class QResizeEvent* event) override;
  bool eventFilter(QObject* watched, class QEvent* event) override;

 private:
  struct Bindings;
  // Construction, in the order the column stacks: the mode chips, the single viewer or the compare row,
  // the footer.
  void buildModeChips(QVBoxLayout& column);
  // A row of the two chips under `parent`, kept in step with the mode from then on.
  QWidget* newModeChips(QWidget* parent);
  void buildContent(QVBoxLayout& column);
  void wireComparePanes();
  void buildFooter(QVBoxLayout& column);
  void connectFooter();
  void observe();
  void refresh();
  void refreshSingle();
  // The steps of `refreshSingle`, in its order.
  void addDepthInputs(ShootingZoomViewInputs& in, bool cropOpen);
  void addZoomViewCallbacks(ShootingZoomViewInputs& in);
  void refreshCropLayer(bool cropOpen, bool hasImage);
  void refreshStatusLayer(const ShootingFilmstripItem* item, bool plays, bool cropOpen);
  void refreshFooter();
  // The position among the photos shown, once per turn of the event loop however many changes asked.
  void schedulePositionRefresh();
  void refreshPosition();
  void refreshNativeRawStatus();
  void placeSingleLayers();
  void onSelectionChanged();
  void publishPresentationMirror(const std::optional<ShootingDisplayImage>& image,
                                 const ImageBitmapRef& bitmap, const ShootingPresentationViewport& viewport,
                                 const std::optional<ShootingViewerRect>& crop);
  void refreshPresentationAttributesOnly();
  void installPresentationBridge();
  // Compare.
  void enterCompareMode();
  void refreshCompareRetainIDs();
  void refreshComparePane(ShootingCompareSide side);
  void syncFocusedComparePipelineIfNeeded();
  void refreshComparePanesForRecipeChange();
  void refreshCompareViews();
  std::optional<std::string> comparePhotoID(ShootingCompareSide side) const;
  ShootingCompareDisplay::Tier viewerTier() const;
  // Whether the inspector of the same view has a crop edit open.
  bool cropEditing();

  ShootingLiveViewContext& context_;
  std::unique_ptr<Bindings> b_;
  ShootingViewerMode viewerMode_ = ShootingViewerMode::single;
  ShootingZoomCommand zoom_;
  bool viewerWantsNativeDetail_ = false;
  bool viewerPresentationPending_ = false;
  std::optional<std::string> cropDetailRequestedPhotoID_;
  std::string displayedLayerPhotoID_;
  int displayedLayerWidth_ = 0;
  int displayedLayerHeight_ = 0;
  std::optional<std::string> lastSelectedPhotoID_;
  std::vector<ShootingPresentationMirror::AttributeRow> lastAttributeRows_;
  int cropListener_ = 0;
  bool lastCropOpen_ = false;
  bool playbackRefreshPosted_ = false;
  ShootingCompareAssignment::State compare_;
  ShootingComparePaneStore panes_;
  ShootingZoomCommand compareLeftZoom_, compareRightZoom_;

  QWidget* switcher_ = nullptr;
  struct ModeChips {
    QPointer<QToolButton> single, compare;
  };
  std::vector<ModeChips> modeChips_;  // the switcher's first, then the workflow row's
  QStackedWidget* content_ = nullptr;
  QWidget* single_ = nullptr;
  ShootingZoomView* zoomView_ = nullptr;
  QWidget* cropCanvas_ = nullptr;
  ShootingPlayerPart* player_ = nullptr;
  QLabel* status_ = nullptr;
  ShootingViewerProcessingOverlayGate* gate_ = nullptr;
  QLabel* notice_ = nullptr;
  ShootingDepthStatusPill* depthPill_ = nullptr;
  QWidget* compareRow_ = nullptr;
  ShootingComparePane* leftPane_ = nullptr;
  ShootingComparePane* rightPane_ = nullptr;
  QPushButton* fitButton_ = nullptr;
  QPushButton* hundredButton_ = nullptr;
  ElidedLabel* resolution_ = nullptr;
  QToolButton* zoomOut_ = nullptr;
  QToolButton* zoomIn_ = nullptr;
  QCheckBox* followLatest_ = nullptr;
  QToolButton* previous_ = nullptr;
  QLabel* position_ = nullptr;
  QToolButton* next_ = nullptr;
  QPushButton* presentation_ = nullptr;
  ElidedLabel* nativeRawStatus_ = nullptr;
  // Ticks while a native develop runs, so its elapsed time moves.
  QTimer* nativeRawTick_ = nullptr;
  std::deque<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool refreshing_ = false;
  bool positionQueued_ = false;
  bool positionShown_ = false;
};

// The viewer area as a child of `parent`, over the context's workspace.
ShootingViewerPart* makeShootingViewerPart(ShootingLiveViewContext& context, QWidget* parent);

}  // namespace kelmora
