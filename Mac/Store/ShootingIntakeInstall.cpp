#include "Mac/Store/ShootingIntakeInstall.hpp"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Mac/ImagePipeline/ShootingCameraMetadataReader.hpp"
#include "Mac/Import/ShootingImportMetadata.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntakeChecks.hpp"
#include "Mac/Store/ShootingIntakeCommit.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/StagedLivePhoto.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/UserFileMode.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/LiveShooting/LiveShootingCommittedName.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

using Outcome = ShootingIntakeOutcome;

// Further keys tried when a colliding photo's distinct key is itself held by someone else.
constexpr int kDistinctKeyAttempts = 4;

// The naming rule of a claimed fresh name: "stem-2.ext", "stem-3.ext", ...
std::string freshName(std::string_view stem, std::string_view extension, int index) {
  return FileSystem::defaultNaming(stem, extension, index + 1);
}

}  // namespace

ShootingIntakeInstall::ShootingIntakeInstall(ShootingRecordsView records, ShootingRecordWriter& writer,
                                             std::map<std::string, StagedLivePhoto>& stagedLivePhotos)
    : records_(records), writer_(writer), stagedLivePhotos_(stagedLivePhotos) {}

void ShootingIntakeInstall::prepareCommit(const ShootingIntakeRequest& request,
                                          ShootingIntakeCommit& commit) {
  commit.mediaType =
      request.mediaType ? request.mediaType : ShootingMediaRules::singleFileType(request.filename);
  commit.isPairedVideo = request.mediaType == ShootingMediaType::livePhoto && request.resourceCount >= 2 &&
                         request.resourceRole == ShootingResourceRole::pairedVideo;
  commit.isLiveStill =
      commit.mediaType == ShootingMediaType::livePhoto && request.resourceCount >= 2 && !commit.isPairedVideo;
  if (chooseKeyAndFolder(request, commit)) installOriginal(request, commit);
}

bool ShootingIntakeInstall::chooseKeyAndFolder(const ShootingIntakeRequest& request,
                                               ShootingIntakeCommit& commit) {
  const UUID& sessionID = request.sessionID;
  const bool isPairedVideo = commit.isPairedVideo;
  const std::optional<std::string> identity = request.receiptIdentity;
  auto answer = [&](std::expected<Outcome, StoreError> result) {
    commit.answer = std::move(result);
    return false;
  };

  std::string& photoID = commit.photoID;
  photoID = request.photoID;
  MutexLock lock(records_.mutex());
  LiveShootingSession* it = records_.sessionUnlocked(sessionID);
  if (it == nullptr || records_.removingUnlocked(sessionID))
    return answer(std::unexpected(StoreError::missingSession));
  const LiveShootingSession& session = *it;
  if (session.state == LiveShootingLifecycle::ended && !request.allowDormant) {
    return answer(std::unexpected(StoreError::notActive));
  }
  // A key held by another device or capture is a collision, not a resend: this photo gets a key of
  // its own, derived from the exact parts so that its own resend finds it again.
  for (int attempt = 1;; ++attempt) {
    if (const LiveShootingPhoto* existing = session.photo(photoID)) {
      if (intake_detail::sameCaptureAsRequest(*existing, request)) {
        if (!writer_.awaitCommitSettledUnlocked(sessionID, photoID))
          return answer(intake_detail::duplicateOutcome(*existing));
        commit.restart = true;
        return false;
      }
    } else if (auto staged = stagedLivePhotos_.find(photoID);
               staged == stagedLivePhotos_.end() ||
               intake_detail::sameCapture(staged->second.sourceDeviceID, staged->second.receiptIdentity,
                                          request.sourceDeviceID, identity)) {
      break;
    }
    if (attempt > kDistinctKeyAttempts) return answer(std::unexpected(StoreError::duplicatePhoto));
    photoID = LiveShootingPhotoIdentity::distinctPhotoID(sessionID, request.sourceDeviceID,
                                                         intake_detail::trimmed(identity), attempt);
  }
  commit.committedName = LiveShootingCommittedName::committedFilename(
      photoID, request.filename,
      isPairedVideo ? ShootingResourceRole::pairedVideo : ShootingResourceRole::primary);
  auto container = records_.containerUnlocked(session);
  if (!container || !records_.isWritableUnlocked(session))
    return answer(std::unexpected(StoreError::storageUnavailable));
  commit.originals = *container / intake_detail::kOriginalsFolder;
  return true;
}

