/*
 * Turns an installed file into a photo record of its shooting, or sets it aside as the still of a
 * Live Photo whose video is yet to come. Under the store's lock the record step repeats the checks
 * made before the install, changes the session in place and asks the writer for a write, leaving
 * either an answer or a ticket in the commit. A commit with a ticket then goes through the wait,
 * which turns the write's result into the answer. Last, with the lock released, the files marked
 * for removal go and the thumbnail is scheduled. The map of staged stills links the two halves of
 * a Live Photo across separate commits.
 */
#include "Mac/Store/ShootingIntakeRecord.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/ImagePipeline/ShootingCameraMetadataReader.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Import/ShootingImportMetadata.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntakeChecks.hpp"
#include "Mac/Store/ShootingIntakeCommit.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/StagedLivePhoto.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

using Outcome = ShootingIntakeOutcome;

// Keeps an empty map and an absent field from becoming two spellings of the same state: a
// selection field that was absent and is still empty after the work on a copy is stored as absent
// again.
template <class Map>
void storeAbsentWhenEmpty(std::optional<Map>& field, Map value) {
  if (value.empty()) {
    field.reset();
  } else {
    field = std::move(value);
  }
}

// The capture values a new photo takes: those the phone locked for it, else the shooting's active ones.
void applyCaptureValues(const ShootingIntakeRequest& request, LiveShootingSession& session,
                        const std::string& photoID) {
  if (!request.appliesCaptureAttributes) {
    // Imported and transferred files were not taken with this shooting's capture values.
  } else if (request.locksAttributeAssignment) {
    (void)LiveShootingAttributeEngine::applyCaptureSnapshot(
        session, photoID, request.photoAttributeAssignments.value_or(std::map<std::string, UUID>{}),
        request.attributeCatalogRevision, false);
  } else {
    // The active values are filtered against the shooting's present attribute list first. When
    // nothing is left no snapshot is applied, whereas values locked by the request are applied
    // even when their map is empty.
    const auto values = LiveShootingAttributeEngine::sanitizeCaptureAttributes(
        session.activeCaptureAttributes.value_or(std::map<std::string, UUID>{}),
        session.attributes.value_or(std::vector<LiveShootingAttribute>{}));
    if (!values.empty()) {
      (void)LiveShootingAttributeEngine::applyCaptureSnapshot(session, photoID, values,
                                                              session.attributesCatalogRevision, false);
    }
  }
}

}  // namespace

ShootingIntakeRecord::ShootingIntakeRecord(ShootingRecordsView records, ShootingRecordWriter& writer,
                                           std::map<std::string, StagedLivePhoto>& stagedLivePhotos)
    : records_(records), writer_(writer), stagedLivePhotos_(stagedLivePhotos) {}

