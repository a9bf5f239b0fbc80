/*
 * Brings arriving photos into the filmstrip and decides whether they take the selection. Transfer
 * receipts come in one at a time and add an item or update the one already listed, while live
 * originals come in batches and add only photos not yet listed. Both paths put review marks on the
 * items, publish the strip, settle the selection and then request thumbnails, which are told
 * whether their photo is selected. Claims that turned out to mean an already listed photo are
 * remembered, so later receipts reach the same item. Batches from other threads are moved to the
 * main queue first.
 */
#include "Mac/Workspace/ShootingWorkspaceIntake.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "Mac/Workspace/ShootingReviewFlagsAccess.hpp"
#include "Mac/Workspace/ShootingTransferLedgerAccess.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilters.hpp"
#include "Mac/Workspace/ShootingWorkspaceHistory.hpp"
#include "Mac/Workspace/ShootingWorkspaceModelValues.hpp"
#include "Mac/Workspace/ShootingWorkspaceParts.hpp"
#include "Mac/Workspace/ShootingWorkspaceSelection.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Camera/ShootingCameraMetadata.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora {

namespace {

// Completed is included, so receipts that arrive after the end, or for a completed session under
// review, are still taken. An interrupted session is refused.
bool sessionAcceptsIntake(ShootingSessionState state) {
  return state == ShootingSessionState::starting || state == ShootingSessionState::active ||
         state == ShootingSessionState::ending || state == ShootingSessionState::completed;
}

// Differs from the intake check by leaving out completed: a session under review accepts receipts
// but is not running.
bool sessionIsRunning(const std::optional<ShootingSessionWire>& session) {
  return session &&
         (session->state == ShootingSessionState::starting ||
          session->state == ShootingSessionState::active || session->state == ShootingSessionState::ending);
}

std::vector<LiveShootingAttribute> sortedCatalog(
    const std::optional<std::vector<LiveShootingAttribute>>& attributes) {
  // A missing catalog becomes an empty one, and attributes with equal sortOrder keep their stored
  // order.
  std::vector<LiveShootingAttribute> catalog = attributes.value_or(std::vector<LiveShootingAttribute>{});
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  return catalog;
}

void applyStoredPhoto(ShootingFilmstripItem& entry, const LiveShootingPhoto& photo) {
  entry.captureDate = photo.captureDate;
  // Uses the same date fallbacks as the items of an opened library shooting, so a photo shows the
  // same dates whether it has just arrived or is opened later.
  entry.addedAt = photo.addedAt.value_or(photo.receivedAt);
  entry.contentModifiedAt = photo.contentModifiedAt.value_or(photo.addedAt.value_or(photo.receivedAt));
  entry.cameraModelDisplay = ShootingCameraMetadata::displayModel(photo.cameraMake, photo.cameraModel);
  entry.captureSource =
      ShootingCameraMetadata::resolveCaptureSource(photo.receiptIdentity, photo.captureSource);
}

}  // namespace

// Resolves a claim to the ID of a listed item, trying remembered claims, then listed IDs, then the
// path. If item A has path /s/1.jpg and claim B arrives with that path, the result is A and B is
// remembered; a later receipt of B at /s/2.jpg still reaches A. An unmatched claim is its own ID
// and is not remembered.
std::string ShootingWorkspaceIntake::logicalFilmstripIdentity(const std::string& claim,
                                                              const std::string& path) {
  if (auto mapped = captureIdentityByClaim_.find(claim); mapped != captureIdentityByClaim_.end()) {
    return mapped->second;
  }
  const auto& items = view_.selection.filmstripItems.value();
  if (std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.id == claim; })) {
    return claim;
  }
  for (const auto& item : items) {
    if (item.path == path) {
      captureIdentityByClaim_[claim] = item.id;
      return item.id;
    }
  }
  return claim;
}

