/*
 * Opens finished or stored shootings in the filmstrip and viewer, closes them again, and deletes
 * sessions from the history. Both open methods first refuse if opening is blocked, then reset the
 * viewer, build entries with the saved review marks laid over them, publish the strip, select the
 * first visible photo and finally open the workspace machine. A live history may be opened over a
 * current session, whose strip is parked and put back on dismissal, whereas a completed session
 * replaces the current one. Deletion goes through canDeleteSession and closes the review if the
 * open session was among those removed.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Camera/ShootingCameraMetadata.hpp"
#include "Shared/Workspace/ShootingOpenSelectionPolicy.hpp"

namespace kelmora {

namespace {

constexpr std::int64_t kOpenViewportCount = 8;
constexpr int kOpenColdWarmupLimit = 50;

// Builds an entry from what the shooting itself stores. Pick, reject, rating and color tag are not
// set here; presentLiveHistory adds them from the review record.
ShootingFilmstripItem historyItem(const LiveShootingSession& shooting, const LiveShootingPhoto& photo,
                                  const std::string& path) {
  ShootingFilmstripItem entry;
  entry.id = photo.photoID;
  entry.path = path;
  entry.thumb = ImageCaptureBackgroundShootingService::placeholderThumb();
  entry.participatesInLiveGroup = true;
  entry.liveGroupID = photo.groupID;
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
  // Falls back from the modification date to the added date and then to the received date, so the
  // field is filled even when both optional dates are missing.
  entry.contentModifiedAt = photo.contentModifiedAt.value_or(photo.addedAt.value_or(photo.receivedAt));
  if (shooting.photoVersions) {
    if (auto versions = shooting.photoVersions->find(photo.photoID);
        versions != shooting.photoVersions->end()) {
      // An empty version list still counts as one version: 0 gives 1, and 3 stays 3.
      entry.versionCount = std::max<int>(1, static_cast<int>(versions->second.size()));
    }
  }
  entry.cameraModelDisplay = ShootingCameraMetadata::displayModel(photo.cameraMake, photo.cameraModel);
  entry.captureSource =
      ShootingCameraMetadata::resolveCaptureSource(photo.receiptIdentity, photo.captureSource);
  return entry;
}

// Keeps the order of the items, so filmstrip and filmstripItems match index by index when both are
// set from the same list.
std::vector<std::filesystem::path> urlsOf(const std::vector<ShootingFilmstripItem>& items) {
  std::vector<std::filesystem::path> urls;
  urls.reserve(items.size());
  for (const auto& entry : items) urls.emplace_back(entry.path);
  return urls;
}

}  // namespace

// The live branch leaves the latest received photo, its preview, the capture identities and the
// review filter untouched, because a session may still be current behind the history. The other
// branch clears those as well.
void ImageCaptureBackgroundShootingService::resetViewerForShooting(bool liveHistory) {
  parts_->resetViewerForShootingOpen();
  fileExistsCache.clear();
  ++thumbGeneration_;
  parts_->resetThumbnails();
  if (liveHistory) {
    filmstrip = std::vector<std::filesystem::path>{};
    filmstripItems = std::vector<ShootingFilmstripItem>{};
    cameraMetadataHydratedIDs.clear();
    selectedPhotoID = std::nullopt;
    selectedPhotoIDs = std::set<std::string>{};
    followLatest = false;
    return;
  }
  captureIdentityByClaim.clear();
  filmstrip = std::vector<std::filesystem::path>{};
  filmstripItems = std::vector<ShootingFilmstripItem>{};
  cameraMetadataHydratedIDs.clear();
  selectedPhotoID = std::nullopt;
  latestReceivedPhotoID = std::nullopt;
  latestPreviewURL = std::nullopt;
  followLatest = false;
  parts_->clearViewerSelection();
  reviewFilter = ShootingReviewFilter::all;
}

// Selects from the filtered and sorted layout rather than from filmstripItems, so the items,
// filters and sort order must be published before this is called. If nothing is visible, the
// selection and its anchor are cleared.
void ImageCaptureBackgroundShootingService::selectFirstVisiblePhoto(bool liveHistory) {
  const auto layout = visibleFilmstripLayout();
  std::vector<std::string> shownIDs;
  for (const auto& shown : layout.items) shownIDs.push_back(shown.id);
  const auto initial = ShootingOpenSelectionPolicy::initialPhotoID(shownIDs);
  if (!initial) {
    selectedPhotoIDs = std::set<std::string>{};
    selectionAnchorID.reset();
    selectedPhotoID = std::nullopt;
    if (liveHistory) parts_->clearViewerSelection();
    return;
  }
  // The result is dereferenced without a check, which relies on the policy returning one of the
  // ids passed to it.
  const auto& first = *std::find_if(layout.items.begin(), layout.items.end(),
                                    [&](const auto& shown) { return shown.id == *initial; });
  selection_.selectionPrologue(FilmstripSelectionOrigin::shootingOpen, true);
  selectedPhotoIDs = std::set<std::string>{first.id};
  selectionAnchorID = first.id;
  beginViewerSelection(first.id, first.path);
}

// Photos for which fileURL gives no location are left out, and an empty fileURL leaves out all of
// them, so the history can open with an empty strip and still return true. A false result means
// opening was blocked and nothing was changed here.
bool ImageCaptureBackgroundShootingService::presentLiveHistory(const LiveShootingSession& shooting,
                                                               const OriginalLocator& fileURL) {
  if (historyOpenBlocked()) {
    if (onHistoryOpenBlocked) onHistoryOpenBlocked();
    return false;
  }
  // Dropping a completed review first keeps its strip from being parked below as if it belonged to
  // a running session.
  if (isCompletedReview()) session = std::nullopt;
  ++workspaceGeneration_;
  reviewingLiveSessionID = shooting.sessionID;
  filmstripSort = ShootingFilmstripSort::manual;
  parts_->stopExternalEdits();
  // Must run before resetViewerForShooting, which empties filmstripItems. A strip that is already
  // parked is kept: opening history B while history A is showing would otherwise park A's photos
  // over the session's own.
  if (session.value() && !parkedFolderFilmstrip) parkedFolderFilmstrip = filmstripItems.value();
  resetViewerForShooting(true);

  liveReviewTitle = shooting.name;
  selectionFilter = PhotoSelectionSlice::all;
  liveSelections = shooting.selections.value_or(PhotoSelectionMap{});
  liveSelectionCursors = shooting.selectionCursors.value_or(std::map<std::string, PhotoSelectionCursor>{});
  liveSelectionComparisons =
      shooting.selectionComparisons.value_or(std::map<std::string, PhotoComparisonDefinition>{});
  photoCrops = shooting.crops.value_or(std::map<std::string, PhotoCropGeometry>{});
  reloadReferenceSelection(shooting.sessionID);
  if (shooting.edits) {
    // Merged by photo id, so edits already held for photos outside this shooting stay in
    // depthEdits.
    for (const auto& [photoID, edit] : *shooting.edits) depthEdits[photoID] = KelmoraDepthEdit::from(edit);
  }
  // Both filters start open and the catalog is sorted before the strip is published, so the first
  // selection isn't narrowed by the filter of a previously shown shooting.
  liveGroupBrowse = LiveGroupBrowseFilter::all();
  liveGroupBrowseEnabled = true;
  attributeBrowse = LiveShootingAttributeBrowseFilter::none();
  auto catalog = shooting.attributes.value_or(std::vector<LiveShootingAttribute>{});
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  liveAttributeCatalog = std::move(catalog);

  std::vector<ShootingFilmstripItem> items;
  std::vector<std::filesystem::path> urls;
  for (const auto& photo : shooting.photos) {
    auto url = fileURL ? fileURL(photo) : std::nullopt;
    if (!url) continue;
    ShootingFilmstripItem entry = historyItem(shooting, photo, url->string());
    const ShootingReviewRecord review = reviewRecord(entry.id, entry.path);
    entry.pick = review.pick;
    entry.reject = review.reject;
    // Stored ratings are forced into 0 to 5 before narrowing to int: 7 becomes 5 and -1 becomes 0.
    entry.rating = static_cast<int>(std::clamp<std::int64_t>(review.rating, 0, 5));
    entry.colorTag = review.colorTag;
    restoreMovedAccess(entry.id, entry.path, review.movedBookmark);
    // The item and its location are appended together, after the skip above, to keep the two lists
    // aligned.
    items.push_back(std::move(entry));
    urls.push_back(*url);
  }
  std::vector<std::pair<std::string, std::filesystem::path>> hydration;
  // Collected here because items is moved away when the strip is published.
  for (const auto& entry : items) hydration.emplace_back(entry.id, entry.path);
  filmstrip = std::move(urls);
  filmstripItems = std::move(items);
  if (!hydration.empty()) parts_->scheduleFilmstripPixelMetaHydration(hydration);
  // Counts the photos that got a location, not shooting.photos: 10 photos with 2 unresolved give
  // 8.
  liveOriginalCount = static_cast<std::int64_t>(filmstripItems->size());
  selectFirstVisiblePhoto(true);
  noteFilmstripViewportAroundSelection(kOpenViewportCount);
  parts_->pumpFitPrefetch();
  parts_->scheduleColdFilmstripThumbWarmup(kOpenColdWarmupLimit);
  for (const auto& [photoID, crop] : photoCrops.value()) parts_->scheduleCroppedFilmstripThumb(photoID);
  workspaceMachine_.open(shooting.sessionID);
  return true;
}

// Clears the state of the reviewed shooting, then takes one of three ways out: a parked strip is
// restored, a current session without a parked strip keeps the filmstrip as it stands, and with no
// session at all the strip and selection are emptied.
void ImageCaptureBackgroundShootingService::dismissLiveHistory() {
  parts_->stopExternalEdits();
  reviewingLiveSessionID = std::nullopt;
  filmstripSort = ShootingFilmstripSort::manual;
  liveReviewTitle = std::nullopt;
  liveSelections = PhotoSelectionMap{};
  liveSelectionCursors = std::map<std::string, PhotoSelectionCursor>{};
  liveSelectionComparisons = std::map<std::string, PhotoComparisonDefinition>{};
  photoCrops = std::map<std::string, PhotoCropGeometry>{};
  referenceCatalog = std::vector<StandardizationReference>{};
  selectedReferenceIDs = std::vector<UUID>{};
  activeReferenceID = std::nullopt;
  selectionFilter = PhotoSelectionSlice::all;
  liveGroupBrowseEnabled = false;
  liveGroupBrowse = LiveGroupBrowseFilter::all();
  attributeBrowse = LiveShootingAttributeBrowseFilter::none();
  liveAttributeCatalog = std::vector<LiveShootingAttribute>{};
  presentationMirror_.closeForShootingExit();
  parts_->releaseViewerResources("dismissLiveHistory");

  if (parkedFolderFilmstrip) {
    // The optional is reset after the move because a moved-from optional still holds a value, and
    // the next presentLiveHistory would then not park a strip.
    auto parked = std::move(*parkedFolderFilmstrip);
    parkedFolderFilmstrip.reset();
    filmstrip = urlsOf(parked);
    // Copied rather than moved, since the last entry of parked is read below.
    filmstripItems = parked;
    liveOriginalCount = 0;
    workspaceSuppressed = true;
    workspaceMachine_.close();
    if (!parked.empty()) {
      // The restored strip selects its last entry, unlike opening a shooting, which goes through
      // selectFirstVisiblePhoto.
      const auto& last = parked.back();
      selectedPhotoIDs = std::set<std::string>{last.id};
      selectionAnchorID = last.id;
      beginViewerSelection(last.id, last.path);
    }
    return;
  }
  workspaceMachine_.close();
  if (!session.value()) {
    filmstrip = std::vector<std::filesystem::path>{};
    filmstripItems = std::vector<ShootingFilmstripItem>{};
    cameraMetadataHydratedIDs.clear();
    selectedPhotoID = std::nullopt;
    selectedPhotoIDs = std::set<std::string>{};
    parts_->clearViewerSelection();
  }
}

// Rebuilds the strip of a stored session from the transfer ledger. Without a ledger callback there
// are no rows, and the session opens with an empty strip.
bool ImageCaptureBackgroundShootingService::presentCompletedSession(const ShootingSessionRecord& record) {
  if (historyOpenBlocked()) {
    if (onHistoryOpenBlocked) onHistoryOpenBlocked();
    return false;
  }
  ++workspaceGeneration_;
  parts_->stopExternalEdits();
  runReviewFolderRelease();
  session =
      ShootingSessionWire{record.sessionID,         record.startedAt,        record.sourceDeviceID,
                          record.sourceDisplayName, record.destinationMacID, record.destinationID,
                          record.subfolder,         record.filenamePrefix,   ShootingSessionState::completed};
  resetViewerForShooting(false);
  destinationLabel = record.destinationDisplay;

  std::vector<ShootingTransferRecord> records;
  if (environment_.ledger.records) {
    for (auto& row : environment_.ledger.records(record.sessionID)) {
      // Rows that were not received, or that have no destination path, have no file to show and
      // are dropped.
      if (row.status == ShootingPhotoTransferState::received && !row.destinationPath.empty()) {
        records.push_back(std::move(row));
      }
    }
  }
  // Orders by transfer time, then by the source's creation date. A row with neither counts as the
  // distant past and comes first; rows with equal dates keep the ledger's order because the sort
  // is stable.
  auto orderDate = [](const ShootingTransferRecord& row) {
    return row.transferredAt.value_or(row.sourceCreationDate.value_or(Date::distantPast()))
        .secondsSince1970();
  };
  std::stable_sort(records.begin(), records.end(),
                   [&](const auto& a, const auto& b) { return orderDate(a) < orderDate(b); });
  std::vector<ShootingFilmstripItem> items;
  for (const auto& row : records) {
    const ShootingReviewRecord review = reviewRecord(row.sourcePhotoIdentity, row.destinationPath);
    // Checked before restoreMovedAccess, so access isn't restored for photos the user has deleted.
    // The callback is optional, and without it no photo is skipped.
    if (environment_.reviewFlags.isUserDeleted &&
        environment_.reviewFlags.isUserDeleted(row.sourcePhotoIdentity)) {
      continue;
    }
    restoreMovedAccess(row.sourcePhotoIdentity, row.destinationPath, review.movedBookmark);
    ShootingFilmstripItem entry = newIntakeItem(row.sourcePhotoIdentity, row.destinationPath);
    entry.pick = review.pick;
    entry.reject = review.reject;
    entry.rating = static_cast<int>(std::clamp<std::int64_t>(review.rating, 0, 5));
    entry.colorTag = review.colorTag;
    // An unknown file size is shown as 0.
    entry.byteCount = row.sourceFileSize.value_or(0);
    items.push_back(std::move(entry));
  }
  filmstrip = urlsOf(items);
  filmstripItems = std::move(items);
  followLatest = false;
  selectFirstVisiblePhoto(false);
  noteFilmstripViewportAroundSelection(kOpenViewportCount);
  parts_->pumpFitPrefetch();
  parts_->scheduleColdFilmstripThumbWarmup(kOpenColdWarmupLimit);
  parts_->refreshDestinationLabel();
  if (onStatusChanged) onStatusChanged();
  workspaceMachine_.open(record.sessionID);
  return true;
}

// Does nothing unless a completed review is open, so callers may call it without checking first.
// It turns followLatest back on, which opening the review had switched off.
void ImageCaptureBackgroundShootingService::dismissCompletedReview() {
  if (!isCompletedReview()) return;
  parts_->stopExternalEdits();
  presentationMirror_.closeForShootingExit();
  parts_->releaseViewerResources("dismissCompletedReview");
  runReviewFolderRelease();
  workspaceMachine_.close();
  session = std::nullopt;
  filmstrip = std::vector<std::filesystem::path>{};
  filmstripItems = std::vector<ShootingFilmstripItem>{};
  cameraMetadataHydratedIDs.clear();
  selectedPhotoID = std::nullopt;
  selectedPhotoIDs = std::set<std::string>{};
  selectionAnchorID.reset();
  latestReceivedPhotoID = std::nullopt;
  latestPreviewURL = std::nullopt;
  parts_->clearViewerSelection();
  followLatest = true;
  if (onStatusChanged) onStatusChanged();
}

bool ImageCaptureBackgroundShootingService::canDeleteSession(const ShootingSessionRecord& record) const {
  // For the session that is currently open its own state decides and the record is ignored: a
  // record marked completed is still refused while the open session is neither completed nor
  // interrupted.
  if (const auto& current = session.value(); current && current->sessionID == record.sessionID) {
    return current->state == ShootingSessionState::completed ||
           current->state == ShootingSessionState::interrupted;
  }
  return record.completed;
}

// Ids that are unknown to the index or that canDeleteSession refuses are dropped without notice;
// if none remain, nothing is touched.
void ImageCaptureBackgroundShootingService::removeSessionsFromHistory(const std::set<UUID>& sessionIDs) {
  ShootingSessionIndex& index =
      environment_.sessionIndex ? *environment_.sessionIndex : ShootingSessionIndex::shared();
  // Despite its name, this collects the sessions that will be deleted.
  std::set<UUID> kept;
  for (const auto& record : index.records()) {
    if (sessionIDs.contains(record.sessionID) && canDeleteSession(record)) kept.insert(record.sessionID);
  }
  if (kept.empty()) return;
  (environment_.tombstone ? *environment_.tombstone : ShootingDeletionTombstone::shared()).remember(kept);
  const std::filesystem::path snapshot = environment_.cameraSessionSnapshot.value_or(
      index.fileURL().parent_path() / ShootingSessionIndex::snapshotFileName);
  if (auto bytes = FileSystem::readFile(snapshot)) {
    // Parsing is told not to throw; malformed content gives a discarded value that fails
    // is_object(), and the snapshot is left in place.
    const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (json.is_object() && json.contains("sessionID") && json["sessionID"].is_string()) {
      // The snapshot holds one session id and is removed only if that session is being deleted.
      if (auto id = UUID::parse(json["sessionID"].get<std::string>()); id && kept.contains(*id)) {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing, so the index is still
        // updated afterwards.
        std::filesystem::remove(snapshot, error);
      }
    }
  }
  index.remove(kept);
  if (const auto& current = session.value(); current && kept.contains(current->sessionID)) {
    dismissCompletedReview();
  }
}

// The catalog is reloaded in every case, while the selection needs a target: the given id or,
// failing that, the live session under review. With no target, or when the repair returns nothing,
// the selected and active references are both cleared, so neither outlives the shooting it came
// from.
void ImageCaptureBackgroundShootingService::reloadReferenceSelection(const std::optional<UUID>& sessionID) {
  referenceCatalog = StandardizationReferenceLibrary(store().root()).list();
  const std::optional<UUID> target = sessionID ? sessionID : reviewingLiveSessionID.value();
  std::optional<LiveShootingSession> repaired =
      target ? store().selectionRepair().repairReferenceSelection(*target) : std::nullopt;
  if (!repaired) {
    selectedReferenceIDs = std::vector<UUID>{};
    activeReferenceID = std::nullopt;
    return;
  }
  selectedReferenceIDs = repaired->selectedReferenceIDs.value_or(std::vector<UUID>{});
  activeReferenceID = repaired->activeReferenceID;
}

}  // namespace kelmora
