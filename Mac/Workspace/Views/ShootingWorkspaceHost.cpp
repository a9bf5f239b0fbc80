/*
 * Builds the workspace view's inputs from the live side and keeps the one view that receives them.
 * makeInputs() reads the live status once, as a snapshot, and uses it to decide which callbacks
 * are set; the callbacks themselves reach the live side later through a weak pointer. A change in
 * the opened shooting therefore needs a fresh makeInputs() call, whose result goes through
 * update(). The host passes that on only if it differs from what the view already has.
 */
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"

#include <QVBoxLayout>

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"
#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"

namespace kelmora {

namespace {

// A callback that runs `action` on the live side while it exists.
template <class Action>
auto onLive(const std::weak_ptr<ReceiverLiveSide>& weak, Action action) {
  // The lock is taken on each call and held until the action returns, so the live side cannot be
  // destroyed halfway through. Once it is gone the arguments are simply dropped; callbacks that
  // must return a value do their own locking below.
  return [weak, action](auto&&... arguments) {
    if (auto live = weak.lock()) action(*live, std::forward<decltype(arguments)>(arguments)...);
  };
}

}  // namespace

ShootingLiveViewInputs ShootingWorkspaceHost::makeInputs(const Sources& sources) {
  ShootingLiveViewInputs inputs;
  inputs.workspace = sources.workspace;
  inputs.receiver = sources.receiver;
  inputs.sessionIndex = sources.sessionIndex;
  inputs.interactive = true;
  // Copied out of sources, so the callback does not refer to a struct that may be gone by the time
  // it runs.
  std::function<void()> choose = sources.onChooseDestination;
  inputs.onManageDestination = [choose] {
    if (choose) choose();
  };
  std::weak_ptr<ReceiverLiveSide> weak;
  if (sources.live != nullptr) {
    ReceiverLiveStatus& status = sources.live->status();
    inputs.openedLiveSessionID = status.openedLiveSessionID.value();
    inputs.openedLiveStatus = status.openedLiveStatus.value();
    inputs.captureGroupActive = status.liveFocus().openedIsActive();
    // This has to come before the lambdas below, which copy the pointer as it is at that moment.
    // It yields a usable pointer only if a shared_ptr owns the live side; with an empty one every
    // live callback does nothing.
    weak = sources.live->weak_from_this();
  }
  // Set even without a live side, in which case it answers with an empty list, so the view can
  // call it without a check.
  inputs.transferDestinations =
      [weak](const UUID& sourceSessionID) -> std::vector<LibraryShootTransferChoice> {
    auto live = weak.lock();
    if (!live) return {};
    return live->transferTargets(sourceSessionID);
  };
  const bool hasOpened = inputs.openedLiveSessionID.has_value();
  inputs.showsHeader = !hasOpened;
  if (inputs.openedLiveStatus) inputs.liveGroups = inputs.openedLiveStatus->groups;
  // Unset callbacks tell the view that an operation is not on offer, so these are assigned only
  // while a live shooting is opened.
  if (hasOpened) {
    inputs.onAssignLiveGroup = [weak](const std::set<std::string>& ids, std::optional<UUID> group) {
      auto live = weak.lock();
      // An empty set stands for no photos reassigned when the live side is gone; the group
      // creation below answers false in that case.
      return live ? live->groupActions().reassignOpenedLivePhotos(ids, group) : std::set<std::string>{};
    };
    inputs.onCreateLiveGroup = [weak](const std::string& name, const std::set<std::string>& ids) {
      auto live = weak.lock();
      return live && live->groupActions().createLiveGroupForAssignment(name, ids);
    };
    inputs.onAssignAttribute = onLive(weak, [](ReceiverLiveSide& live, const std::set<std::string>& ids,
                                               const UUID& attribute, std::optional<UUID> value) {
      live.groupActions().assignOpenedAttribute(ids, attribute, value);
    });
    inputs.onAttributesChanged =
        onLive(weak, [](ReceiverLiveSide& live) { live.groupActions().refreshOpenedAttributes(); });
    inputs.onTransferToShooting =
        onLive(weak, [](ReceiverLiveSide& live, const UUID& destination, const std::set<std::string>& ids) {
          live.shootingActions().beginShootingTransfer(destination, ids, false);
        });
    inputs.onCreateTransferShooting = onLive(weak, [](ReceiverLiveSide& live, const std::string& name,
                                                      const Date& date, const std::set<std::string>& ids) {
      auto created = live.coordinator().createDormantSession(name, date);
      // A shooting the store could not make starts no transfer and reports nothing.
      if (!created) return;
      live.shootingActions().beginShootingTransfer(created->sessionID, ids, true);
    });
  }
  // Tested apart from the opened shooting above: this callback depends on the capture flag alone,
  // which stays as it was in the fresh inputs when there is no live side.
  if (inputs.captureGroupActive) {
    inputs.onCreateCaptureGroup = onLive(weak, [](ReceiverLiveSide& live, const std::string& name) {
      live.groupActions().createAndActivateLiveGroup(name);
    });
  }
  return inputs;
}

ShootingWorkspaceHost::ShootingWorkspaceHost(ShootingLiveViewInputs inputs,
                                             std::shared_ptr<Defaults> defaults, QWidget* parent,
                                             std::shared_ptr<const ShootingLiveViewParts> parts)
    : QWidget(parent) {
  setObjectName("shootingWorkspaceHost");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The host is the view's Qt parent and deletes it, so view_ is a plain pointer that stays valid
  // for the host's lifetime.
  view_ = new ShootingLiveView(std::move(inputs), std::move(defaults), this, std::move(parts));
  layout->addWidget(view_);
}

// Hides QWidget::update(), so a repaint request through this type needs the base class name. The
// comparison comes before the move, as the inputs are no longer usable afterwards.
bool ShootingWorkspaceHost::update(ShootingLiveViewInputs inputs) {
  if (inputs == view_->inputs()) return false;
  view_->setInputs(std::move(inputs));
  return true;
}

void ShootingWorkspaceHost::setUndoManager(std::shared_ptr<UndoManager> manager) {
  view_->setUndoManager(std::move(manager));
}

}  // namespace kelmora
