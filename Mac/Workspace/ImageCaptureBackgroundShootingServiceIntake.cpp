/*
 * Puts received photos into the filmstrip by two routes. A transfer record goes through
 * ingestCommittedReceipt one at a time, while live originals arrive in batches that hop to the
 * main queue and are merged there. Both routes settle which photo ID to use, add the URL and the
 * item, copy the review marks onto the item, decide whether the photo takes the selection, and
 * finally ask for a thumbnail. That order matters: the selection step works on a photo already in
 * the strip, and the thumbnail request compares against the selection that results.
 */
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Camera/ShootingCameraMetadata.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora {

namespace {

// A completed session still accepts receipts, so a transfer that commits after the end is not
// lost; an interrupted one does not.
bool sessionAcceptsIntake(ShootingSessionState state) {
  return state == ShootingSessionState::starting || state == ShootingSessionState::active ||
         state == ShootingSessionState::ending || state == ShootingSessionState::completed;
}

// Unlike the intake test above, completed counts as not running, and so does having no session.
bool sessionIsRunning(const std::optional<ShootingSessionWire>& session) {
  return session &&
         (session->state == ShootingSessionState::starting ||
          session->state == ShootingSessionState::active || session->state == ShootingSessionState::ending);
}

std::vector<LiveShootingAttribute> sortedCatalog(
    const std::optional<std::vector<LiveShootingAttribute>>& attributes) {
  std::vector<LiveShootingAttribute> catalog = attributes.value_or(std::vector<LiveShootingAttribute>{});
  // Stable, so attributes with equal sortOrder keep their stored order from one refresh to the
  // next.
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  return catalog;
}

}  // namespace

// Resolves a claim to the ID of the item that already shows the photo, trying the remembered
// mapping, then an equal ID, then an equal path. If item A sits at /s/1.jpg and claim B arrives
// for that path, the result is A, and B maps to A from then on. An unmatched claim becomes its own
// ID.
std::string ImageCaptureBackgroundShootingService::logicalFilmstripIdentity(const std::string& claim,
                                                                            const std::string& path) {
  if (auto mapped = captureIdentityByClaim.find(claim); mapped != captureIdentityByClaim.end()) {
    return mapped->second;
  }
  const auto& items = filmstripItems.value();
  if (std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.id == claim; })) {
    return claim;
  }
  for (const auto& item : items) {
    if (item.path == path) {
      // Remembering the match spares later calls the scan and keeps the claim on this item even if
      // the item's path changes. ingestCommittedReceipt also reads this entry after resolving the
      // ID.
      captureIdentityByClaim[claim] = item.id;
      return item.id;
    }
  }
  return claim;
}

