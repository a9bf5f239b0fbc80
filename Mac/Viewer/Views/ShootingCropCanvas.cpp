/*
 * Keeps the crop surface and the reference tools in step with the crop session, the viewer's
 * images and the stored grid settings. Everything flows in through sync(), which runs on each
 * notice from the session link and on new viewer previews, and which may run at any time because
 * it rebuilds the whole picture from current values. Edits flow out the other way, from the
 * surface and the reference editor into the session. Both directions look the session up anew
 * through currentSession() instead of keeping a pointer, so a closed crop or a changed selection
 * cuts them off.
 */
#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"

#include <QResizeEvent>

#include "Mac/Crop/ShootingCropGuideGridPreferences.hpp"
#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Crop/ShootingReferenceEditing.hpp"
#include "Mac/Crop/Views/ShootingCropSurface.hpp"
#include "Mac/Crop/Views/ShootingReferenceEditor.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceReferences.hpp"
#include "Mac/WorkspaceContract/Views/ShootingCropSessionLink.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace {

// Gives the session only while it edits the photo that is selected now. With no selection the
// comparison is against an empty optional, which differs from every ID, so the result is null then
// too.
ShootingCropSession* currentSession(ShootingLiveViewContext& context) {
  auto* session = context.cropSessionLink().session();
  if (!session || !session->editing() || !context.workspace()) return nullptr;
  if (context.workspace()->model()->selection().selectedPhotoID.value() != session->editing()->photoID)
    return nullptr;
  return session;
}

// The references as the workspace has them: its reference owner lists the catalog and writes a
// reference and selects it for the shooting it was made from (so that a copy of the shooting into
// another library takes it along) off the main queue. Undo and redo write through it too, and may act
// on a shooting no longer shown.
ShootingReferenceEditingHost* referenceHost(const ShootingLiveViewContext& context) {
  return context.workspace() ? context.workspace()->references().get() : nullptr;
}

std::optional<std::string> sourceFileName(const ShootingLiveViewContext& context,
                                          const std::string& photoID) {
  if (!context.workspace()) return std::nullopt;
  for (const auto& item : context.workspace()->model()->selection().filmstripItems.value())
    if (item.id == photoID) return std::filesystem::path(item.path).filename().string();
  return std::nullopt;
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
  // Looked up per call: a model that arrives after the crop was closed or another photo was
  // selected is dropped instead of landing in the wrong edit.
  surface_->onModel = [this](const CropEditorModel& model) {
    if (auto* session = currentSession(context_)) session->setModel(model);
  };
  surface_->setOnDetailDemand([this] { requestCropDetail(); });
  referenceEditing_ = std::make_unique<ShootingReferenceEditing>(referenceHost(context_));
  referenceEditor_ = new ShootingReferenceEditor(*surface_, *referenceEditing_);
  referenceEditor_->onStraighten = [this](const StandardizationReferenceEdge& edge) {
    if (auto* session = currentSession(context_)) session->straightenByReference(edge);
  };
  listener_ = context_.cropSessionLink().listen([this] { sync(); });
  if (context_.workspace()) {
    auto& viewer = *context_.workspace()->viewer();
    const SubscribeOptions skip{true};
    subscriptions_.push_back(viewer.largePreview.subscribe([this](const auto&) { sync(); }, skip));
    subscriptions_.push_back(viewer.inspectionPreview.subscribe([this](const auto&) { sync(); }, skip));
    // A new selection clears the mark left by requestCropDetail(), so a photo that is selected
    // again later can be asked for again.
    subscriptions_.push_back(context_.workspace()->model()->selection().selectedPhotoID.subscribe(
        [this](const auto&) { cropDetailRequestedPhotoID_.reset(); }, skip));
  }
  sync();
}

ShootingCropCanvas::~ShootingCropCanvas() {
  // The listener captures this canvas, so it has to be gone before the canvas is.
  context_.cropSessionLink().stop(listener_);
  // Left to Qt's parent and child clean-up, a child would die in the QWidget base destructor,
  // after the members and so after referenceEditing_.
  delete referenceEditor_;  // before the editing state it holds
}

void ShootingCropCanvas::resizeEvent(QResizeEvent* event) {
  surface_->setGeometry(rect());
  referenceEditor_->place(rect());
  QWidget::resizeEvent(event);
}

void ShootingCropCanvas::sync() {
  auto* session = currentSession(context_);
  setVisible(session != nullptr);
  if (!session) return;
  surface_->setGeometry(rect());
  const auto shown = viewerDisplayImage(context_);
  surface_->setImage(shown);
  // During a drag the surface holds the newest model; writing the session's over it would disturb
  // the gesture.
  if (!surface_->dragging()) surface_->setModel(session->model());
  referenceEditor_->place(rect());
  referenceEditor_->showPhoto(session->editing()->photoID,
                              sourceFileName(context_, session->editing()->photoID));
  // Taken from the surface, not the session, so the reference tools stay on the image during a
  // drag as well. This has to follow the surface's own setModel() above.
  referenceEditor_->setModel(surface_->model());
  referenceEditor_->setPicture(shown ? shown->bitmap : nullptr);
  surface_->setAspect(session->editing()->aspectLock);
  // Read afresh on each pass: the crop controls store a grid change in the defaults and then
  // notify the link this canvas listens to.
  const auto grid = ShootingCropGuideGridPreferences::load(*Defaults::standard());
  surface_->setGuideGrid(grid.enabled, grid.horizontal, grid.vertical);
  // Stays null unless the inspection preview belongs to the selected photo, and is handed over
  // even then, which clears the detail of the photo before.
  ImageBitmapRef detail;
  if (context_.workspace()) {
    auto& viewer = *context_.workspace()->viewer();
    if (viewer.inspection().inspectionPreviewMatchesSelection()) {
      const auto& inspection = viewer.inspectionPreview.value();
      detail = ShootingDisplayGeometry::sourceCGImage(inspection);
      if (!detail && inspection) detail = inspection->bitmap;
    }
  }
  surface_->setDetailImage(detail);
  surface_->update();
}

void ShootingCropCanvas::requestCropDetail() {
  if (!context_.workspace()) return;
  const auto selected = context_.workspace()->model()->selection().selectedPhotoID.value();
  if (!selected || !currentSession(context_)) return;
  auto& viewer = *context_.workspace()->viewer();
  if (viewer.inspection().inspectionPreviewMatchesSelection()) return;
  if (cropDetailRequestedPhotoID_ == selected) return;
  // Set before the call, so a further demand raised while it runs, or before the render arrives,
  // does not ask twice.
  cropDetailRequestedPhotoID_ = selected;
  viewer.inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
}

// Empty while no session is open for the selected photo, although the surface may still hold the
// layout of the last one.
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
