/*
 * Switches the workspace between a past library shooting, a completed folder session and whatever
 * was showing before. Both openings first ask the host whether they may run, move the workspace
 * generation on, clear the viewer and strip, then build filmstrip items and publish them before
 * selecting the first visible photo. A library opening reads its photos from the shooting record,
 * while a completed session is rebuilt from its received ledger rows. The parked filmstrip ties
 * the two kinds together: a library opening sets a session's strip aside, receipts keep updating
 * it, and the closing puts it back. Removing sessions records the deletion before the index
 * forgets them.
 */
#include "Mac/Workspace/ShootingWorkspaceHistory.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Receiver/ShootingSessionRecord.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/StandardizationReferenceLibrary.hpp"
#include "Mac/Workspace/ShootingPresentationMirror.hpp"
#include "Mac/Workspace/ShootingReviewFlagsAccess.hpp"
#include "Mac/Workspace/ShootingTransferLedgerAccess.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilters.hpp"
#include "Mac/Workspace/ShootingWorkspaceIntake.hpp"
#include "Mac/Workspace/ShootingWorkspaceMachine.hpp"
#include "Mac/Workspace/ShootingWorkspaceModelValues.hpp"
#include "Mac/Workspace/ShootingWorkspaceParts.hpp"
#include "Mac/Workspace/ShootingWorkspaceSelection.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Observation/PublishedWrite.hpp"
#include "Shared/Camera/ShootingCameraMetadata.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Depth/KelmoraDepthEdit.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Workspace/ShootingOpenSelectionPolicy.hpp"