// Needs the lock held, and a commit whose install succeeded. On return the commit holds an answer
// (staged, duplicate or refused) or, when the photo was added to the session, a ticket that
// awaitCommitUnlocked must still wait on.
void ShootingIntakeRecord::recordCommitUnlocked(const ShootingIntakeRequest& request,
                                                ShootingIntakeCommit& commit) {
  const UUID& sessionID = request.sessionID;
  const std::string& photoID = commit.photoID;
  const fs::path& destination = commit.destination;
  const bool isPairedVideo = commit.isPairedVideo;
  auto duplicateOf = [&](const LiveShootingPhoto& photo) {
    commit.answer = intake_detail::duplicateOutcome(photo);
  };

  if (commit.isLiveStill) return stageLiveStillUnlocked(request, commit);

  // The installed file (and with `dropStill` a paired video's staged still) goes once the lock is released.
  auto failAfterInstall = [&](StoreError error, bool dropStill) REQUIRES(shootingStoreLock) {
    // A missing or ended shooting takes the staged still down with its video. The other refusals
    // leave the still in the map, so that the video can be sent again and find it.
    if (dropStill && isPairedVideo) {
      if (auto staged = stagedLivePhotos_.find(photoID); staged != stagedLivePhotos_.end()) {
        // The path is copied out before the erase, which ends the entry it is read from.
        if (staged->second.createdByStore) commit.removeAfterUnlock.push_back(staged->second.url);
        stagedLivePhotos_.erase(staged);
      }
    }
    // A file that already lay in Originals and was only taken up by the install was not made by
    // this commit, so a refusal leaves it there.
    if (commit.created) commit.removeAfterUnlock.push_back(destination);
    commit.answer = std::unexpected(error);
  };

  // The lock was free while the file was installed, so the shooting may have been removed or ended
  // since chooseKeyAndFolder looked. The answers given then cannot be relied on here.
  LiveShootingSession* it = records_.sessionUnlocked(sessionID);
  if (it == nullptr || records_.removingUnlocked(sessionID)) {
    return failAfterInstall(StoreError::missingSession, true);
  }
  if (it->state == LiveShootingLifecycle::ended && !request.allowDormant) {
    return failAfterInstall(StoreError::notActive, true);
  }
  if (const LiveShootingPhoto* existing = std::as_const(*it).photo(photoID)) {
    if (intake_detail::sameCaptureAsRequest(*existing, request)) {
      // False means that no write of this photo was pending, so `existing` still points at a
      // settled record. After a wait the pointers may be stale, which is why both the session and
      // the photo are looked up again.
      if (!writer_.awaitCommitSettledUnlocked(sessionID, photoID)) return duplicateOf(*existing);
      // Its write ended meanwhile: on disk it is a duplicate; taken back, this send must come again.
      it = records_.sessionUnlocked(sessionID);
      existing = it == nullptr ? nullptr : std::as_const(*it).photo(photoID);
      if (existing != nullptr) return duplicateOf(*existing);
      // The still is not dropped here: the failed write that took the record back also staged its
      // still again, and the resent video will need it.
      return failAfterInstall(StoreError::copyFailed, false);
    }
    // Another capture took the key while the file was installed; the phone may send again.
    return failAfterInstall(StoreError::duplicatePhoto, false);
  }

  // Changed in place (every refusal below comes before the first change), so a large shooting is not
  // copied per commit; a failed write takes the photo back out (takeBackCommitsUnlocked).
  LiveShootingSession& session = *it;
  const Date previousUpdatedAt = session.updatedAt;
  // Stays empty when the shooting has no active group, or when an explicit intent names none; the
  // photo is then recorded as received instead of assigned. An explicit group must exist in the
  // session, or the commit is refused.
  std::optional<UUID> groupID;
  if (request.groupIntent.kind == LivePhotoGroupIntent::Kind::activeCapture) {
    groupID = session.activeGroupID;
  } else if (request.groupIntent.groupID) {
    if (session.group(*request.groupIntent.groupID) == nullptr) {
      return failAfterInstall(StoreError::unknownGroup, false);
    }
    groupID = request.groupIntent.groupID;
  }

  std::optional<StagedLivePhoto> still;
  if (isPairedVideo) {
    auto staged = stagedLivePhotos_.find(photoID);
    // A paired video cannot make a record alone, because the record's main name and file are those
    // of the still.
    if (staged == stagedLivePhotos_.end()) return failAfterInstall(StoreError::copyFailed, false);
    // Copied before the erase, since the copy serves twice: photoRecordOf takes the names from it,
    // and the writer gets it to stage again should the write fail. No refusal follows the erase,
    // so the still cannot get lost between the two.
    still = staged->second;
    stagedLivePhotos_.erase(staged);
  }
  // Set before photoRecordOf runs, which may read the date and the camera from this file. For a
  // Live Photo it is the still, not the video just installed.
  commit.primaryFile = still ? still->url : destination;
  const Date now = Date::now().wholeSeconds();
  const LiveShootingPhoto photo = photoRecordOf(request, commit, session, groupID, still, now);

  // Added before absorbRoundOneArrivals, which builds its candidates from the session's photos and
  // would otherwise miss this one.
  session.photos.push_back(photo);
  ShootingPhotoVersionEngine::ensureOriginalVersion(photo, session);
  session.updatedAt = now;
  // Whether the commit changed more than its own photo's entries, which the next write must compare.
  const bool absorbed = absorbRoundOneArrivals(session);
  // Kept apart from the absorb step instead of joined to it with a short-circuiting "or", which
  // would skip the migration whenever arrivals had been absorbed. It also comes before the capture
  // values, which are checked against the attributes it leaves.
  const bool migrated = LiveShootingAttributeEngine::migrateGroupsIfNeeded(session).kind !=
                        LiveShootingAttributeMigrationOutcome::Kind::alreadyMigrated;
  applyCaptureValues(request, session, photoID);

  // Answered once the write that holds this photo is durable; one write takes every commit that
  // arrived meanwhile. A failed write takes the photo back out and stages the still again. The waiter is
  // registered now (the writer's side of the hand-over).
  commit.ticket = writer_.requestCommitWriteUnlocked(sessionID, photoID, still, previousUpdatedAt,
                                                     !absorbed && !migrated);
  // A copy, not a pointer into the session: it remains usable for the answer if the record is no
  // longer found after the wait.
  commit.photo = photo;
}

