/*
 * Builds the workspace's panes, menus and controls by forwarding to free functions that make or
 * fill them, so a caller needs only the ShootingLiveViewParts interface. Nothing is kept between
 * calls: what a method needs arrives in the context, the parent or menu, and the photo or file
 * arguments. Where a piece can start a rename, a delete, an export or a summary, the method wraps
 * the context's commands in callbacks; when commands() is null those callbacks keep their default
 * state and the piece is still built.
 */
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"

#include "Mac/Filmstrip/Views/ShootingFilmstripPane.hpp"
#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"
#include "Mac/Viewer/Views/ShootingInspector.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilmstripModel.hpp"
#include "Mac/Workspace/Views/ShootingGroupMenu.hpp"
#include "Mac/Workspace/Views/ShootingOpenWithMenu.hpp"
#include "Mac/Workspace/Views/ShootingPlayerView.hpp"
#include "Mac/Workspace/Views/ShootingReviewMarkControls.hpp"
#include "Mac/Workspace/Views/ShootingSelectionWorkflowControls.hpp"
#include "Mac/Workspace/Views/ShootingSessionMenu.hpp"
#include "Mac/Workspace/Views/ShootingTransferPicker.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceKeyMonitor.hpp"
#include "Platform/Keyboard/ShootingReviewKeyCaps.hpp"

namespace kelmora {

// The strip takes a model made from the workspace as well as the context. The workspace pointer is
// dereferenced, so the context must have a workspace by the time this is called.
ShootingFilmstripPart* ShootingLiveViewPanes::filmstrip(ShootingLiveViewContext& context,
                                                        QWidget* parent) const {
  return makeShootingFilmstripPart(context, makeShootingWorkspaceFilmstripModel(*context.workspace()),
                                   parent);
}

ShootingViewerPart* ShootingLiveViewPanes::viewer(ShootingLiveViewContext& context, QWidget* parent) const {
  return makeShootingViewerPart(context, parent);
}

ShootingInspectorPart* ShootingLiveViewPanes::inspector(ShootingLiveViewContext& context,
                                                        QWidget* parent) const {
  return makeShootingInspectorPart(context, parent);
}

ShootingPlayerPart* ShootingLiveViewPanes::player(ShootingLiveViewContext& context, QWidget* parent) const {
  return makeShootingPlayerPart(context, parent);
}

// The caller owns the monitor through the unique_ptr, unlike the panes, which come back as raw
// pointers beside a Qt parent. The result has to be stored for as long as the monitor is wanted;
// dropping it destroys the monitor.
std::unique_ptr<QObject> ShootingLiveViewPanes::keyMonitor(ShootingLiveViewContext& context,
                                                           QWidget* view) const {
  return makeShootingWorkspaceKeyMonitor(context, view);
}

// commands() is read once, while the menu is filled, and the callbacks capture that pointer rather
// than the context. They therefore depend on the commands object being alive whenever an entry
// runs them.
void ShootingLiveViewPanes::fillSessionMenu(QMenu* menu, ShootingLiveViewContext& context) const {
  ShootingSessionMenuActions actions;
  if (ShootingLiveViewCommands* commands = context.commands()) {
    actions.beginRename = [commands](const std::string& draft) { commands->beginRename(draft); };
    actions.requestDelete = [commands] { commands->requestSessionDelete(); };
  }
  fillShootingSessionMenu(menu, context, std::move(actions));
}

void ShootingLiveViewPanes::showTransferPicker(QWidget* parent, ShootingLiveViewContext& context,
                                               const std::set<std::string>& photoIDs) const {
  showShootingTransferPicker(parent, context, photoIDs);
}

void ShootingLiveViewPanes::fillGroupMenu(QMenu* menu, ShootingLiveViewContext& context,
                                          const std::set<std::string>& photoIDs) const {
  ShootingGroupMenuOptions options;
  if (ShootingLiveViewCommands* commands = context.commands()) {
    options.showSummary = [commands](const std::string& message) { commands->showSummary(message); };
  }
  fillShootingGroupMenu(menu, context, photoIDs, std::move(options));
}

void ShootingLiveViewPanes::fillOpenWithMenu(QMenu* menu, ShootingLiveViewContext& context,
                                             const std::vector<std::filesystem::path>& files) const {
  populateShootingOpenWithMenu(menu, context, files);
}

QWidget* ShootingLiveViewPanes::reviewControls(ShootingLiveViewContext& context, QWidget* parent) const {
  // The key caps read what the pick and reject keys type on the user's layout.
  return makeShootingReviewMarkControls(
      context, parent, [](std::uint16_t keyCode) { return ShootingReviewKeyCaps::typedCharacter(keyCode); });
}

// The export callbacks take the ids as an argument instead of capturing a selection, so an export
// covers the photos the controls pass at that moment, not those selected when the controls were
// built.
QWidget* ShootingLiveViewPanes::selectionWorkflowControls(ShootingLiveViewContext& context,
                                                          QWidget* parent) const {
  ShootingSelectionWorkflowActions actions;
  if (ShootingLiveViewCommands* commands = context.commands()) {
    actions.beginOriginalExport = [commands](const std::set<std::string>& ids) {
      commands->beginOriginalExport(ids);
    };
    actions.beginConvertExport = [commands](const std::set<std::string>& ids) {
      commands->beginConvertExport(ids);
    };
  }
  return makeShootingSelectionWorkflowControls(context, parent, std::move(actions));
}

QWidget* ShootingLiveViewPanes::cropCanvas(ShootingLiveViewContext& context, QWidget* parent) const {
  return makeShootingCropCanvas(context, parent);
}

}  // namespace kelmora