void ShootingWorkspaceIntake::ingestCommittedReceipt(const ShootingTransferRecord& record, bool live,
                                                     bool allowMissing, bool updatesSelection) {
  const auto& current = view_.model.session.value();
  // Receipts of another session, unfinished transfers and rows without a path are dropped before
  // any state changes.
  if (!current || !sessionAcceptsIntake(current->state) || record.sessionID != current->sessionID ||
      record.status != ShootingPhotoTransferState::received || record.destinationPath.empty()) {
    return;
  }
  // The strip on screen belongs to the library shooting, so the receipt goes to the parked strip.
  // The selection, the latest arrival and the visible items stay untouched.
  if (view_.history.reviewingLiveSessionID.value() && view_.history.parkedFolderFilmstrip()) {
    view_.host.parkFolderReceipt(record);
    if (live) view_.host.publishProgress(record.sourcePhotoIdentity);
    return;
  }

  const std::filesystem::path url(record.destinationPath);
  const std::string path = url.string();
  bool listed = true;
  // The disk is checked only when a missing file is allowed. Such a photo still gets its item, but
  // no entry in the file list and no thumbnail request. Otherwise the file is taken to exist; an
  // error during the check counts as missing.
  if (allowMissing) {
    std::error_code error;
    listed = std::filesystem::exists(url, error);
  }
  const std::string photoID = logicalFilmstripIdentity(record.sourcePhotoIdentity, path);
  latestReceivedPhotoID = photoID;
  latestPreviewURL = url;
  view_.host.icbg("SHOOT UI received photo id=" + photoID);
  if (listed && std::find(view_.selection.filmstrip->begin(), view_.selection.filmstrip->end(), url) ==
                    view_.selection.filmstrip->end()) {
    view_.selection.reviseFiles([&](auto& urls) { urls.push_back(url); });
  }

  const ShootingReviewRecord review = view_.host.reviewRecord(photoID, path);
  // Works on a copy and publishes it once, so observers do not see an item without its path and
  // marks.
  auto items = view_.selection.filmstripItems.value();
  auto existing =
      std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == photoID; });
  // The reference into the vector holds because nothing is added to it between here and the
  // publishing.
  ShootingFilmstripItem& target =
      existing != items.end() ? *existing : items.emplace_back(view_.host.newIntakeItem(photoID, path));
  // An item already listed follows the receipt to its new path and keeps its position.
  target.path = path;
  target.takeMarks(review);
  view_.host.restoreMovedAccess(photoID, path, review.movedBookmark);
  view_.selection.showItems(std::move(items));

  std::string captureIdentity = record.sourcePhotoIdentity;
  // The identity lookup above may have just added this mapping, so it is read again here and the
  // test below judges the listed photo's identity instead of the raw claim.
  if (auto mapped = captureIdentityByClaim_.find(record.sourcePhotoIdentity);
      mapped != captureIdentityByClaim_.end()) {
    captureIdentity = mapped->second;
  }
  // USB image capture is ruled out first, whatever the identity. Over another transport, "file:a"
  // gives false, while "file:a|s:1" and an identity without the prefix give true.
  const bool fromPhone =
      record.transport != ShootingTransport::imageCaptureUSB &&
      (!captureIdentity.starts_with("file:") || captureIdentity.find("|s:") != std::string::npos);
  // The first kind takes the selection only when nothing is selected. The other replaces a single
  // selected photo while following is on and not blocked, but leaves a selection of two or more
  // alone.
  const bool select = fromPhone
                          ? !view_.selection.selectedPhotoID.value().has_value()
                          : view_.selection.followLatest.value() && !view_.blocksFollowLatestNavigation &&
                                view_.selection.selectedPhotoIDs->size() < 2;
  if (updatesSelection && select) {
    view_.host.alignAttributeBrowseForFollowLatest(photoID);
    // The item is looked up in the strip published above, and a photo hidden by the filters does
    // not take the selection.
    if (const auto* listedItem = view_.filters.item(photoID);
        listedItem && view_.filters.passesFilmstripFilters(listedItem, std::nullopt)) {
      view_.selection.adoptPhoto(photoID, path);
    }
  }
  // Comes after the selection is settled, because the request states whether this photo is the
  // selected one.
  if (listed) {
    view_.parts->requestThumbnail(photoID, url, view_.selection.selectedPhotoID.value() == photoID,
                                  view_.host.intakeThumbGeneration());
  }
  if (live) view_.host.publishProgress(record.sourcePhotoIdentity);
}

void ShootingWorkspaceIntake::noteLatest(const std::optional<std::string>& id,
                                         const std::optional<std::filesystem::path>& url) {
  latestReceivedPhotoID = id;
  latestPreviewURL = url;
}

// Rebuilds the strip from the ledger without publishing progress or moving the selection. The
// session must be the current one, or the ingest drops each row; a repeated replay updates listed
// items instead of doubling them.
void ShootingWorkspaceIntake::replayReceivedReceipts(const UUID& sessionID) {
  for (const auto& record : view_.ledger.records(sessionID)) {
    if (record.status != ShootingPhotoTransferState::received || record.destinationPath.empty()) continue;
    if (view_.reviewFlags.isUserDeleted(record.sourcePhotoIdentity)) {
      continue;
    }
    std::error_code error;
    // Files gone from the disk are skipped here, which is why the ingest is told not to check
    // again.
    if (!std::filesystem::exists(record.destinationPath, error)) continue;
    ingestCommittedReceipt(record, false, false, false);
  }
}

