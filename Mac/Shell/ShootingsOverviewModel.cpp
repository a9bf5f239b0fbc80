/*
 * Joins the shootings screen to the objects that own its data and carry out its actions. Four
 * change signals are merged into one, and inputs() then rereads the values from their owners, so
 * no copy of them is kept here. Actions are passed to the owner, and those that need a file panel
 * ask the host first and stop if it returns no path. Deleting session files is the one action with
 * several steps: plan, take folder access, run the plan, give the access back.
 */
#include "Mac/Shell/ShootingsOverviewModel.hpp"

#include "Mac/Conversion/ImageConvertFinderReveal.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLibraryListing.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"

namespace kelmora {
namespace {

// Runs every release action when it goes out of scope, also when the deletion threw: a folder whose
// access was taken is never left held.
class DestinationReleases {
 public:
  // Takes over the release actions; the caller must hold no second copy that it also runs, or a
  // folder would be released twice.
  explicit DestinationReleases(std::vector<std::function<void()>> releases)
      : releases_(std::move(releases)) {}
  // A destructor may not let an exception out: during unwinding from a failed deletion that would
  // end the program. Each release therefore has its own try block, inside the loop, so the loop
  // goes on to the next one.
  ~DestinationReleases() {
    for (const auto& release : releases_) {
      try {
        // An empty std::function throws when called, so it is skipped here.
        if (release) release();
      } catch (...) {
        // One failing release must not keep the others from running.
      }
    }
  }
  // A copy would run the same releases a second time when it is destroyed, so copying is ruled
  // out.
  DestinationReleases(const DestinationReleases&) = delete;
  DestinationReleases& operator=(const DestinationReleases&) = delete;

