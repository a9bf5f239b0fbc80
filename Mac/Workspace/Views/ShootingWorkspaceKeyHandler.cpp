#include "Mac/Workspace/Views/ShootingWorkspaceKeyHandler.hpp"

#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceKeyPress.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "Shared/Workspace/ShootingReviewKeys.hpp"
#include "Shared/Workspace/ShootingWorkspaceKeyTable.hpp"

namespace kelmora {

namespace Keys = ShootingWorkspaceKeyTable;

namespace {

// No workspace key has this code, so only the typed characters decide the review action.
constexpr std::uint16_t kNoKeyCode = 0xFFFF;

std::optional<std::int64_t> arrowStep(std::uint16_t code, int columns) {
  switch (code) {
    case Keys::leftArrow:
      return -1;
    case Keys::rightArrow:
      return 1;
    case Keys::downArrow:
      return columns;
    case Keys::upArrow:
      return -columns;
    default:
      return std::nullopt;
  }
}

bool handleArrow(std::uint16_t code, bool shift, ShootingLiveViewContext& context,
                 ImageCaptureBackgroundShootingService& model) {
  ShootingFilmstripPart* filmstrip = context.filmstrip();
  int columns = filmstrip ? filmstrip->effectiveColumns() : 1;
  if (columns < 2) columns = 1;
  const auto arrow = arrowStep(code, columns);
  if (!arrow) return false;
  std::int64_t step = *arrow;
  const bool vertical = code == Keys::downArrow || code == Keys::upArrow;
  // The laid-out strip knows which photo sits below or above (groups and wrapping included); the
  // column arithmetic is the answer only without one.
  if (vertical && model.selection().selectedPhotoID.value() && filmstrip) {
    if (const auto row = filmstrip->rowDelta(code == Keys::downArrow ? 1 : -1)) {
      if (*row == 0) return true;  // at the edge of the strip
      step = *row;
    }
  }
  if (shift) {
    context.workspace()->topics().selection()->extendVisibleSelection(step);
    if (filmstrip) filmstrip->revealSelection();
  } else if (ShootingViewerPart* viewer = context.viewer()) {
    viewer->navigate(static_cast<int>(step));
  } else {
    context.workspace()->topics().selection()->selectRelative(step);
  }
  return true;
}

}  // namespace

bool handleShootingWorkspaceKey(const ShootingWorkspaceKeyPress& key, ShootingLiveViewContext& context) {
  if (!context.workspace() || !context.workspace()->model()) return false;
  ImageCaptureBackgroundShootingService& model = *context.workspace()->model();
  const ShootingWorkspaceTopics& topics = context.workspace()->topics();

  // Recognised by the typed character, so it follows the layout.
  if (key.command && !key.shift && !key.control && !key.option && key.characters == "a") {
    topics.selection()->selectAllVisiblePhotos();
    return true;
  }
  // Menu shortcuts, Command-Shift-A among them.
  if (key.control || key.option || key.command) return false;

  const std::uint16_t code = key.keyCode.value_or(kNoKeyCode);
  if (ShootingInspectorPart* inspector = context.inspector(); inspector && inspector->cropEditing()) {
    if (code == Keys::returnKey && inspector->cropDraftIsDirty()) {
      inspector->applyCrop();
      return true;
    }
    if (code == Keys::escape) {
      inspector->cancelCrop();
      return true;
    }
  }
  // Escape leaves the compare panes, as it leaves other modes of the window.
  if (code == Keys::escape) {
    if (ShootingViewerPart* viewer = context.viewer(); viewer && viewer->leaveCompare()) return true;
  }
  if (key.keyCode && handleArrow(code, key.shift, context, model)) return true;

  // Space and Delete belong to the workspace whatever it offers at the moment: passed on, they would
  // press a focused button or reach a list that deletes on its own.
  if (code == Keys::space) {
    if (ShootingViewerPart* viewer = context.viewer()) viewer->toggleZoom();
    return true;
  }
  if (code == Keys::deleteBackward || code == Keys::forwardDelete) {
    const auto selected = model.selection().selectedPhotoIDs.value();
    // Never trashes here: the view asks first.
    ShootingLiveViewCommands* commands = context.commands();
    if (!selected.empty() && commands) commands->requestTrash(selected);
    return true;
  }

  const auto selected = model.selection().selectedPhotoIDs.value();
  if (selected.empty()) return false;
  if (key.characters.empty() || graphemeClusterCount(key.characters) != 1) return false;
  const auto action = ShootingReviewKeys::action(code, key.characters);
  if (!action) return false;
  if (*action == ShootingReviewKeys::Action::pick) {
    topics.marks()->applyPick(selected);
  } else {
    topics.marks()->applyReject(selected);
  }
  return true;
}

void requestNativeDetailAfterZoomToggle(ShootingWorkspaceViewer& viewer, const ShootingZoomKind& newKind) {
  viewer.inspection().ensureNativeDetailForCurrentZoom(newKind);
  if (newKind.kind == ShootingZoomKind::Case::hundred)
    viewer.inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
}

}  // namespace kelmora