// Adds or refreshes one received photo. With allowMissing the disk is checked, and an absent file
// still gets an item but no URL and no thumbnail; without it the caller must have checked that the
// file exists. live controls progress publishing, and updatesSelection must be true for the photo
// to be able to take the selection.
void ImageCaptureBackgroundShootingService::ingestCommittedReceipt(const ShootingTransferRecord& record,
                                                                   bool live, bool allowMissing,
                                                                   bool updatesSelection) {
  const auto& current = session.value();
  if (!current || !sessionAcceptsIntake(current->state) || record.sessionID != current->sessionID ||
      record.status != ShootingPhotoTransferState::received || record.destinationPath.empty()) {
    return;
  }
  // The strip on screen belongs to the reviewed session here, so the receipt is parked instead of
  // being mixed into it; progress is still published.
  if (reviewingLiveSessionID.value() && parkedFolderFilmstrip) {
    parkFolderReceipt(record);
    if (live) publishProgress(record.sourcePhotoIdentity);
    return;
  }

  const std::filesystem::path url(record.destinationPath);
  const std::string path = url.string();
  bool listed = true;
  if (allowMissing) {
    std::error_code error;
    // The error_code overload does not throw; a failed check returns false and counts as missing.
    listed = std::filesystem::exists(url, error);
  }
  const std::string photoID = logicalFilmstripIdentity(record.sourcePhotoIdentity, path);
  latestReceivedPhotoID = photoID;
  latestPreviewURL = url;
  icbg("SHOOT UI received photo id=" + photoID);
  if (listed && std::find(filmstrip->begin(), filmstrip->end(), url) == filmstrip->end()) {
    filmstrip.update([&](auto& urls) { urls.push_back(url); });
  }

  const ShootingReviewRecord review = reviewRecord(photoID, path);
  // Changes are made on a copy and assigned back once. The target reference points into this copy,
  // so it must not be used after the move below.
  auto items = filmstripItems.value();
  auto existing =
      std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == photoID; });
  // A repeated receipt finds its item and refreshes path and marks instead of adding a second one.
  ShootingFilmstripItem& target =
      existing != items.end() ? *existing : items.emplace_back(newIntakeItem(photoID, path));
  target.path = path;
  target.pick = review.pick;
  target.reject = review.reject;
  // Clamped while still 64 bits wide, so a huge stored value becomes 5 rather than wrapping when
  // narrowed; -1 becomes 0.
  target.rating = static_cast<int>(std::clamp<std::int64_t>(review.rating, 0, 5));
  target.colorTag = review.colorTag;
  restoreMovedAccess(photoID, path, review.movedBookmark);
  filmstripItems = std::move(items);

  std::string captureIdentity = record.sourcePhotoIdentity;
  if (auto mapped = captureIdentityByClaim.find(record.sourcePhotoIdentity);
      mapped != captureIdentityByClaim.end()) {
    captureIdentity = mapped->second;
  }
  // USB transport never counts as the phone. Otherwise an identity such as "file:x" does not
  // count, while "file:x|s:1" or one without the "file:" prefix does.
  const bool fromPhone =
      record.transport != ShootingTransport::imageCaptureUSB &&
      (!captureIdentity.starts_with("file:") || captureIdentity.find("|s:") != std::string::npos);
  // A phone photo only fills an empty selection. Others follow the latest, unless navigation is
  // blocked or two or more photos are selected, which would collapse the user's multiple
  // selection.
  const bool select =
      fromPhone ? !selectedPhotoID.value().has_value()
                : followLatest.value() && !blocksFollowLatestNavigation && selectedPhotoIDs->size() < 2;
  if (updatesSelection && select) {
    alignAttributeBrowseForFollowLatest(photoID);
    // Checked after the browse alignment, so the filters are judged in the state it leaves. A
    // photo they hide does not take the selection.
    if (const auto* listedItem = item(photoID);
        listedItem && passesFilmstripFilters(listedItem, std::nullopt)) {
      selectedPhotoIDs = std::set<std::string>{photoID};
      selectionAnchorID = photoID;
      beginViewerSelection(photoID, path);
    }
  }
  if (listed) {
    parts_->requestThumbnail(photoID, url, selectedPhotoID.value() == photoID, thumbGeneration());
  }
  if (live) publishProgress(record.sourcePhotoIdentity);
}

// Rebuilds the strip from the ledger without publishing progress or moving the selection. Records
// of a session other than the current one are dropped by the checks in ingestCommittedReceipt.
void ImageCaptureBackgroundShootingService::replayReceivedReceipts(const UUID& sessionID) {
  for (const auto& record : environment_.ledger->records(sessionID)) {
    if (record.status != ShootingPhotoTransferState::received || record.destinationPath.empty()) continue;
    // Without this, photos the user deleted would return to the strip on replay.
    if (environment_.reviewFlags->isUserDeleted(record.sourcePhotoIdentity)) {
      continue;
    }
    std::error_code error;
    if (!std::filesystem::exists(record.destinationPath, error)) continue;
    ingestCommittedReceipt(record, false, false, false);
  }
}

