/*
 * Passes the receiver's live shooting events on to the workspace model, its topic objects and its
 * removal part. Each call takes a strong reference first, holds it for that one call and does
 * nothing when there is none, so the adapter keeps no target alive between calls. Selection,
 * history and arriving files go through the topics, while attributes and groups go to the model
 * itself. The two members that return a value need an answer even without a target.
 */
#include "Mac/Shell/ShootingLiveWorkspaceShellAdapter.hpp"

#include <utility>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"

namespace kelmora {

ShootingLiveWorkspaceShellAdapter::ShootingLiveWorkspaceShellAdapter(
    std::weak_ptr<ImageCaptureBackgroundShootingService> model, ShootingWorkspaceTopics topics,
    std::weak_ptr<ShootingWorkspaceRemoval> removal)
    : model_(std::move(model)), topics_(std::move(topics)), removal_(std::move(removal)) {}

std::optional<UUID> ShootingLiveWorkspaceShellAdapter::reviewingLiveSessionID() {
  // The strong reference lives until the return value has been copied out of the history, so the
  // model cannot go away in the middle of the read. Without a model the answer is the same as when
  // no shooting is under review.
  auto model = model_.lock();
  return model ? model->history().reviewingLiveSessionID.value() : std::nullopt;
}

// The result is true when there is no history object, and otherwise whatever the history answers.
// False therefore always comes from a history that was really asked, and a caller cannot tell a
// missing window from a successful presentation.
bool ShootingLiveWorkspaceShellAdapter::presentLiveHistory(const LiveShootingSession& session,
                                                           const OriginalLocator& locate) {
  auto history = topics_.history();
  return !history || history->presentLiveHistory(session, locate);
}

void ShootingLiveWorkspaceShellAdapter::dismissLiveHistory() {
  if (auto history = topics_.history()) history->dismissLiveHistory();
}

void ShootingLiveWorkspaceShellAdapter::replaceLiveSelectionWorkspace(
    const PhotoSelectionWorkspace& workspace) {
  if (auto filters = topics_.filters()) filters->replaceLiveSelectionWorkspace(workspace);
}

void ShootingLiveWorkspaceShellAdapter::syncLiveAttributes(const LiveShootingSession& session) {
  if (auto model = model_.lock()) model->syncLiveAttributes(session);
}

void ShootingLiveWorkspaceShellAdapter::applyLiveGroupAssignment(const std::set<std::string>& photoIDs,
                                                                 const std::optional<UUID>& groupID) {
  if (auto model = model_.lock()) model->applyLiveGroupAssignment(photoIDs, groupID);
}

// The model has no separate call for this here: browsing all groups is the group filter set to its
// "all" value.
void ShootingLiveWorkspaceShellAdapter::browseAllGroups() {
  if (auto model = model_.lock()) model->setLiveGroupBrowse(LiveGroupBrowseFilter::all());
}

void ShootingLiveWorkspaceShellAdapter::applyAttributeAssignments(
    const std::map<std::string, LiveShootingPhotoAttributeMap>& assignments) {
  if (auto model = model_.lock()) model->applyAttributeAssignments(assignments);
}

void ShootingLiveWorkspaceShellAdapter::presentLiveOriginal(const LiveOriginalArrival& arrival) {
  // The single arrival is unpacked into separate arguments, so a field added to
  // LiveOriginalArrival reaches the intake from here only if it is also added to this call. The
  // batch version below hands over the whole records.
  if (auto intake = topics_.intake()) {
    intake->presentLiveOriginal(arrival.photoID, arrival.fileURL, arrival.filename, arrival.groupID,
                                arrival.select, arrival.sourceIdentity, arrival.mediaType,
                                arrival.durationSeconds);
  }
}

void ShootingLiveWorkspaceShellAdapter::presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) {
  // The vector is taken by value and moved on, so the batch is not copied again here. Without an
  // intake the arrivals are dropped, not queued.
  if (auto intake = topics_.intake()) intake->presentLiveOriginals(std::move(arrivals));
}

void ShootingLiveWorkspaceShellAdapter::trashPhotos(const std::set<std::string>& photoIDs) {
  // The removal part reports its own failures to the window; the list of trashed photos it returns is not
  // needed here.
  if (auto removal = removal_.lock()) (void)removal->trashPhotos(photoIDs);
}

}  // namespace kelmora
