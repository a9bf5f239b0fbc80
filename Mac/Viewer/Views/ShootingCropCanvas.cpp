#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"

#include <QResizeEvent>

#include "Mac/Crop/ShootingCropGuideGridPreferences.hpp"
#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Crop/Views/ShootingCropSurface.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingCropSessionLink.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace {

ShootingCropSession* currentSession(const ShootingLiveViewContext& context) {
  auto* session = ShootingCropSessionLink::forContext(context).session();
  if (!session || !session->editing() || !context.workspace) return nullptr;
  if (context.workspace->model()->selectedPhotoID.value() != session->editing()->photoID) return nullptr;
  return session;
}

QRectF qtRect(const PhotoCropUnitRect& r) {
  return {r.x, r.y, r.width, r.height};
}

}  // namespace

ShootingCropCanvas::ShootingCropCanvas(ShootingLiveViewContext& context, QWidget* parent)
    : QWidget(parent), context_(context), surface_(new ShootingCropSurface(this)) {
  // The workspace view's crop surface: the wheel pans, Ctrl+wheel and pinches zoom; no viewer zoom.
  surface_->setTrackpadPansImage(true);
  surface_->setShowsChrome(true);
  surface_->onModel = [this](const CropEditorModel& model) {
    if (auto* session = currentSession(context_)) session->setModel(model);
  };
  surface_->setOnDetailDemand([this] { requestCropDetail(); });
  listener_ = ShootingCropSessionLink::forContext(context_).listen([this] { sync(); });
  if (context_.workspace) {
    auto& viewer = *context_.workspace->viewer();
    const SubscribeOptions skip{true};
    subscriptions_.push_back(viewer.largePreview.subscribe([this](const auto&) { sync(); }, skip));
    subscriptions_.push_back(viewer.inspectionPreview.subscribe([this](const auto&) { sync(); }, skip));
    subscriptions_.push_back(context_.workspace->model()->selectedPhotoID.subscribe(
        [this](const auto&) { cropDetailRequestedPhotoID_.reset(); }, skip));
  }
  sync();
}

ShootingCropCanvas::~ShootingCropCanvas() {
  ShootingCropSessionLink::forContext(context_).stop(listener_);
}

void ShootingCropCanvas::resizeEvent(QResizeEvent* event) {
  surface_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void ShootingCropCanvas::sync() {
  auto* session = currentSession(context_);
  setVisible(session != nullptr);
  if (!session) return;
  surface_->setGeometry(rect());
  surface_->setImage(viewerDisplayImage(context_));
  if (!surface_->dragging()) surface_->setModel(session->model());
  surface_->setAspect(session->editing()->aspectLock);
  const auto grid = ShootingCropGuideGridPreferences::load(*Defaults::standard());
  surface_->setGuideGrid(grid.enabled, grid.horizontal, grid.vertical);
  ImageBitmapRef detail;
  if (context_.workspace) {
    auto& viewer = *context_.workspace->viewer();
    if (viewer.inspectionPreviewMatchesSelection()) {
      const auto& inspection = viewer.inspectionPreview.value();
      detail = ShootingDisplayGeometry::sourceCGImage(inspection);
      if (!detail && inspection) detail = inspection->bitmap;
    }
  }
  surface_->setDetailImage(detail);
  surface_->update();
}

void ShootingCropCanvas::requestCropDetail() {
  if (!context_.workspace) return;
  const auto selected = context_.workspace->model()->selectedPhotoID.value();
  if (!selected || !currentSession(context_)) return;
  auto& viewer = *context_.workspace->viewer();
  if (viewer.inspectionPreviewMatchesSelection()) return;
  if (cropDetailRequestedPhotoID_ == selected) return;
  cropDetailRequestedPhotoID_ = selected;
  viewer.ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
}

QRectF ShootingCropCanvas::imageRect() const {
  if (!currentSession(context_)) return {};
  return qtRect(surface_->currentLayout().aabbFrame);
}

QRectF ShootingCropCanvas::cropRect() const {
  if (!currentSession(context_)) return {};
  return qtRect(surface_->currentLayout().cropFrame);
}

ShootingCropCanvas* makeShootingCropCanvas(ShootingLiveViewContext& context, QWidget* parent) {
  return new ShootingCropCanvas(context, parent);
}

}  // namespace kelmora