void ImageCaptureBackgroundShootingService::presentLiveOriginal(
    const std::string& photoID, const std::filesystem::path& fileURL, const std::string& filename,
    const std::optional<UUID>& groupID, std::optional<bool> select, const std::string& sourceIdentity,
    ShootingMediaType mediaType, std::optional<double> durationSeconds) {
  presentLiveOriginals(
      {{photoID, fileURL, filename, groupID, select, sourceIdentity, mediaType, durationSeconds}});
}

// On the main queue the batch is shown before this returns; from another thread it is queued, and
// the caller cannot rely on the strip having changed yet.
void ImageCaptureBackgroundShootingService::presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) {
  if (arrivals.empty()) return;
  if (DispatchQueue::main().isCurrent()) {
    presentLiveOriginalsOnMain(std::move(arrivals));
    return;
  }
  // A weak reference keeps a queued batch from prolonging the service's life; if the service is
  // gone, the batch is dropped.
  std::weak_ptr<ImageCaptureBackgroundShootingService> weak = weak_from_this();
  DispatchQueue::main().async([weak, arrivals = std::move(arrivals)]() mutable {
    if (auto model = weak.lock()) model->presentLiveOriginalsOnMain(std::move(arrivals));
  });
}

void ImageCaptureBackgroundShootingService::presentLiveOriginalsOnMain(
    std::vector<LiveOriginalArrival> arrivals) {
  // Photos already listed (or twice in this batch) are left as they are.
  std::set<std::string> listedIDs;
  for (const auto& listed : filmstripItems.value()) listedIDs.insert(listed.id);
  // insert reports false for an ID already seen: with A listed, a batch of A, B, B shrinks to a
  // single B.
  std::erase_if(arrivals, [&](const LiveOriginalArrival& arrival) {
    return !listedIDs.insert(arrival.photoID).second;
  });
  if (arrivals.empty()) return;

  std::set<std::string> listedURLs;
  for (const auto& url : filmstrip.value()) listedURLs.insert(url.string());
  std::vector<std::filesystem::path> newURLs;
  for (const auto& arrival : arrivals) {
    // URLs are deduplicated apart from IDs, so two new IDs sharing one file add two items but one
    // URL.
    if (listedURLs.insert(arrival.fileURL.string()).second) newURLs.push_back(arrival.fileURL);
  }
  if (!newURLs.empty()) {
    filmstrip.update([&](auto& urls) { urls.insert(urls.end(), newURLs.begin(), newURLs.end()); });
  }

  // Only these photos' records are read: a copy of the whole shooting per batch would cost more than
  // the batch as the shooting grows.
  std::optional<UUID> shootingID = reviewingLiveSessionID.value();
  // A session under review takes precedence over the current one as the source of stored details.
  if (!shootingID && session.value()) shootingID = session.value()->sessionID;
  std::optional<LiveShootingStore::ShootingPhotoSlice> stored;
  if (shootingID) {
    std::set<std::string> ids;
    for (const auto& arrival : arrivals) ids.insert(arrival.photoID);
    stored = store().sessionPhotos(*shootingID, ids);
  }
  std::map<std::string, const LiveShootingPhoto*> storedPhotos;
  if (stored) {
    // The map points into stored->photos, so stored must stay unchanged until the entries are
    // built.
    for (const auto& photo : stored->photos) storedPhotos.emplace(photo.photoID, &photo);
    liveAttributeCatalog = sortedCatalog(stored->attributes);
  }

  std::vector<ShootingFilmstripItem> entries;
  entries.reserve(arrivals.size());
  for (const auto& arrival : arrivals) {
    ShootingFilmstripItem entry;
    entry.id = arrival.photoID;
    entry.path = arrival.fileURL.string();
    entry.thumb = placeholderThumb();
    entry.participatesInLiveGroup = true;
    entry.liveGroupID = arrival.groupID;
    // A photo whose filename has a video container is shown as video; other media types are kept
    // as given.
    entry.mediaType = arrival.mediaType == ShootingMediaType::photo &&
                              ShootingMediaRules::isVideoContainer(arrival.filename)
                          ? ShootingMediaType::video
                          : arrival.mediaType;
    entry.durationSeconds = arrival.durationSeconds;
    entry.originalFilename = arrival.filename;
    if (stored) {
      if (auto found = storedPhotos.find(arrival.photoID); found != storedPhotos.end()) {
        const LiveShootingPhoto& photo = *found->second;
        entry.captureDate = photo.captureDate;
        entry.addedAt = photo.addedAt.value_or(photo.receivedAt);
        // Falls back from modification date to added date to received date, so the item gets a
        // date even when only receivedAt is known.
        entry.contentModifiedAt = photo.contentModifiedAt.value_or(photo.addedAt.value_or(photo.receivedAt));
        entry.cameraModelDisplay = ShootingCameraMetadata::displayModel(photo.cameraMake, photo.cameraModel);
        entry.captureSource =
            ShootingCameraMetadata::resolveCaptureSource(photo.receiptIdentity, photo.captureSource);
      }
      if (auto map = stored->photoAttributes.find(arrival.photoID); map != stored->photoAttributes.end()) {
        entry.attributeAssignments = map->second.byAttribute;
      }
    } else {
      // With no stored slice, one clock reading serves both dates. A slice that lacks this photo
      // leaves them at their defaults instead.
      entry.addedAt = Date::now();
      entry.contentModifiedAt = entry.addedAt;
    }
    const ShootingReviewRecord review = reviewRecord(arrival.photoID, entry.path);
    entry.pick = review.pick;
    entry.reject = review.reject;
    entry.rating = static_cast<int>(std::clamp<std::int64_t>(review.rating, 0, 5));
    entry.colorTag = review.colorTag;
    restoreMovedAccess(arrival.photoID, entry.path, review.movedBookmark);
    entries.push_back(std::move(entry));
  }

  // Each photo decides as if the ones before it had been shown one by one: the last that would take the
  // selection takes it, and the selection changes once.
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    const LiveOriginalArrival& arrival = arrivals[i];
    const bool hasSelection = chosen.has_value() || selectedPhotoID.value().has_value();
    // Once an arrival is chosen, the selection counts as one photo. With three selected, an
    // explicit select on the first arrival lets a following "file:" arrival take over if
    // followLatest is on.
    const std::size_t selectedCount = chosen ? 1 : selectedPhotoIDs->size();
    bool decision = false;
    if (arrival.select) {
      decision = *arrival.select;
    } else if (arrival.sourceIdentity.starts_with("file:") &&
               arrival.sourceIdentity.find("|s:") == std::string::npos) {
      decision = followLatest.value() && !blocksFollowLatestNavigation && selectedCount < 2;
    } else {
      decision = !hasSelection;
    }
    // The block overrules even an explicit select. With nothing selected or blocked, two phone
    // arrivals choose the first, while two "file:" arrivals under followLatest choose the second.
    if (decision && !blocksFollowLatestNavigation) chosen = i;
  }

  if (!sessionIsRunning(session.value())) liveGroupBrowseEnabled = true;
  filmstripItems.update([&](auto& items) {
    items.insert(items.end(), std::make_move_iterator(entries.begin()),
                 std::make_move_iterator(entries.end()));
  });
  // Duplicates were erased earlier, so only newly listed photos are counted.
  liveOriginalCount = liveOriginalCount.value() + static_cast<std::int64_t>(arrivals.size());
  latestPreviewURL = arrivals.back().fileURL;
  latestReceivedPhotoID = arrivals.back().photoID;

  if (chosen) {
    const LiveOriginalArrival& arrival = arrivals[*chosen];
    alignAttributeBrowseForFollowLatest(arrival.photoID);
    selectedPhotoIDs = std::set<std::string>{arrival.photoID};
    selectionAnchorID = arrival.photoID;
    beginViewerSelection(arrival.photoID, arrival.fileURL.string());
  }
  for (const auto& arrival : arrivals) {
    parts_->requestThumbnail(arrival.photoID, arrival.fileURL, selectedPhotoID.value() == arrival.photoID,
                             thumbGeneration());
  }
}

}  // namespace kelmora