void ShootingIntakeRecord::stageLiveStillUnlocked(const ShootingIntakeRequest& request,
                                                  ShootingIntakeCommit& commit) {
  const std::string& photoID = commit.photoID;
  const std::string& committedName = commit.committedName;
  const fs::path& destination = commit.destination;
  // A still sent again adopts the file its first send installed; that file is still the store's own.
  bool ownFile = commit.created;
  // Example: the first send creates the file, so its entry has createdByStore true. The resend
  // finds the same bytes under that name and takes them up with `created` false; the matching url
  // carries the ownership over. Without this, dropping the still later would leave its file
  // behind.
  if (auto earlier = stagedLivePhotos_.find(photoID); earlier != stagedLivePhotos_.end()) {
    ownFile = ownFile || (earlier->second.url == destination && earlier->second.createdByStore);
  }
  // Replaces any earlier entry under this key. Device and identity are stored trimmed for the
  // sameCapture check by which a later request is recognised as belonging to this still.
  stagedLivePhotos_[photoID] = StagedLivePhoto{request.filename,
                                               committedName,
                                               destination,
                                               ownFile,
                                               trimmingWhitespaceAndNewlines(request.sourceDeviceID),
                                               intake_detail::trimmed(request.receiptIdentity)};
  commit.answer = Outcome{Outcome::Kind::staged, std::nullopt, photoID, committedName};
}

// Builds the record from the request, the commit and, for a Live Photo, the staged still, without
// changing the session. It does change the commit: it may fill in the file's capture date, and it
// moves the camera out, so call it once per commit.
LiveShootingPhoto ShootingIntakeRecord::photoRecordOf(const ShootingIntakeRequest& request,
                                                      ShootingIntakeCommit& commit,
                                                      const LiveShootingSession& session,
                                                      const std::optional<UUID>& groupID,
                                                      const std::optional<StagedLivePhoto>& still, Date now) {
  const std::string& photoID = commit.photoID;
  const std::string& committedName = commit.committedName;
  const UUID& sessionID = request.sessionID;
  LiveShootingPhoto fields;
  fields.photoID = photoID;
  fields.sessionID = sessionID;
  fields.sourceDeviceID = request.sourceDeviceID;
  fields.sourcePersonID = request.sourcePersonID;
  // A Live Photo's still was staged unread: its date is read here, as its camera is below.
  if (request.captureDateFromFile && !commit.fileCaptureDate && still)
    commit.fileCaptureDate = ShootingImportMetadata::exifCaptureDate(commit.primaryFile);
  // The date read from the file wins; the request's date stands in when none was asked for or the
  // file gave none.
  fields.captureDate = commit.fileCaptureDate ? commit.fileCaptureDate : request.captureDate;
  // For a still "a.heic" and a video "a.mov", `filename` is "a.heic" and `pairedOriginalFilename`
  // is "a.mov", although the request being recorded is the video's.
  fields.filename = still ? still->originalFilename : request.filename;
  fields.committedName = still ? still->committedName : committedName;
  fields.groupID = groupID;
  fields.storageState = groupID ? LiveShootingStorageState::assigned : LiveShootingStorageState::received;
  fields.receiptIdentity = request.receiptIdentity;
  fields.receivedAt = request.receivedAt.value_or(now);
  fields.activeGroupGeneration = session.activeGroupGeneration;
  fields.origin = request.origin;
  fields.mediaType = commit.mediaType;
  if (still) {
    fields.pairedCommittedName = committedName;
    fields.pairedOriginalFilename = request.filename;
  }
  fields.durationSeconds = request.durationSeconds;
  fields.addedAt = request.addedAt.value_or(now);
  // A single file's camera was read before the lock was taken. A paired video brings none, so the
  // still is read here.
  const ShootingCameraInfo camera = commit.primaryCamera
                                        ? std::move(*commit.primaryCamera)
                                        : ShootingCameraMetadataReader::read(commit.primaryFile);
  fields.cameraMake = camera.make;
  fields.cameraModel = camera.model;
  fields.captureSource = request.captureSource;
  // A source given by the request is kept; the identity's scheme decides only when there is none.
  if (!fields.captureSource && intake_detail::beginsWithFileScheme(request.receiptIdentity))
    fields.captureSource = LiveShootingCaptureSource::kelmora;
  return LiveShootingPhoto::make(std::move(fields));
}

