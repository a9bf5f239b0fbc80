#include <algorithm>
#include <system_error>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Camera/ShootingCameraMetadata.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora {

namespace {

bool sessionAcceptsIntake(ShootingSessionState state) {
  return state == ShootingSessionState::starting || state == ShootingSessionState::active ||
         state == ShootingSessionState::ending || state == ShootingSessionState::completed;
}

bool sessionIsRunning(const std::optional<ShootingSessionWire>& session) {
  return session &&
         (session->state == ShootingSessionState::starting ||
          session->state == ShootingSessionState::active || session->state == ShootingSessionState::ending);
}

std::vector<LiveShootingAttribute> sortedCatalog(
    const std::optional<std::vector<LiveShootingAttribute>>& attributes) {
  std::vector<LiveShootingAttribute> catalog = attributes.value_or(std::vector<LiveShootingAttribute>{});
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  return catalog;
}

}  // namespace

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
      captureIdentityByClaim[claim] = item.id;
      return item.id;
    }
  }
  return claim;
}

void ImageCaptureBackgroundShootingService::ingestCommittedReceipt(const ShootingTransferRecord& record,
                                                                   bool live, bool allowMissing,
                                                                   bool updatesSelection) {
  const auto& current = session.value();
  if (!current || !sessionAcceptsIntake(current->state) || record.sessionID != current->sessionID ||
      record.status != ShootingPhotoTransferState::received || record.destinationPath.empty()) {
    return;
  }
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
  auto items = filmstripItems.value();
  auto existing =
      std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == photoID; });
  ShootingFilmstripItem& target =
      existing != items.end() ? *existing : items.emplace_back(newIntakeItem(photoID, path));
  target.path = path;
  target.pick = review.pick;
  target.reject = review.reject;
  target.rating = static_cast<int>(std::clamp<std::int64_t>(review.rating, 0, 5));
  target.colorTag = review.colorTag;
  restoreMovedAccess(photoID, path, review.movedBookmark);
  filmstripItems = std::move(items);

  std::string captureIdentity = record.sourcePhotoIdentity;
  if (auto mapped = captureIdentityByClaim.find(record.sourcePhotoIdentity);
      mapped != captureIdentityByClaim.end()) {
    captureIdentity = mapped->second;
  }
  const bool fromPhone =
      record.transport != ShootingTransport::imageCaptureUSB &&
      (!captureIdentity.starts_with("file:") || captureIdentity.find("|s:") != std::string::npos);
  const bool select =
      fromPhone ? !selectedPhotoID.value().has_value()
                : followLatest.value() && !blocksFollowLatestNavigation && selectedPhotoIDs->size() < 2;
  if (updatesSelection && select) {
    alignAttributeBrowseForFollowLatest(photoID);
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

void ImageCaptureBackgroundShootingService::replayReceivedReceipts(const UUID& sessionID) {
  if (!environment_.ledger.records) return;
  for (const auto& record : environment_.ledger.records(sessionID)) {
    if (record.status != ShootingPhotoTransferState::received || record.destinationPath.empty()) continue;
    if (environment_.reviewFlags.isUserDeleted &&
        environment_.reviewFlags.isUserDeleted(record.sourcePhotoIdentity)) {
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
  if (DispatchQueue::main().isCurrent()) {
    presentLiveOriginalOnMain(photoID, fileURL, filename, groupID, select, sourceIdentity, mediaType,
                              durationSeconds);
    return;
  }
  std::weak_ptr<ImageCaptureBackgroundShootingService> weak = weak_from_this();
  DispatchQueue::main().async(
      [weak, photoID, fileURL, filename, groupID, select, sourceIdentity, mediaType, durationSeconds] {
        if (auto model = weak.lock()) {
          model->presentLiveOriginalOnMain(photoID, fileURL, filename, groupID, select, sourceIdentity,
                                           mediaType, durationSeconds);
        }
      });
}

void ImageCaptureBackgroundShootingService::presentLiveOriginalOnMain(
    const std::string& photoID, const std::filesystem::path& fileURL, const std::string& filename,
    const std::optional<UUID>& groupID, std::optional<bool> select, const std::string& sourceIdentity,
    ShootingMediaType mediaType, std::optional<double> durationSeconds) {
  if (item(photoID)) return;
  if (std::find(filmstrip->begin(), filmstrip->end(), fileURL) == filmstrip->end()) {
    filmstrip.update([&](auto& urls) { urls.push_back(fileURL); });
  }
  ShootingFilmstripItem entry;
  entry.id = photoID;
  entry.path = fileURL.string();
  entry.thumb = placeholderThumb();
  entry.participatesInLiveGroup = true;
  entry.liveGroupID = groupID;
  entry.mediaType = mediaType == ShootingMediaType::photo && ShootingMediaRules::isVideoContainer(filename)
                        ? ShootingMediaType::video
                        : mediaType;
  entry.durationSeconds = durationSeconds;

  std::optional<UUID> shootingID = reviewingLiveSessionID.value();
  if (!shootingID && session.value()) shootingID = session.value()->sessionID;
  std::optional<LiveShootingSession> stored = shootingID ? store().session(*shootingID) : std::nullopt;
  if (stored) {
    auto photo = std::find_if(stored->photos.begin(), stored->photos.end(),
                              [&](const auto& candidate) { return candidate.photoID == photoID; });
    if (photo != stored->photos.end()) {
      entry.captureDate = photo->captureDate;
      entry.addedAt = photo->addedAt.value_or(photo->receivedAt);
      entry.contentModifiedAt = photo->contentModifiedAt.value_or(photo->addedAt.value_or(photo->receivedAt));
      entry.cameraModelDisplay = ShootingCameraMetadata::displayModel(photo->cameraMake, photo->cameraModel);
      entry.captureSource =
          ShootingCameraMetadata::resolveCaptureSource(photo->receiptIdentity, photo->captureSource);
    }
    if (stored->photoAttributes) {
      if (auto map = stored->photoAttributes->find(photoID); map != stored->photoAttributes->end()) {
        entry.attributeAssignments = map->second.byAttribute;
      }
    }
    liveAttributeCatalog = sortedCatalog(stored->attributes);
  } else {
    entry.addedAt = Date::now();
    entry.contentModifiedAt = entry.addedAt;
  }

  const ShootingReviewRecord review = reviewRecord(photoID, entry.path);
  entry.pick = review.pick;
  entry.reject = review.reject;
  entry.rating = static_cast<int>(std::clamp<std::int64_t>(review.rating, 0, 5));
  entry.colorTag = review.colorTag;
  restoreMovedAccess(photoID, entry.path, review.movedBookmark);

  if (!sessionIsRunning(session.value())) liveGroupBrowseEnabled = true;
  const std::string path = entry.path;
  filmstripItems.update([&](auto& items) { items.push_back(std::move(entry)); });
  liveOriginalCount = liveOriginalCount.value() + 1;
  latestPreviewURL = fileURL;
  latestReceivedPhotoID = photoID;

  bool decision = false;
  if (select) {
    decision = *select;
  } else if (sourceIdentity.starts_with("file:") && sourceIdentity.find("|s:") == std::string::npos) {
    decision = followLatest.value() && !blocksFollowLatestNavigation && selectedPhotoIDs->size() < 2;
  } else {
    decision = !selectedPhotoID.value().has_value();
  }
  if (decision && !blocksFollowLatestNavigation) {
    alignAttributeBrowseForFollowLatest(photoID);
    selectedPhotoIDs = std::set<std::string>{photoID};
    selectionAnchorID = photoID;
    beginViewerSelection(photoID, path);
  }
  parts_->requestThumbnail(photoID, fileURL, selectedPhotoID.value() == photoID, thumbGeneration());
}

void ImageCaptureBackgroundShootingService::inspectFilmstrip(const std::string& id, const std::string& path,
                                                             FilmstripSelectionOrigin origin) {
  filmstripSelectionOrigin_ = origin;
  ++filmstripEnsureVisibleGeneration_;
  filmstripEnsureVisiblePendingGeneration_ =
      requestsEnsureVisible(origin) ? std::optional(filmstripEnsureVisibleGeneration_) : std::nullopt;
  selectedPhotoIDs = std::set<std::string>{id};
  selectionAnchorID = id;
  beginViewerSelection(id, path);
  icbg("SHOOT live selected id=" + id);
}

}  // namespace kelmora