void ShootingWorkspaceIntake::presentLiveOriginal(
    const std::string& photoID, const std::filesystem::path& fileURL, const std::string& filename,
    const std::optional<UUID>& groupID, std::optional<bool> select, const std::string& sourceIdentity,
    ShootingMediaType mediaType, std::optional<double> durationSeconds) {
  presentLiveOriginals(
      {{photoID, fileURL, filename, groupID, select, sourceIdentity, mediaType, durationSeconds}});
}

void ShootingWorkspaceIntake::presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) {
  if (arrivals.empty()) return;
  if (DispatchQueue::main().isCurrent()) {
    presentLiveOriginalsOnMain(std::move(arrivals));
    return;
  }
  // This pointer shares ownership with the host's owner but points at this object. If the owner is
  // gone when the block runs, the lock fails and the batch is dropped instead of touching a
  // destroyed intake.
  std::weak_ptr<ShootingWorkspaceIntake> weak(
      std::shared_ptr<ShootingWorkspaceIntake>(view_.host.intakeOwner(), this));
  DispatchQueue::main().async([weak, arrivals = std::move(arrivals)]() mutable {
    if (auto intake = weak.lock()) intake->presentLiveOriginalsOnMain(std::move(arrivals));
  });
}

void ShootingWorkspaceIntake::listNewArrivals(std::vector<LiveOriginalArrival>& arrivals) {
  std::set<std::string> listedIDs;
  for (const auto& listed : view_.selection.filmstripItems.value()) listedIDs.insert(listed.id);
  // Inserting while filtering catches both kinds of duplicates: with A listed, a batch of A, B, B,
  // C is cut to B, C. The caller's vector is changed, so the later steps see only new photos.
  std::erase_if(arrivals, [&](const LiveOriginalArrival& arrival) {
    return !listedIDs.insert(arrival.photoID).second;
  });
  if (arrivals.empty()) return;

  // Files are compared by path, apart from the IDs. Two arrivals with different IDs and one path
  // add a single file but both keep their items.
  std::set<std::string> listedURLs;
  for (const auto& url : view_.selection.filmstrip.value()) listedURLs.insert(url.string());
  std::vector<std::filesystem::path> newURLs;
  for (const auto& arrival : arrivals) {
    if (listedURLs.insert(arrival.fileURL.string()).second) newURLs.push_back(arrival.fileURL);
  }
  if (!newURLs.empty()) {
    view_.selection.reviseFiles([&](auto& urls) { urls.insert(urls.end(), newURLs.begin(), newURLs.end()); });
  }
}

// The item's ID and path must be set before this call, since the review record is looked up by
// both.
void ShootingWorkspaceIntake::applyReview(ShootingFilmstripItem& item) {
  const ShootingReviewRecord review = view_.host.reviewRecord(item.id, item.path);
  item.takeMarks(review);
  view_.host.restoreMovedAccess(item.id, item.path, review.movedBookmark);
}

