/*
 * Builds the right-click menu of a filmstrip cell. targets() settles which photos are meant, and
 * fill() turns them into ids and paths, works out what can be enabled and adds the entries in
 * display order. The actions run later, when the user picks one, so they carry their own copies of
 * the ids and look up the services again at that point. The context is captured by reference and
 * must outlive the menu's actions.
 */
#include "Mac/Filmstrip/Views/FilmstripContextMenu.hpp"

#include <QMessageBox>
#include <QPointer>

#include <set>

#include "Mac/Foundation/L.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Filmstrip/FilmstripDragAndDrop.hpp"

namespace kelmora::FilmstripContextMenu {

namespace {

QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

}  // namespace

// FilmstripPointer::draggedIDs decides which photos come along, so the menu follows the same rule
// as a drag. Its ids are then mapped back to items.
std::vector<ShootingFilmstripItem> targets(const ShootingFilmstripItem& item,
                                           const std::vector<ShootingFilmstripItem>& visible,
                                           const std::set<std::string>& selectedIDs) {
  std::vector<std::string> visibleIDs;
  // The pointers refer into `visible`, which must not change while the map is in use; the result
  // holds copies.
  std::map<std::string, const ShootingFilmstripItem*> byID;
  for (const auto& entry : visible) {
    visibleIDs.push_back(entry.id);
    byID.emplace(entry.id, &entry);
  }
  std::vector<ShootingFilmstripItem> result;
  for (const auto& id : FilmstripPointer::draggedIDs(item.id, visibleIDs, selectedIDs)) {
    if (auto it = byID.find(id); it != byID.end()) result.push_back(*it->second);
  }
  // Covers a clicked item that is not among the visible ones: the menu then acts on that item
  // alone.
  if (result.empty()) result.push_back(item);
  return result;
}

void fill(QMenu& menu, ShootingLiveViewContext& context, const ShootingFilmstripItem& item,
          const std::vector<ShootingFilmstripItem>& visible) {
  auto model = context.workspace()->model();
  auto removal = context.workspace()->removal();
  const auto chosen = targets(item, visible, model->selectedPhotoIDs.value());
  std::set<std::string> ids;
  std::vector<std::string> ordered;
  std::vector<std::filesystem::path> files;
  // Both flags start true and are cleared by the first photo without the mark. This is sound only
  // because targets() never returns an empty list; with no photos both would stay true.
  bool anyFile = false, allPicked = true, allRejected = true;
  for (const auto& target : chosen) {
    ids.insert(target.id);
    ordered.push_back(target.id);
    files.emplace_back(target.path);
    allPicked = allPicked && target.pick;
    allRejected = allRejected && target.reject;
  }
  // One existing file is enough: with three targets of which two files are gone, the file entries
  // stay enabled. The search stops at the first hit to spare further checks.
  for (const auto& target : chosen) {
    if (removal->photoFileExists(target.id, target.path)) {
      anyFile = true;
      break;
    }
  }
  // The completion may run after the menu has been deleted; the warning then opens without a
  // parent.
  QPointer<QMenu> owner(&menu);
  auto completion = [owner](std::optional<std::string> failure) {
    // No value means success, which needs no message.
    if (!failure) return;
    QMessageBox::warning(owner ? owner->parentWidget() : nullptr, QString(),
                         QString::fromStdString(*failure));
  };
  // Weak references, so that an open menu does not keep the workspace's services alive; an action
  // whose service is gone does nothing.
  std::weak_ptr<ShootingWorkspaceRemoval> weakRemoval = removal;
  std::weak_ptr<ImageCaptureBackgroundShootingService> weakModel = model;

  QAction* open = menu.addAction(text("shooting.open"), [weakRemoval, ids, completion] {
    if (auto r = weakRemoval.lock()) r->openPhotos(ids, std::nullopt, completion);
  });
  open->setEnabled(anyFile);
  // May be null, in which case Open With, the transfer and the group entries are left out.
  const ShootingLiveViewParts* parts = context.parts();
  if (parts) {
    QMenu* submenu = menu.addMenu(text("shooting.openWith"));
    parts->fillOpenWithMenu(submenu, context, files);
    submenu->setEnabled(anyFile);
  }
  QAction* reveal = menu.addAction(text("shooting.mac.reveal"), [weakRemoval, ids] {
    if (auto r = weakRemoval.lock()) r->revealPhotos(ids);
  });
  reveal->setEnabled(anyFile);
  if (context.commands()) {
    menu.addAction(text("shooting.export.originals.action"), [&context, ids] {
      // Asked for again at the click, because the commands that were there when the menu was built
      // may be gone by then.
      if (ShootingLiveViewCommands* commands = context.commands()) commands->beginOriginalExport(ids);
    });
    menu.addAction(text("image_convert.shooting.action"), [&context, ids] {
      if (ShootingLiveViewCommands* commands = context.commands()) commands->beginConvertExport(ids);
    });
  }
  // Needs both a part that can show the picker and a handler that takes the photos.
  if (parts && context.inputs().onTransferToShooting) {
    QAction* transfer = menu.addAction(text("shooting.transfer.action"), [&context, parts, ids, owner] {
      parts->showTransferPicker(owner ? owner->parentWidget() : nullptr, context, ids);
    });
    transfer->setEnabled(anyFile);
  }
  menu.addSeparator();
  // The undoing label appears only if every target carries the mark: with two of three picked the
  // entry still says pick. Both labels run the same call with the same ids.
  menu.addAction(text(allPicked ? "shooting.review.unpick" : "shooting.review.pick"), [weakModel, ids] {
    if (auto m = weakModel.lock()) m->marks().applyPick(ids);
  });
  menu.addAction(text(allRejected ? "shooting.review.unreject" : "shooting.review.reject"), [weakModel, ids] {
    if (auto m = weakModel.lock()) m->marks().applyReject(ids);
  });
  if (parts) {
    menu.addSeparator();
    parts->fillGroupMenu(&menu, context, ids);
  }
  // The compare panes take the right-clicked photo, even when several are targeted.
  if (const ShootingViewerPart* viewer = context.viewer(); viewer && viewer->offersCompare()) {
    menu.addSeparator();
    const std::string clicked = item.id;
    // Side 0 is the left pane and 1 the right. The viewer is looked up at the click, as it may
    // have closed since the menu was built.
    const auto assign = [&context, clicked](int side) {
      if (ShootingViewerPart* shown = context.viewer()) shown->assignCompareSide(clicked, side);
    };
    menu.addAction(text("shooting.compare.assign.left"), [assign] { assign(0); });
    menu.addAction(text("shooting.compare.assign.right"), [assign] { assign(1); });
  }
  if (context.commands()) {
    menu.addSeparator();
    // Placed last, behind its own separator, away from the everyday entries.
    QAction* trash = menu.addAction(text("shooting.mac.trash.action"), [&context, ordered] {
      if (ShootingLiveViewCommands* commands = context.commands())
        commands->requestTrash(std::set<std::string>(ordered.begin(), ordered.end()));
    });
    trash->setEnabled(anyFile);
    trash->setProperty("destructive", true);
  }
}

}  // namespace kelmora::FilmstripContextMenu
