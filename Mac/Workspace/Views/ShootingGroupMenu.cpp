/*
 * Fills the menu that moves photos between live groups and carries out what is picked there. A
 * pick runs the host's assign function and then registers an undo step built from the groups read
 * before that call. Creating a group goes through a naming sheet first, and a refusal by the host
 * is reported to the user. Both paths work on the photo IDs the menu was filled with, so a later
 * change of selection does not alter their target.
 */
#include "Mac/Workspace/Views/ShootingGroupMenu.hpp"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <map>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingGroupMenuSheet.hpp"
#include "Mac/Workspace/Views/ShootingReviewMarkControls.hpp"
#include "Mac/Workspace/Views/ShootingSessionMenu.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Attributes/LiveGroupPickerDisplay.hpp"

namespace kelmora {

namespace {

using Model = ImageCaptureBackgroundShootingService;
// Photo ID -> its group before the assignment.
using GroupUndoState = std::map<std::string, std::optional<UUID>>;
using AssignFunction =
    std::function<std::set<std::string>(const std::set<std::string>&, std::optional<UUID>)>;

std::shared_ptr<Model> modelOf(ShootingLiveViewContext& context) {
  return context.workspace() ? context.workspace()->model() : nullptr;
}

// Photos the filmstrip does not list get no entry, so they can never become part of an undo step.
GroupUndoState groupsOf(const Model& model, const std::set<std::string>& ids) {
  GroupUndoState state;
  for (const auto& item : model.selection().filmstripItems.value()) {
    if (ids.contains(item.id)) state[item.id] = item.liveGroupID;
  }
  return state;
}

std::set<std::string> keysOf(const GroupUndoState& state) {
  std::set<std::string> keys;
  for (const auto& [id, group] : state) keys.insert(id);
  return keys;
}

void showFailure(QWidget* window, const ShootingGroupMenuOptions& options, const std::string& message) {
  // The view's own alert takes precedence; the box below is only the fallback.
  if (options.showSummary) {
    options.showSummary(message);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(message),
                              QMessageBox::Ok, window);
  // Group names or host messages that contain markup are shown literally. The box is opened
  // without blocking, so it has to free itself on close.
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->open();
}

}  // namespace

QString shootingLiveGroupLabel(const Model& model, const std::vector<LiveShootingMacGroup>& groups,
                               const std::set<std::string>& ids) {
  // One entry per photo, with an empty optional for a photo in no group, so a mix of grouped and
  // ungrouped photos stays visible to the resolver.
  std::vector<std::optional<UUID>> photoGroups;
  for (const auto& item : shootingActionItems(model, ids)) photoGroups.push_back(item.liveGroupID);
  std::vector<std::pair<UUID, std::string>> listed;
  listed.reserve(groups.size());
  for (const auto& group : groups) listed.emplace_back(group.id, group.name);
  const auto display = LiveGroupPickerDisplay::resolve(photoGroups, listed);
  switch (display.kind) {
    case LiveGroupPickerDisplay::Kind::group:
      return QString::fromStdString(display.name);
    case LiveGroupPickerDisplay::Kind::mixed:
      return QString::fromStdString(L::text("shooting.workspace.mixed"));
    case LiveGroupPickerDisplay::Kind::unassigned:
      break;
  }
  return QString::fromStdString(L::text("shooting.live.unassigned"));
}

void assignLiveGroupUndoably(ShootingLiveViewContext& context, const std::set<std::string>& ids,
                             const std::optional<UUID>& groupID) {
  // Copied rather than referenced: the undo step keeps its own function even after the view's
  // inputs are replaced.
  AssignFunction assign = context.inputs().onAssignLiveGroup;
  if (!assign) return;
  auto model = modelOf(context);
  // Must be read before the assignment runs, since afterwards the filmstrip may already show the
  // new groups.
  const GroupUndoState before = model ? groupsOf(*model, ids) : GroupUndoState{};
  const std::set<std::string> moved = assign(ids, groupID);
  if (!model) return;
  // Only the photos the host moved are put back, each into the group it had before.
  GroupUndoState changed;
  // With a and b listed before, and a and c reported as moved, only a is kept: b did not move and
  // c has no known earlier group.
  for (const auto& [id, previous] : before) {
    if (moved.contains(id)) changed[id] = previous;
  }
  if (changed.empty()) return;
  const std::set<std::string> restored = keysOf(changed);
  model->registerUndo<GroupUndoState>(
      "undo.group", std::move(changed), [restored](Model& target) { return groupsOf(target, restored); },
      [assign](Model&, const GroupUndoState& state) {
        // One host call per group instead of one per photo: a and c from G1 and b from none become
        // assign({b}, none) and assign({a, c}, G1).
        std::map<std::optional<UUID>, std::set<std::string>> byGroup;
        for (const auto& [id, group] : state) byGroup[group].insert(id);
        for (const auto& [group, members] : byGroup) assign(members, group);
      });
}

void fillShootingGroupMenu(QMenu* menu, ShootingLiveViewContext& context,
                           const std::set<std::string>& photoIDs, ShootingGroupMenuOptions options) {
  if (!menu) return;
  // Cleared before the model is looked up, so a menu without a model ends up empty rather than
  // stale.
  menu->clear();
  auto model = modelOf(context);
  if (!model) return;
  const ShootingLiveViewInputs& inputs = context.inputs();
  menu->setTitle(
      shootingMenuItemText(shootingLiveGroupLabel(*model, inputs.liveGroups, photoIDs).toStdString()));
  menu->setEnabled(!photoIDs.empty());
  auto addGroup = [&](const QString& title, std::optional<UUID> group) {
    QAction* action = menu->addAction(title);
    action->setEnabled(!photoIDs.empty());
    // With the menu as receiver the connection ends with it; the photo IDs and the group are held
    // by value.
    QObject::connect(action, &QAction::triggered, menu,
                     [&context, photoIDs, group] { assignLiveGroupUndoably(context, photoIDs, group); });
  };
  addGroup(QString::fromStdString(L::text("shooting.live.unassigned")), std::nullopt);
  for (const auto& group : inputs.liveGroups) addGroup(shootingMenuItemText(group.name), group.id);
  if (!inputs.onCreateLiveGroup) return;
  menu->addSeparator();
  QAction* create =
      menu->addAction(symbolIcon("plus"), QString::fromStdString(L::text("shooting.live.group.new.menu")));
  create->setEnabled(!photoIDs.empty());
  // A context menu may be gone by the time the sheet confirms; the window it was shown over stays.
  QPointer<QWidget> window = menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
  QObject::connect(create, &QAction::triggered, menu, [&context, photoIDs, options, window] {
    auto* sheet =
        new ShootingGroupMenuSheet(window, [&context, photoIDs, options, window](const std::string& name) {
          // Asked for again here because the inputs may have been replaced while the sheet was
          // open.
          if (!context.inputs().onCreateLiveGroup) return;
          if (!context.inputs().onCreateLiveGroup(name, photoIDs)) {
            showFailure(window, options, L::text("shooting.live.group.failed"));
          }
        });
    sheet->open();
  });
}

}  // namespace kelmora