void ShootingIntakeInstall::installOriginal(const ShootingIntakeRequest& request,
                                            ShootingIntakeCommit& commit) {
  const UUID& sessionID = request.sessionID;
  const std::string& photoID = commit.photoID;
  const bool isPairedVideo = commit.isPairedVideo;
  auto answer = [&](std::expected<Outcome, StoreError> result) { commit.answer = std::move(result); };

  auto recordedDuplicate = [&]() -> std::optional<Outcome> {
    MutexLock lock(records_.mutex());
    LiveShootingSession* it = records_.sessionUnlocked(sessionID);
    if (it == nullptr) return std::nullopt;
    const LiveShootingPhoto* existing = std::as_const(*it).photo(photoID);
    if (existing == nullptr || !intake_detail::sameCaptureAsRequest(*existing, request)) return std::nullopt;
    if (writer_.awaitCommitSettledUnlocked(sessionID, photoID)) {
      it = records_.sessionUnlocked(sessionID);
      existing = it == nullptr ? nullptr : std::as_const(*it).photo(photoID);
      if (existing == nullptr) return std::nullopt;
    }
    return intake_detail::duplicateOutcome(*existing);
  };

  // File work, without the lock.
  const fs::path& originals = commit.originals;
  // A folder that cannot be made fails the install below, which answers the commit with its error.
  (void)FileSystem::createDirectories(originals);
  fs::path& destination = commit.destination;
  destination = originals / commit.committedName;
  const std::string stem = ShootingMediaRules::deletingPathExtension(commit.committedName);
  const std::string extension = ShootingMediaRules::pathExtension(commit.committedName);
  const auto folderSync = commit.syncsFolder ? FileSystem::FolderSync::now : FileSystem::FolderSync::byCaller;
  auto claimFreshName = [&]() -> bool {
    auto claimed = FileSystem::moveToUniqueName(request.sourceURL, originals, stem, extension, freshName);
    if (!claimed) return false;
    destination = *claimed;
    commit.created = true;
    return true;
  };

  bool installed = false;
  if (intake_detail::pathTaken(destination)) {
    if (auto duplicate = recordedDuplicate()) return answer(*duplicate);
    // A file left behind by a commit that never reached shooting.json (the computer was stopped between
    // the two) is taken up again when it is this very file and nothing else claims the name; any other
    // file there belongs to someone else and stays untouched.
    if (!nameClaimedBySomeoneElse(sessionID, photoID, commit.committedName) &&
        FileSystem::sameBytes(destination, request.sourceURL)) {
      installed = true;
    } else {
      installed = claimFreshName();
    }
  } else if (auto method = FileSystem::installNoReplace(request.sourceURL, destination, folderSync)) {
    installed = true;
    commit.created = true;
  } else if (method.error() == FileSystemError::exists) {
    installed = claimFreshName();
  }
  if (!installed) {
    if (auto duplicate = recordedDuplicate()) return answer(*duplicate);
    if (isPairedVideo) dropStagedStill(photoID);
    return answer(std::unexpected(StoreError::copyFailed));
  }
  commit.committedName = destination.filename().string();
  // The file was staged owner-only; in the shooting it is the user's photo like any other file of theirs.
  if (commit.created) (void)::chmod(destination.c_str(), userFileMode());

  const auto size = intake_detail::regularFileSize(destination);
  if (!size || *size < 1) {
    if (commit.created) intake_detail::removeQuietly(destination);
    if (isPairedVideo) dropStagedStill(photoID);
    return answer(std::unexpected(StoreError::emptyFile));
  }

  // The camera of a single file is read before the lock: other commits and every reader wait on it.
  if (!isPairedVideo && !commit.isLiveStill) {
    commit.primaryCamera = ShootingCameraMetadataReader::read(destination);
    if (request.captureDateFromFile)
      commit.fileCaptureDate = ShootingImportMetadata::exifCaptureDate(destination);
  }
}

bool ShootingIntakeInstall::nameClaimedBySomeoneElse(const UUID& sessionID, const std::string& photoID,
                                                     const std::string& name) const {
  const std::string wanted = normalizedNFC(name);
  MutexLock lock(records_.mutex());
  for (const auto& [stagedID, staged] : stagedLivePhotos_) {
    if (stagedID != photoID && normalizedNFC(staged.committedName) == wanted) return true;
  }
  LiveShootingSession* it = records_.sessionUnlocked(sessionID);
  if (it == nullptr) return true;
  return intake_detail::namedOriginals(*it).contains(wanted);
}

void ShootingIntakeInstall::dropStagedStill(const std::string& photoID) {
  std::optional<StagedLivePhoto> still;
  {
    MutexLock lock(records_.mutex());
    if (auto staged = stagedLivePhotos_.find(photoID); staged != stagedLivePhotos_.end()) {
      still = staged->second;
      stagedLivePhotos_.erase(staged);
    }
  }
  // The photo was already answered as not received. A still that cannot be removed stays under a name
  // that no record holds, which the next start counts and names as belonging to no photo.
  if (still && still->createdByStore) (void)FileSystem::remove(still->url);
}

}  // namespace kelmora