namespace kelmora {

namespace {

// Both openings pass these two limits, so a library shooting and a completed session start with
// the same viewport size and the same bound on thumbnail warm-up.
constexpr std::int64_t kOpenViewportCount = 8;
constexpr int kOpenColdWarmupLimit = 50;

// Builds an item from the shooting's record and the located path alone. Review marks are not set
// here; the caller adds them once the item has its ID and path.
ShootingFilmstripItem historyItem(const LiveShootingSession& shooting, const LiveShootingPhoto& photo,
                                  const std::string& path, const ShootingDisplayImage& placeholder) {
  ShootingFilmstripItem entry;
  entry.id = photo.photoID;
  entry.path = path;
  entry.thumb = placeholder;
  entry.participatesInLiveGroup = true;
  entry.liveGroupID = photo.groupID;
  // A shooting without attributes, or a photo without an entry in them, leaves the item's
  // assignments at their default.
  if (shooting.photoAttributes) {
    if (auto map = shooting.photoAttributes->find(photo.photoID); map != shooting.photoAttributes->end()) {
      entry.attributeAssignments = map->second.byAttribute;
    }
  }
  entry.mediaType = photo.resolvedMediaType();
  entry.durationSeconds = photo.durationSeconds;
  entry.captureDate = photo.captureDate;
  entry.originalFilename = photo.filename;
  entry.addedAt = photo.addedAt.value_or(photo.receivedAt);
  // Falls back from the modification date to the added date to the receipt date. A photo received
  // at 100 with no other date gets 100 for both values; with an added date of 120 and no
  // modification date, both become 120.
  entry.contentModifiedAt = photo.contentModifiedAt.value_or(photo.addedAt.value_or(photo.receivedAt));
  if (shooting.photoVersions) {
    if (auto versions = shooting.photoVersions->find(photo.photoID);
        versions != shooting.photoVersions->end()) {
      // A photo with an empty version list still counts as one version, so the result here is
      // never 0.
      entry.versionCount = std::max<int>(1, static_cast<int>(versions->second.size()));
    }
  }
  entry.cameraModelDisplay = ShootingCameraMetadata::displayModel(photo.cameraMake, photo.cameraModel);
  entry.captureSource =
      ShootingCameraMetadata::resolveCaptureSource(photo.receiptIdentity, photo.captureSource);
  return entry;
}

// Keeps the order and length of the items, so a strip shown from both lists has each file at its
// item's position.
std::vector<std::filesystem::path> urlsOf(const std::vector<ShootingFilmstripItem>& items) {
  std::vector<std::filesystem::path> urls;
  urls.reserve(items.size());
  for (const auto& entry : items) urls.emplace_back(entry.path);
  return urls;
}

}  // namespace

void ShootingWorkspaceHistory::resetViewerForShooting(bool liveHistory) {
  // The viewer and thumbnails are reset before the strip is emptied, and the thumbnail generation
  // moves on before the thumbnails are dropped, so requests made for the new strip carry the new
  // generation.
  view_.parts->resetViewerForShootingOpen();
  view_.host.advanceThumbGeneration();
  view_.parts->resetThumbnails();
  // The library branch returns early and leaves the capture identities, the latest arrival and the
  // review filter alone. A folder session may be parked behind it, and its later receipts still
  // resolve their claims through those identities.
  if (liveHistory) {
    view_.parts->showViewerThumbnailOnly();
    view_.selection.showFiles({});
    view_.selection.showItems({});
    view_.selection.dropPrimary();
    view_.selection.dropSelected();
    view_.selection.setFollowLatest(false);
    return;
  }
  view_.intake.forgetCaptureIdentities();
  view_.selection.showFiles({});
  view_.selection.showItems({});
  view_.selection.dropPrimary();
  view_.intake.forgetLatest();
  view_.selection.setFollowLatest(false);
  view_.parts->clearViewerSelection();
  view_.filters.resetReviewFilter();
}

void ShootingWorkspaceHistory::selectFirstVisiblePhoto(bool liveHistory) {
  // Selection follows the filtered layout and not the raw strip, so the items and filters must be
  // in place before this runs.
  const auto layout = view_.filters.visibleFilmstripLayout();
  std::vector<std::string> shownIDs;
  for (const auto& shown : layout.items) shownIDs.push_back(shown.id);
  const auto initial = ShootingOpenSelectionPolicy::initialPhotoID(shownIDs);
  if (!initial) {
    view_.selection.dropSelected();
    view_.selection.dropAnchor();
    view_.selection.dropPrimary();
    // Nothing to show: the viewer must not keep the previous shooting's picture or tier.
    if (liveHistory) {
      view_.parts->clearViewerSelection();
      view_.parts->showViewerThumbnailOnly();
    }
    return;
  }
  // The iterator is dereferenced without an end check: this relies on the policy answering with
  // one of the IDs it was given.
  const auto& first = *std::find_if(layout.items.begin(), layout.items.end(),
                                    [&](const auto& shown) { return shown.id == *initial; });
  // The prologue announces that the coming change stems from an opening, so it has to precede the
  // adoption of the photo.
  view_.selection.selectionPrologue(FilmstripSelectionOrigin::shootingOpen, true);
  view_.selection.adoptPhoto(first.id, first.path);
}

bool ShootingWorkspaceHistory::presentLiveHistory(const LiveShootingSession& shooting,
                                                  const OriginalLocator& fileURL) {
  // Refused before anything is changed, so a caller that gets false still has the former
  // workspace. True means the shooting was opened, even when none of its photos could be located.
  if (view_.host.historyOpenBlocked()) {
    if (view_.onHistoryOpenBlocked) view_.onHistoryOpenBlocked();
    return false;
  }
  // A completed review is dropped here so that the parking check below finds no session and does
  // not park the review's strip.
  if (view_.host.isCompletedReview()) view_.host.showSession(std::nullopt);
  view_.host.advanceWorkspaceGeneration();
  reviewingLiveSessionID = shooting.sessionID;
  view_.filters.setFilmstripSort(ShootingFilmstripSort::manual);
  view_.parts->stopExternalEdits();
  // Parking must come before the reset, which empties the strip. The second condition matters when
  // shooting B is opened straight from shooting A: the strip then holds A's items, and parking
  // again would replace the folder session's strip with them.
  if (view_.model.session.value() && !parkedFolderFilmstrip_)
    parkFolderFilmstrip(view_.selection.filmstripItems.value());
  resetViewerForShooting(true);

  liveReviewTitle = shooting.name;
  view_.filters.resetSelectionFilter();
  view_.filters.showSelectionWorkspace(
      {shooting.selections.value_or(PhotoSelectionMap{}),
       shooting.selectionCursors.value_or(std::map<std::string, PhotoSelectionCursor>{}),
       shooting.selectionComparisons.value_or(std::map<std::string, PhotoComparisonDefinition>{})});
  photoCrops = shooting.crops.value_or(std::map<std::string, PhotoCropGeometry>{});
  reloadReferenceSelection(shooting.sessionID);
  if (shooting.edits) {
    // Edits are merged by photo ID: this shooting's values replace earlier ones for the same
    // photo, and entries of shootings opened before stay.
    for (const auto& [photoID, edit] : *shooting.edits) depthEdits_[photoID] = KelmoraDepthEdit::from(edit);
  }
  auto catalog = shooting.attributes.value_or(std::vector<LiveShootingAttribute>{});
  // The stable sort keeps the stored order of attributes that share a sortOrder.
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  view_.host.openLiveBrowse(std::move(catalog));

  std::vector<ShootingFilmstripItem> items;
  std::vector<std::filesystem::path> urls;
  for (const auto& photo : shooting.photos) {
    // A photo whose original cannot be located is left out of the strip. With an empty locator no
    // photo is listed, and the opening still succeeds with nothing selected.
    auto url = fileURL ? fileURL(photo) : std::nullopt;
    if (!url) continue;
    ShootingFilmstripItem entry =
        historyItem(shooting, photo, url->string(), view_.host.placeholderThumbnail());
    const ShootingReviewRecord review = view_.host.reviewRecord(entry.id, entry.path);
    entry.takeMarks(review);
    view_.host.restoreMovedAccess(entry.id, entry.path, review.movedBookmark);
    items.push_back(std::move(entry));
    urls.push_back(*url);
  }
  std::vector<std::pair<std::string, std::filesystem::path>> hydration;
  // The ID and path pairs are copied now because the items are moved into the selection two steps
  // later, while the hydration is scheduled after that.
  for (const auto& entry : items) hydration.emplace_back(entry.id, entry.path);
  view_.selection.showFiles(std::move(urls));
  view_.selection.showItems(std::move(items));
  if (!hydration.empty()) view_.parts->scheduleFilmstripPixelMetaHydration(hydration);
  // Counts what is listed, not what the record holds: 10 photos with 2 not located give 8.
  view_.intake.setLiveOriginalCount(static_cast<std::int64_t>(view_.selection.filmstripItems->size()));
  // The order matters from here: the selection needs the published strip, and the viewport is
  // placed around the selection.
  selectFirstVisiblePhoto(true);
  view_.selection.noteFilmstripViewportAroundSelection(kOpenViewportCount);
  view_.parts->pumpFitPrefetch();
  view_.parts->scheduleColdFilmstripThumbWarmup(kOpenColdWarmupLimit);
  for (const auto& [photoID, crop] : photoCrops.value()) view_.parts->scheduleCroppedFilmstripThumb(photoID);
  view_.workspaceMachine.open(shooting.sessionID);
  return true;
}

// Clears the reviewed shooting's values, then ends in one of three ways: a parked strip is
// restored, the strip is emptied when there is no session, or a session without a parked strip
// keeps what is listed.
void ShootingWorkspaceHistory::dismissLiveHistory() {
  view_.parts->stopExternalEdits();
  reviewingLiveSessionID = std::nullopt;
  view_.filters.setFilmstripSort(ShootingFilmstripSort::manual);
  liveReviewTitle = std::nullopt;
  view_.filters.showSelectionWorkspace({});
  photoCrops = std::map<std::string, PhotoCropGeometry>{};
  referenceCatalog = std::vector<StandardizationReference>{};
  selectedReferenceIDs = std::vector<UUID>{};
  activeReferenceID = std::nullopt;
  view_.filters.resetSelectionFilter();
  view_.host.closeLiveBrowse();
  view_.presentationMirror.closeForShootingExit();
  view_.parts->releaseViewerResources("dismissLiveHistory");

  if (parkedFolderFilmstrip_) {
    auto parked = std::move(*parkedFolderFilmstrip_);
    // Moving the value out leaves the optional engaged, so the reset is what marks nothing as
    // parked. Without it the next library opening would skip parking the running session's strip.
    parkedFolderFilmstrip_.reset();
    view_.selection.showFiles(urlsOf(parked));
    // Passed without a move, since the last parked item is still read below.
    view_.selection.showItems(parked);
    view_.intake.setLiveOriginalCount(0);
    view_.host.noteWorkspaceSuppressed();
    view_.workspaceMachine.close();
    if (!parked.empty()) {
      // Receipts of new photos are appended while parked, so the last item is the most recently
      // listed one.
      const auto& last = parked.back();
      view_.selection.adoptPhoto(last.id, last.path);
    }
    return;
  }
  view_.workspaceMachine.close();
  if (!view_.model.session.value()) {
    view_.selection.showFiles({});
    view_.selection.showItems({});
    view_.selection.dropPrimary();
    view_.selection.dropSelected();
    view_.parts->clearViewerSelection();
  }
}

bool ShootingWorkspaceHistory::presentCompletedSession(const ShootingSessionRecord& record) {
  if (view_.host.historyOpenBlocked()) {
    if (view_.onHistoryOpenBlocked) view_.onHistoryOpenBlocked();
    return false;
  }
  view_.host.advanceWorkspaceGeneration();
  view_.parts->stopExternalEdits();
  // The release runs while the former session is still the one shown, as it does when a completed
  // review is dismissed.
  view_.host.runReviewFolderRelease();
  // The state is set to completed whatever the record says. Intake still accepts receipts for a
  // session in that state, but does not count it as running.
  view_.host.showSession(ShootingSessionWire{record.sessionID, record.startedAt, record.sourceDeviceID,
                                             record.sourceDisplayName, record.destinationMacID,
                                             record.destinationID, record.subfolder, record.filenamePrefix,
                                             ShootingSessionState::completed});
  resetViewerForShooting(false);
  view_.host.showDestinationLabel(record.destinationDisplay);

  std::vector<ShootingTransferRecord> records;
  for (auto& row : view_.ledger.records(record.sessionID)) {
    // Rows that were not received, or have no destination path, have no file to show.
    if (row.status == ShootingPhotoTransferState::received && !row.destinationPath.empty()) {
      records.push_back(std::move(row));
    }
  }
  // Orders by transfer date, then source creation date, and puts undated rows first. A row
  // transferred at 500, one with only a creation date of 300 and one with neither are listed as
  // neither, 300, 500; ties keep the ledger's order.
  auto orderDate = [](const ShootingTransferRecord& row) {
    return row.transferredAt.value_or(row.sourceCreationDate.value_or(Date::distantPast()))
        .secondsSince1970();
  };
  std::stable_sort(records.begin(), records.end(),
                   [&](const auto& a, const auto& b) { return orderDate(a) < orderDate(b); });
  std::vector<ShootingFilmstripItem> items;
  for (const auto& row : records) {
    const ShootingReviewRecord review = view_.host.reviewRecord(row.sourcePhotoIdentity, row.destinationPath);
    // The ledger may still hold the receipt of a photo the user deleted, so it is filtered out
    // here to keep it from returning to the strip.
    if (view_.reviewFlags.isUserDeleted(row.sourcePhotoIdentity)) {
      continue;
    }
    view_.host.restoreMovedAccess(row.sourcePhotoIdentity, row.destinationPath, review.movedBookmark);
    ShootingFilmstripItem entry = view_.host.newIntakeItem(row.sourcePhotoIdentity, row.destinationPath);
    entry.takeMarks(review);
    // An unknown source size is shown as 0 bytes.
    entry.byteCount = row.sourceFileSize.value_or(0);
    items.push_back(std::move(entry));
  }
  view_.selection.showFiles(urlsOf(items));
  view_.selection.showItems(std::move(items));
  view_.selection.setFollowLatest(false);
  selectFirstVisiblePhoto(false);
  view_.selection.noteFilmstripViewportAroundSelection(kOpenViewportCount);
  view_.parts->pumpFitPrefetch();
  view_.parts->scheduleColdFilmstripThumbWarmup(kOpenColdWarmupLimit);
  view_.parts->refreshDestinationLabel();
  if (view_.onStatusChanged) view_.onStatusChanged();
  view_.workspaceMachine.open(record.sessionID);
  return true;
}

void ShootingWorkspaceHistory::dismissCompletedReview() {
  // Makes the call a no-op for a running session or none, so callers need not check first.
  if (!view_.host.isCompletedReview()) return;
  view_.parts->stopExternalEdits();
  view_.presentationMirror.closeForShootingExit();
  view_.parts->releaseViewerResources("dismissCompletedReview");
  view_.host.runReviewFolderRelease();
  view_.workspaceMachine.close();
  view_.host.showSession(std::nullopt);
  view_.selection.emptyStrip();
  view_.intake.forgetLatest();
  view_.parts->clearViewerSelection();
  // Undoes the opening, which turned following off, so that new arrivals can take the selection
  // again.
  view_.selection.setFollowLatest(true);
  if (view_.onStatusChanged) view_.onStatusChanged();
}

bool ShootingWorkspaceHistory::canDeleteSession(const ShootingSessionRecord& record) const {
  // The state of the session in the workspace outranks its record. A record marked completed is
  // still refused while that session is active, and an interrupted one may be deleted although its
  // record is not completed.
  if (const auto& current = view_.model.session.value(); current && current->sessionID == record.sessionID) {
    return current->state == ShootingSessionState::completed ||
           current->state == ShootingSessionState::interrupted;
  }
  return record.completed;
}

void ShootingWorkspaceHistory::removeSessionsFromHistory(const std::set<UUID>& sessionIDs) {
  ShootingSessionIndex& index = view_.sessionIndex ? *view_.sessionIndex : ShootingSessionIndex::shared();
  // Despite its name, this set holds the IDs that will be removed: those asked for that are in the
  // index and may be deleted. Other requested IDs are ignored without an error.
  std::set<UUID> kept;
  for (const auto& record : index.records()) {
    if (sessionIDs.contains(record.sessionID) && canDeleteSession(record)) kept.insert(record.sessionID);
  }
  if (kept.empty()) return;
  // A tombstone not written keeps the IDs for this run and writes them with its next change.
  (void)(view_.tombstone ? *view_.tombstone : ShootingDeletionTombstone::shared()).remember(kept);
  // Without a path from the environment, the snapshot is looked for beside the index file.
  const std::filesystem::path snapshot = view_.cameraSessionSnapshot.value_or(
      index.fileURL().parent_path() / ShootingSessionIndex::snapshotFileName);
  if (auto bytes = FileSystem::readFile(snapshot)) {
    // Parsing with exceptions turned off yields a discarded value for malformed text, which fails
    // the object check. The string check then keeps the typed read from throwing, so an unreadable
    // snapshot is simply left in place.
    const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (json.is_object() && json.contains("sessionID") && json["sessionID"].is_string()) {
      // The snapshot is deleted only when it belongs to a removed session; one of another session
      // stays.
      if (auto id = UUID::parse(json["sessionID"].get<std::string>()); id && kept.contains(*id)) {
        std::error_code error;
        std::filesystem::remove(snapshot, error);
      }
    }
  }
  // The index forgets the sessions after the tombstone was told of them, so a stop between the two
  // steps leaves them listed but already remembered as deleted.
  index.remove(kept);
  if (const auto& current = view_.model.session.value(); current && kept.contains(current->sessionID)) {
    dismissCompletedReview();
  }
}

void ShootingWorkspaceHistory::parkFolderReceipt(const ShootingTransferRecord& record) {
  if (!parkedFolderFilmstrip_) return;
  auto& parked = *parkedFolderFilmstrip_;
  // The ID is matched before the path: a known photo keeps its place and marks and only its path
  // changes. A path held under another ID is left as it is, so one file is not listed twice.
  auto byID = std::find_if(parked.begin(), parked.end(),
                           [&](const auto& item) { return item.id == record.sourcePhotoIdentity; });
  if (byID != parked.end()) {
    byID->path = record.destinationPath;
    return;
  }
  if (std::any_of(parked.begin(), parked.end(),
                  [&](const auto& item) { return item.path == record.destinationPath; })) {
    return;
  }
  parked.push_back(view_.host.newIntakeItem(record.sourcePhotoIdentity, record.destinationPath));
}

void ShootingWorkspaceHistory::forgetLibraryReview() {
  reviewingLiveSessionID = std::nullopt;
  liveReviewTitle = std::nullopt;
}

void ShootingWorkspaceHistory::adoptEditedCrops(const std::map<std::string, PhotoCropGeometry>& crops) {
  photoCrops.setIfChanged(crops);
}

void ShootingWorkspaceHistory::reloadReferenceSelection(const std::optional<UUID>& sessionID) {
  referenceCatalog = StandardizationReferenceLibrary(view_.host.store().root()).list();
  // An explicit session wins over the reviewed shooting. With neither, the catalog is still
  // reloaded and the selection is cleared.
  const std::optional<UUID> target = sessionID ? sessionID : reviewingLiveSessionID.value();
  assignReferenceSelection(target ? view_.host.store().selectionRepair().repairReferenceSelection(*target)
                                  : std::nullopt);
}

void ShootingWorkspaceHistory::showReferenceSelection(std::vector<StandardizationReference> catalog,
                                                      const std::optional<UUID>& sessionID,
                                                      const std::optional<LiveShootingSession>& repaired) {
  // The catalog belongs to the library and not to one shooting, so it is taken even when the
  // selection that came with it is for a shooting no longer reviewed.
  referenceCatalog = std::move(catalog);
  if (sessionID == reviewingLiveSessionID.value()) assignReferenceSelection(repaired);
}

void ShootingWorkspaceHistory::assignReferenceSelection(const std::optional<LiveShootingSession>& repaired) {
  if (!repaired) {
    // Both values are cleared together, so no active reference outlives the selection it came
    // from.
    selectedReferenceIDs = std::vector<UUID>{};
    activeReferenceID = std::nullopt;
    return;
  }
  selectedReferenceIDs = repaired->selectedReferenceIDs.value_or(std::vector<UUID>{});
  activeReferenceID = repaired->activeReferenceID;
}

}  // namespace kelmora