std::vector<ShootingFilmstripItem> ShootingWorkspaceIntake::arrivalItems(
    const std::vector<LiveOriginalArrival>& arrivals) {
  // Only these photos' records are read: a copy of the whole shooting per batch would cost more than
  // the batch as the shooting grows.
  std::optional<UUID> shootingID = view_.history.reviewingLiveSessionID.value();
  // The reviewed library shooting comes before the session; with neither, no stored record is
  // read.
  if (!shootingID && view_.model.session.value()) shootingID = view_.model.session.value()->sessionID;
  std::optional<StoredArrivals> stored;
  if (shootingID) {
    std::set<std::string> ids;
    for (const auto& arrival : arrivals) ids.insert(arrival.photoID);
    stored = view_.host.storedArrivals(*shootingID, ids);
  }
  // The map points into the stored photos, so that list must not change while the entries are
  // built.
  std::map<std::string, const LiveShootingPhoto*> storedPhotos;
  if (stored) {
    for (const auto& photo : stored->photos) storedPhotos.emplace(photo.photoID, &photo);
    // Refreshing the shown attribute catalog is a side effect of building the items; a record
    // without attributes shows an empty one.
    view_.host.showAttributeCatalog(sortedCatalog(stored->attributes));
  }

  std::vector<ShootingFilmstripItem> entries;
  entries.reserve(arrivals.size());
  for (const auto& arrival : arrivals) {
    ShootingFilmstripItem entry;
    entry.id = arrival.photoID;
    entry.path = arrival.fileURL.string();
    entry.thumb = view_.host.placeholderThumbnail();
    entry.participatesInLiveGroup = true;
    entry.liveGroupID = arrival.groupID;
    // A file name with a video container overrides an arrival marked as a photo. Any other media
    // type is kept as given.
    entry.mediaType = arrival.mediaType == ShootingMediaType::photo &&
                              ShootingMediaRules::isVideoContainer(arrival.filename)
                          ? ShootingMediaType::video
                          : arrival.mediaType;
    entry.durationSeconds = arrival.durationSeconds;
    entry.originalFilename = arrival.filename;
    if (stored) {
      // A photo absent from the record that was read keeps the item's default dates; the current
      // time is used only when there is no record at all.
      if (auto found = storedPhotos.find(arrival.photoID); found != storedPhotos.end()) {
        applyStoredPhoto(entry, *found->second);
      }
      if (auto map = stored->photoAttributes.find(arrival.photoID); map != stored->photoAttributes.end()) {
        entry.attributeAssignments = map->second.byAttribute;
      }
    } else {
      entry.addedAt = Date::now();
      // Copied from the added date instead of reading the clock twice, so the two are equal.
      entry.contentModifiedAt = entry.addedAt;
    }
    applyReview(entry);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::size_t> ShootingWorkspaceIntake::chosenArrival(
    const std::vector<LiveOriginalArrival>& arrivals) const {
  // Each photo decides as if the ones before it had been shown one by one: the last that would take the
  // selection takes it, and the selection changes once.
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    const LiveOriginalArrival& arrival = arrivals[i];
    // Once an arrival is chosen, the rest are judged as if it were the one selected photo. With
    // nothing selected and three arrivals that take only an empty selection, the first wins; with
    // three that follow the latest, the third wins.
    const bool hasSelection = chosen.has_value() || view_.selection.selectedPhotoID.value().has_value();
    const std::size_t selectedCount = chosen ? 1 : view_.selection.selectedPhotoIDs->size();
    bool decision = false;
    // An explicit wish replaces the rules below, but the block on navigation still overrides a
    // wish to select.
    if (arrival.select) {
      decision = *arrival.select;
    } else if (arrival.sourceIdentity.starts_with("file:") &&
               arrival.sourceIdentity.find("|s:") == std::string::npos) {
      decision =
          view_.selection.followLatest.value() && !view_.blocksFollowLatestNavigation && selectedCount < 2;
    } else {
      decision = !hasSelection;
    }
    if (decision && !view_.blocksFollowLatestNavigation) chosen = i;
  }
  return chosen;
}

void ShootingWorkspaceIntake::presentLiveOriginalsOnMain(std::vector<LiveOriginalArrival> arrivals) {
  // Photos already listed (or twice in this batch) are left as they are.
  listNewArrivals(arrivals);
  if (arrivals.empty()) return;
  // The items and the choice are both worked out before the strip changes, so the choice rests on
  // the selection as it was when the batch came in.
  std::vector<ShootingFilmstripItem> entries = arrivalItems(arrivals);
  const std::optional<std::size_t> chosen = chosenArrival(arrivals);

  if (!sessionIsRunning(view_.model.session.value())) view_.host.enableLiveGroupBrowse();
  // The whole batch is appended in one revision. The entries are moved from here, so the steps
  // below read the arrivals instead.
  view_.selection.reviseItems([&](auto& items) {
    items.insert(items.end(), std::make_move_iterator(entries.begin()),
                 std::make_move_iterator(entries.end()));
  });
  // Duplicates are already removed, so the count grows only by newly listed photos: a batch of
  // five with two known adds three.
  liveOriginalCount = liveOriginalCount.value() + static_cast<std::int64_t>(arrivals.size());
  // The last new photo of the batch becomes the latest arrival, whether or not it takes the
  // selection.
  latestPreviewURL = arrivals.back().fileURL;
  latestReceivedPhotoID = arrivals.back().photoID;

  if (chosen) {
    const LiveOriginalArrival& arrival = arrivals[*chosen];
    view_.host.alignAttributeBrowseForFollowLatest(arrival.photoID);
    view_.selection.adoptPhoto(arrival.photoID, arrival.fileURL.string());
  }
  // Requested after the selection changed, so the chosen photo is marked as selected in its own
  // request.
  for (const auto& arrival : arrivals) {
    view_.parts->requestThumbnail(arrival.photoID, arrival.fileURL,
                                  view_.selection.selectedPhotoID.value() == arrival.photoID,
                                  view_.host.intakeThumbGeneration());
  }
}

}  // namespace kelmora
