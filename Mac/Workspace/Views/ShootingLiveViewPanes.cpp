#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"

#include <QPointer>

#include "Mac/Filmstrip/Views/ShootingFilmstripPane.hpp"
#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"
#include "Mac/Viewer/Views/ShootingInspector.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "Mac/Workspace/Views/ShootingGroupMenu.hpp"
#include "Mac/Workspace/Views/ShootingOpenWithMenu.hpp"
#include "Mac/Workspace/Views/ShootingPlayerView.hpp"
#include "Mac/Workspace/Views/ShootingReviewMarkControls.hpp"
#include "Mac/Workspace/Views/ShootingSelectionWorkflowControls.hpp"
#include "Mac/Workspace/Views/ShootingSessionMenu.hpp"
#include "Mac/Workspace/Views/ShootingTransferPicker.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceKeyMonitor.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Keyboard/ShootingReviewKeyCaps.hpp"

namespace kelmora {

void installShootingLiveViewParts() {
  ShootingLiveViewParts& parts = ShootingLiveViewParts::installed();
  parts.filmstrip = makeShootingFilmstripPart;
  parts.viewer = [](ShootingLiveViewContext& context, QWidget* parent) -> ShootingViewerPart* {
    ShootingViewerPart* part = makeShootingViewerPart(context, parent);
    if (auto* area = dynamic_cast<ShootingViewerArea*>(part)) {
      QPointer<ShootingViewerArea> guard(area);
      context.assignCompareSide = [guard](const std::string& photoID, int side) {
        if (guard)
          guard->assignCompareSide(side == 0 ? ShootingCompareSide::left : ShootingCompareSide::right,
                                   photoID);
      };
    }
    return part;
  };
  parts.inspector = makeShootingInspectorPart;
  parts.player = makeShootingPlayerPart;
  parts.keyMonitor = makeShootingWorkspaceKeyMonitor;
  parts.cropCanvas = makeShootingCropCanvas;
  parts.openWithMenu = populateShootingOpenWithMenu;
  parts.transferPicker = showShootingTransferPicker;
  parts.sessionMenu = [](QMenu* menu, ShootingLiveViewContext& context) {
    ShootingSessionMenuActions actions;
    actions.beginRename = context.beginRename;
    actions.requestDelete = context.requestSessionDelete;
    fillShootingSessionMenu(menu, context, std::move(actions));
  };
  parts.groupMenu = [](QMenu* menu, ShootingLiveViewContext& context, const std::set<std::string>& photoIDs) {
    ShootingGroupMenuOptions options;
    options.showSummary = context.showSummary;
    fillShootingGroupMenu(menu, context, photoIDs, std::move(options));
  };
  parts.reviewControls = [](ShootingLiveViewContext& context, QWidget* parent) {
    // The key caps read what the pick and reject keys type on the user's layout.
    return makeShootingReviewMarkControls(context, parent, [](std::uint16_t keyCode) {
      return ShootingReviewKeyCaps::typedCharacter(keyCode);
    });
  };
  parts.selectionWorkflowControls = [](ShootingLiveViewContext& context, QWidget* parent) {
    ShootingSelectionWorkflowActions actions;
    actions.beginOriginalExport = context.beginOriginalExport;
    actions.beginConvertExport = context.beginConvertExport;
    return makeShootingSelectionWorkflowControls(context, parent, std::move(actions));
  };
}

}  // namespace kelmora