// Offers the photos now in the shooting to each running selection still in its first round, and
// returns whether any selection changed. All work is done on a copy, so the session's fields stay
// untouched when nothing did.
bool ShootingIntakeRecord::absorbRoundOneArrivals(LiveShootingSession& session) {
  if (!session.selectionCursors || session.selectionCursors->empty()) return false;
  PhotoSelectionWorkspace workspace{
      session.selections.value_or(PhotoSelectionMap{}), *session.selectionCursors,
      session.selectionComparisons.value_or(std::map<std::string, PhotoComparisonDefinition>{})};
  // The keys are collected first because the loop replaces the whole workspace, which would
  // invalidate an iterator over its cursors. For the same reason the cursor is looked up afresh on
  // each pass and may be null.
  std::vector<std::string> keys;
  for (const auto& [key, cursor] : workspace.cursors) keys.push_back(key);
  const Date now = Date::now().wholeSeconds();
  bool changed = false;
  for (const auto& key : keys) {
    const PhotoSelectionCursor* cursor = workspace.cursor(key);
    if (cursor == nullptr || cursor->phase != PhotoSelectionPhase::running || cursor->round > 1) continue;
    PhotoIDList ordered;
    if (auto comparison = workspace.comparisons.find(key); comparison != workspace.comparisons.end()) {
      std::vector<std::string> all;
      for (const auto& photo : session.allPhotosInSelectionOrder()) all.push_back(photo.photoID);
      const std::map<std::string, LiveShootingPhotoAttributeMap>* attributes =
          session.photoAttributes ? &*session.photoAttributes : nullptr;
      const auto matching =
          PhotoSelectionEngine::matchingCandidateIDs(comparison->second.filter, all, attributes);
      const std::set<std::string> keep(matching.begin(), matching.end());
      const std::set<std::string> participants(comparison->second.participantIDs.begin(),
                                               comparison->second.participantIDs.end());
      // Walking `all` keeps the selection order, and participants stay even if the filter no
      // longer matches them. With the order a, b, c, d, participants a and b and a filter matching
      // only d, the result is a, b, d.
      for (const auto& id : all) {
        if (keep.contains(id) || participants.contains(id)) ordered.push_back(id);
      }
    } else {
      for (const auto& photo : session.photosInSelectionOrder(cursor->groupID))
        ordered.push_back(photo.photoID);
    }
    PhotoSelectionWorkspace next = PhotoSelectionEngine::absorbArrivals(key, ordered, workspace, now);
    // Compared by value, so a pass that absorbs nothing does not count as a change; the result
    // tells the writer whether more than this photo's entries must be compared.
    if (next != workspace) {
      workspace = std::move(next);
      changed = true;
    }
  }
  if (!changed) return false;
  storeAbsentWhenEmpty(session.selections, std::move(workspace.selections));
  storeAbsentWhenEmpty(session.selectionCursors, std::move(workspace.cursors));
  storeAbsentWhenEmpty(session.selectionComparisons, std::move(workspace.comparisons));
  return true;
}

// Needs the lock held and the ticket and photo left by recordCommitUnlocked. On failure only this
// commit's own file is marked for removal; a Live Photo's still is left alone, being staged again
// for the next try.
void ShootingIntakeRecord::awaitCommitUnlocked(const ShootingIntakeRequest& request,
                                               ShootingIntakeCommit& commit) {
  const UUID& sessionID = request.sessionID;
  if (!writer_.awaitWriteUnlocked(*commit.ticket, sessionID)) {
    if (commit.created) commit.removeAfterUnlock.push_back(commit.destination);
    commit.answer = std::unexpected(StoreError::copyFailed);
    return;
  }
  LiveShootingPhoto stored = *commit.photo;
  // The session is looked up again after the wait, and its current record is preferred to the copy
  // made before the write. If the shooting or the photo is gone, that copy is answered.
  if (const LiveShootingSession* held = records_.sessionUnlocked(sessionID)) {
    if (const LiveShootingPhoto* record = held->photo(commit.photoID)) stored = *record;
  }
  commit.answer = Outcome{Outcome::Kind::received, stored, commit.photoID, stored.committedName};
}

// Call it without the lock and only once an answer is set, since the answer is read unchecked.
// Refused, duplicate and staged commits get their removals done but no thumbnail.
void ShootingIntakeRecord::completeCommit(ShootingIntakeCommit& commit) {
  for (const fs::path& path : commit.removeAfterUnlock) intake_detail::removeQuietly(path);
  // The thumbnail is written later on its own queue; the commit does not wait for it.
  if (*commit.answer && (*commit.answer)->kind == Outcome::Kind::received && commit.ticket) {
    ShootingThumbnailStore::scheduleIfShootingOriginal(commit.primaryFile, commit.photoID);
  }
}

}  // namespace kelmora