 private:
  std::vector<std::function<void()>> releases_;
};

}  // namespace

ShootingsOverviewModel::ShootingsOverviewModel(Sources sources, Host& host) : sources_(sources), host_(host) {
  // The callback captures this, so it must not run once the model is gone. subscriptions_ is
  // declared after changes_ and is therefore destroyed before it.
  const auto forward = [this] { changes_.send(); };
  subscriptions_.push_back(sources_.index.objectWillChange().subscribe(forward));
  subscriptions_.push_back(sources_.liveStatus.objectWillChange().subscribe(forward));
  subscriptions_.push_back(sources_.actions.objectWillChange().subscribe(forward));
  subscriptions_.push_back(sources_.libraries.objectWillChange().subscribe(forward));
}

ShootingsOverviewModel::~ShootingsOverviewModel() = default;

ShootingOverviewThumbnailModel::Sources ShootingsOverviewModel::thumbnailSources() const {
  return ShootingOverviewThumbnailModel::Sources::of(sources_.store, ShootingPhotoFlags::shared());
}

// Reads through the store alone and touches no state of the model that changes, which is what lets
// the size cache call it from its own queue.
std::optional<std::filesystem::path> ShootingsOverviewModel::shootingContainer(const UUID& sessionID) const {
  return sources_.store.places().shootingContainerURL(sessionID);
}

bool ShootingsOverviewModel::isBackedByActiveLibrary(const UUID& sessionID) const {
  return sources_.store.listing().isSessionBackedByActiveLibrary(sessionID);
}

// Builds a fresh snapshot by value on each call, so a later change in a bound object does not
// alter one already handed out. The caller has to ask again after changes() fires.
ShootingsOverviewInputs ShootingsOverviewModel::inputs() const {
  ShootingsOverviewInputs inputs;
  inputs.sessions = sources_.index.sessions().value();
  inputs.liveSessions = sources_.liveStatus.liveHistory.value();
  // Without a live shooting activeLiveSessionID stays empty, and no session in the list is then
  // the active one.
  if (const auto& live = sources_.liveStatus.liveShootingStatus.value())
    inputs.activeLiveSessionID = live->sessionID;
  inputs.openedSessionID = sources_.workspace.reviewingLiveSessionID();
  inputs.openedCrops = sources_.workspace.photoCrops();
  inputs.manageNotice = sources_.receiver.shootingManageNotice();
  inputs.libraries = sources_.libraries.entries.value();
  inputs.transfer = sources_.actions.shootingTransfer.value();
  return inputs;
}

bool ShootingsOverviewModel::canDelete(const ShootingSessionRecord& record) const {
  return sources_.workspace.canDeleteSession(record);
}

void ShootingsOverviewModel::open(const ShootingSessionRecord& record) {
  sources_.workspace.presentCompletedSession(record);
}

void ShootingsOverviewModel::openLive(const UUID& sessionID) {
  (void)sources_.liveStatus.openLiveShootingHistory(sessionID);
}

void ShootingsOverviewModel::newShooting() {
  host_.newShooting();
}

void ShootingsOverviewModel::showPresets() {
  host_.showPresets();
}

void ShootingsOverviewModel::remove(const std::set<UUID>& sessionIDs) {
  sources_.workspace.removeSessionsFromHistory(sessionIDs);
}

ShootingSessionDeletionResult ShootingsOverviewModel::deleteFiles(
    const std::set<UUID>& sessionIDs, ShellOverviewWorkspace::DeletionProgress progress) {
  ShellOverviewWorkspace& workspace = sources_.workspace;
  // The plan decides which of the chosen sessions may go. No plan and a plan without eligible
  // sessions end the same way, before any folder access is taken. With three sessions chosen and
  // one eligible, access is taken for that one only.
  const auto plan = workspace.makeFileDeletionPlan(sessionIDs);
  if (!plan) return ShootingSessionDeletionResult::blockedResult();
  const std::set<UUID> eligible = plan->eligibleSessionIDs();
  if (eligible.empty()) return ShootingSessionDeletionResult::blockedResult();
  // This must be a named local: a temporary would release the access at the end of this statement,
  // before the deletion starts. As a local it is destroyed after the result below has been built,
  // or while an exception leaves the function.
  const DestinationReleases releases(workspace.acquireDestinationReleases(eligible));
  return workspace.executeFileDeletionPlan(*plan, std::move(progress));
}

void ShootingsOverviewModel::duplicateLive(const UUID& sessionID) {
  sources_.actions.duplicateLiveShooting(sessionID);
}

void ShootingsOverviewModel::moveLive(const UUID& sessionID) {
  // Checked before the panel opens, so the user is not asked for a package that could not be used.
  if (!sources_.actions.mayMoveLiveShootingToLibrary(sessionID)) return;
  if (auto package = host_.chooseTargetLibrary()) {
    sources_.actions.moveLiveShootingToLibrary(sessionID, *package);
  }
}

// The target is already known by its identifier here, so unlike moveLive no panel is shown.
void ShootingsOverviewModel::moveLiveToLibrary(const UUID& sessionID, const UUID& libraryID) {
  sources_.actions.moveLiveShooting(sessionID, libraryID);
}

void ShootingsOverviewModel::renameLibrary(const std::string& name) {
  // The result tests false when the rename was refused, and only then does it hold an error to
  // show. A successful rename needs nothing more here.
  if (auto renamed = sources_.libraries.renameActiveLibrary(name); !renamed) {
    sources_.receiver.presentLibraryError(renamed.error());
  }
}

void ShootingsOverviewModel::revealLive(const UUID& sessionID) {
  sources_.actions.showLiveShootingInFinder(sessionID);
}

void ShootingsOverviewModel::locateLive(const UUID& sessionID) {
  // A cancelled panel gives no folder, and the shooting's recorded place is then left alone.
  if (auto folder = host_.chooseShootingFolder()) {
    sources_.actions.locateLiveShooting(sessionID, *folder);
  }
}

void ShootingsOverviewModel::planDeleteLive(const UUID& sessionID,
                                            std::function<void(const ShootingRemovalPlan&)> answer) {
  // The plan comes back through the callback rather than as a return value. Nothing is deleted by
  // this call; deleteLive is the separate step that follows the user's answer.
  sources_.actions.planLiveShootingDelete(sessionID, std::move(answer));
}

void ShootingsOverviewModel::deleteLive(const UUID& sessionID, bool permanently,
                                        const std::vector<std::string>& confirmedUnnamedFiles) {
  sources_.actions.deleteLiveShooting(sessionID, permanently, confirmedUnnamedFiles);
}

void ShootingsOverviewModel::clearManageNotice() {
  sources_.receiver.clearShootingManageNotice();
}

void ShootingsOverviewModel::createLibrary() {
  if (auto package = host_.chooseNewLibrary()) sources_.actions.createShootingLibrary(*package);
}

void ShootingsOverviewModel::openLibrary() {
  if (auto package = host_.chooseLibrary()) sources_.actions.openShootingLibrary(*package);
}

void ShootingsOverviewModel::revealLibrary() {
  // The package path is read at the moment of the call, so after a switch of library the new one
  // is shown.
  sources_.fileManager.reveal({sources_.receiver.shootingStoreRoot()}, std::nullopt);
}

void ShootingsOverviewModel::activateLibrary(const UUID& libraryID) {
  sources_.actions.activateShootingLibrary(libraryID);
}

void ShootingsOverviewModel::forgetLibrary(const UUID& libraryID) {
  sources_.actions.forgetShootingLibrary(libraryID);
}

void ShootingsOverviewModel::useLocalLibrary() {
  sources_.actions.useLocalShootingLibrary();
}

void ShootingsOverviewModel::cancelTransfer() {
  sources_.actions.cancelShootingTransfer();
}

void ShootingsOverviewModel::revealTransfer() {
  sources_.actions.revealTransferResidue();
}

void ShootingsOverviewModel::keepTransferred() {
  sources_.actions.keepTransferredShooting();
}

void ShootingsOverviewModel::deleteTransferred() {
  sources_.actions.deleteTransferredSource();
}

void ShootingsOverviewModel::dismissTransfer() {
  sources_.actions.dismissShootingTransfer();
}

}  // namespace kelmora
