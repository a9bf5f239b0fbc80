#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <span>

#include "Mac/ImagePipeline/ShootingCameraMetadataReader.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Import/ShootingImportMetadata.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingCopyBatch.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingIntakeJournal.hpp"
#include "Mac/Store/ShootingIntakeSteps.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/UserFileMode.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/LiveShooting/LiveShootingCommittedName.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

using Outcome = ShootingIntake::CommitOutcome;
using CommitRequest = ShootingIntake::CommitRequest;
using intake_detail::beginsWithFileScheme;
using intake_detail::duplicateOutcome;
using intake_detail::kOriginalsFolder;
using intake_detail::pathTaken;
using intake_detail::regularFileSize;
using intake_detail::removeQuietly;
using intake_detail::sameCapture;
using intake_detail::sameCaptureAsRequest;
using intake_detail::trimmed;

// Further keys tried when a colliding photo's distinct key is itself held by someone else.
constexpr int kDistinctKeyAttempts = 4;

// Byte-for-byte comparison of two regular files, streamed (originals can be large). Symbolic links are
// not followed.
bool sameBytes(const fs::path& a, const fs::path& b) {
  const auto sizeA = regularFileSize(a);
  if (!sizeA || sizeA != regularFileSize(b)) return false;
  const int fdA = ::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fdA < 0) return false;
  const int fdB = ::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fdB < 0) {
    ::close(fdA);
    return false;
  }
  std::array<char, 64 * 1024> bufA{}, bufB{};
  bool equal = true;
  while (equal) {
    const ssize_t readA = ::read(fdA, bufA.data(), bufA.size());
    if (readA <= 0) {
      equal = readA == 0 && ::read(fdB, bufB.data(), 1) == 0;
      break;
    }
    ssize_t got = 0;
    while (got < readA) {
      const ssize_t readB = ::read(fdB, bufB.data() + got, static_cast<std::size_t>(readA - got));
      if (readB <= 0) break;
      got += readB;
    }
    equal = got == readA && std::memcmp(bufA.data(), bufB.data(), static_cast<std::size_t>(readA)) == 0;
  }
  ::close(fdA);
  ::close(fdB);
  return equal;
}

// The naming rule of a claimed fresh name: "stem-2.ext", "stem-3.ext", ...
std::string freshName(std::string_view stem, std::string_view extension, int index) {
  return FileSystem::defaultNaming(stem, extension, index + 1);
}

template <class Map>
void storeAbsentWhenEmpty(std::optional<Map>& field, Map value) {
  if (value.empty()) {
    field.reset();
  } else {
    field = std::move(value);
  }
}

}  // namespace

ShootingIntake::ShootingIntake(ShootingRecordsView records, ShootingRecordWriter& writer,
                               std::map<std::string, StagedLivePhoto>& stagedLivePhotos,
                               ShootingAttributeChanges& attributes)
    : records_(records),
      writer_(writer),
      stagedLivePhotos_(stagedLivePhotos),
      attributes_(attributes),
      expectations_(std::make_shared<CommitExpectations>(this)) {}

ShootingIntake::~ShootingIntake() {
  stopExpecting();
}

void ShootingIntake::stopExpecting() {
  std::lock_guard guard(expectations_->mutex);
  expectations_->intake = nullptr;
}

std::shared_ptr<void> ShootingIntake::expectCommit(const UUID& sessionID) {
  {
    const auto lock = records_.lock();
    writer_.commitAnnouncedUnlocked(sessionID);
  }
  return std::shared_ptr<void>(nullptr, [link = expectations_, sessionID](void*) {
    std::lock_guard guard(link->mutex);
    if (link->intake != nullptr) link->intake->commitOnItsWayCame(sessionID);
  });
}

void ShootingIntake::commitOnItsWayCame(const UUID& sessionID) {
  const auto lock = records_.lock();
  writer_.commitCameUnlocked(sessionID);
}

std::string ShootingIntake::committedFilename(std::string_view photoID, std::string_view originalFilename,
                                              ShootingResourceRole role) {
  return LiveShootingCommittedName::committedFilename(photoID, originalFilename, role);
}

std::expected<ShootingIntake::CommitOutcome, StoreError> ShootingIntake::commitOriginal(
    const CommitRequest& request) {
  for (;;) {
    PreparedCommit commit;
    prepareCommit(request, commit);
    if (commit.restart) continue;
    if (!commit.answer) {
      auto lock = records_.lock();
      recordCommitUnlocked(request, commit);
      if (!commit.answer) awaitCommitUnlocked(request, commit);
    }
    completeCommit(commit);
    return *commit.answer;
  }
}

struct ShootingIntake::CommitInFlight::State {
  ShootingIntake* intake = nullptr;
  CommitRequest request;
  PreparedCommit commit;
  bool finished = false;
};

ShootingIntake::CommitInFlight::CommitInFlight(std::unique_ptr<State> state) : state_(std::move(state)) {}
ShootingIntake::CommitInFlight::CommitInFlight(CommitInFlight&&) noexcept = default;
ShootingIntake::CommitInFlight& ShootingIntake::CommitInFlight::operator=(CommitInFlight&&) noexcept =
    default;

ShootingIntake::CommitInFlight::~CommitInFlight() {
  // Its waiter and, on a failed write, its installed file would otherwise stay behind.
  if (state_ && !state_->finished) (void)state_->intake->finishCommitOriginal(std::move(*this));
}

std::unique_ptr<ShootingIntake::CommitInFlight::State> ShootingIntake::CommitInFlight::takeState() {
  return std::move(state_);
}

bool ShootingIntake::CommitInFlight::waitsForWrite() const {
  return state_ && !state_->finished && !state_->commit.answer;
}

ShootingIntake::CommitInFlight ShootingIntake::beginCommitOriginal(
    const CommitRequest& request, std::move_only_function<void()> onWritten) {
  std::vector<std::move_only_function<void()>> tell;
  tell.push_back(std::move(onWritten));
  return std::move(beginCommitOriginals(std::span(&request, 1), std::move(tell)).front());
}

std::vector<ShootingIntake::CommitInFlight> ShootingIntake::beginCommitOriginals(
    std::span<const CommitRequest> requests, std::vector<std::move_only_function<void()>> onWritten) {
  onWritten.resize(requests.size());
  std::vector<std::unique_ptr<CommitInFlight::State>> states;
  states.reserve(requests.size());
  std::set<fs::path> folders;
  for (const CommitRequest& request : requests) {
    auto& state = states.emplace_back(std::make_unique<CommitInFlight::State>());
    state->intake = this;
    state->request = request;
    PreparedCommit& commit = state->commit;
    do {
      commit = PreparedCommit{};
      commit.syncsFolder = false;
      prepareCommit(request, commit);
    } while (commit.restart);
    if (!commit.answer) folders.insert(commit.originals);
  }
  // The installed names last before any record names them. As with one install, a folder sync that fails
  // is not a failure of the commits: the files are in place, only their durability is not confirmed.
  for (const fs::path& folder : folders) (void)FileSystem::syncDirectory(folder);
  {
    auto lock = records_.lock();
    for (std::size_t i = 0; i < requests.size(); ++i) {
      PreparedCommit& commit = states[i]->commit;
      if (commit.answer) continue;
      recordCommitUnlocked(requests[i], commit);
      if (!commit.answer && onWritten[i])
        writer_.detachCommitWriteUnlocked(*commit.ticket, std::move(onWritten[i]));
    }
  }
  std::vector<CommitInFlight> handles;
  handles.reserve(states.size());
  for (auto& state : states) handles.emplace_back(std::move(state));
  return handles;
}

std::expected<ShootingIntake::CommitOutcome, StoreError> ShootingIntake::finishCommitOriginal(
    CommitInFlight handle) {
  auto state = handle.takeState();
  state->finished = true;
  PreparedCommit& commit = state->commit;
  if (!commit.answer) {
    auto lock = records_.lock();
    awaitCommitUnlocked(state->request, commit);
  }
  completeCommit(commit);
  return std::move(*commit.answer);
}

std::vector<std::expected<ShootingIntake::CommitOutcome, StoreError>> ShootingIntake::commitOriginals(
    std::span<const CommitRequest> requests) {
  // Every record is in the shooting before the first answer is awaited: one write takes them all.
  std::vector<std::expected<CommitOutcome, StoreError>> answers;
  answers.reserve(requests.size());
  for (auto& commit : beginCommitOriginals(requests, {}))
    answers.push_back(finishCommitOriginal(std::move(commit)));
  return answers;
}

void ShootingIntake::prepareCommit(const CommitRequest& request, PreparedCommit& commit) {
  commit.mediaType =
      request.mediaType ? request.mediaType : ShootingMediaRules::singleFileType(request.filename);
  commit.isPairedVideo = request.mediaType == ShootingMediaType::livePhoto && request.resourceCount >= 2 &&
                         request.resourceRole == ShootingResourceRole::pairedVideo;
  commit.isLiveStill =
      commit.mediaType == ShootingMediaType::livePhoto && request.resourceCount >= 2 && !commit.isPairedVideo;
  if (chooseKeyAndFolder(request, commit)) installOriginal(request, commit);
}

bool ShootingIntake::chooseKeyAndFolder(const CommitRequest& request, PreparedCommit& commit) {
  const UUID& sessionID = request.sessionID;
  const bool isPairedVideo = commit.isPairedVideo;
  const std::optional<std::string> identity = request.receiptIdentity;
  auto answer = [&](std::expected<CommitOutcome, StoreError> result) {
    commit.answer = std::move(result);
    return false;
  };

  std::string& photoID = commit.photoID;
  photoID = request.photoID;
  const auto lock = records_.lock();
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
      if (sameCaptureAsRequest(*existing, request)) {
        if (!writer_.awaitCommitSettledUnlocked(sessionID, photoID))
          return answer(duplicateOutcome(*existing));
        commit.restart = true;
        return false;
      }
    } else if (auto staged = stagedLivePhotos_.find(photoID);
               staged == stagedLivePhotos_.end() ||
               sameCapture(staged->second.sourceDeviceID, staged->second.receiptIdentity,
                           request.sourceDeviceID, identity)) {
      break;
    }
    if (attempt > kDistinctKeyAttempts) return answer(std::unexpected(StoreError::duplicatePhoto));
    photoID = LiveShootingPhotoIdentity::distinctPhotoID(sessionID, request.sourceDeviceID, trimmed(identity),
                                                         attempt);
  }
  commit.committedName =
      committedFilename(photoID, request.filename,
                        isPairedVideo ? ShootingResourceRole::pairedVideo : ShootingResourceRole::primary);
  auto container = records_.containerUnlocked(session);
  if (!container || !records_.isWritableUnlocked(session))
    return answer(std::unexpected(StoreError::storageUnavailable));
  commit.originals = *container / kOriginalsFolder;
  return true;
}

void ShootingIntake::installOriginal(const CommitRequest& request, PreparedCommit& commit) {
  const UUID& sessionID = request.sessionID;
  const std::string& photoID = commit.photoID;
  const bool isPairedVideo = commit.isPairedVideo;
  auto answer = [&](std::expected<CommitOutcome, StoreError> result) { commit.answer = std::move(result); };

  auto recordedDuplicate = [&]() -> std::optional<Outcome> {
    const auto lock = records_.lock();
    LiveShootingSession* it = records_.sessionUnlocked(sessionID);
    if (it == nullptr) return std::nullopt;
    const LiveShootingPhoto* existing = std::as_const(*it).photo(photoID);
    if (existing == nullptr || !sameCaptureAsRequest(*existing, request)) return std::nullopt;
    if (writer_.awaitCommitSettledUnlocked(sessionID, photoID)) {
      it = records_.sessionUnlocked(sessionID);
      existing = it == nullptr ? nullptr : std::as_const(*it).photo(photoID);
      if (existing == nullptr) return std::nullopt;
    }
    return duplicateOutcome(*existing);
  };

  // File work, without the lock.
  const fs::path& originals = commit.originals;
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
  if (pathTaken(destination)) {
    if (auto duplicate = recordedDuplicate()) return answer(*duplicate);
    // A file left behind by a commit that never reached shooting.json (the computer was stopped between
    // the two) is taken up again when it is this very file and nothing else claims the name; any other
    // file there belongs to someone else and stays untouched.
    if (!nameClaimedBySomeoneElse(sessionID, photoID, commit.committedName) &&
        sameBytes(destination, request.sourceURL)) {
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

  const auto size = regularFileSize(destination);
  if (!size || *size < 1) {
    if (commit.created) removeQuietly(destination);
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

namespace {

// The capture values a new photo takes: those the phone locked for it, else the shooting's active ones.
void applyCaptureValues(const ShootingIntake::CommitRequest& request, LiveShootingSession& session,
                        const std::string& photoID) {
  if (!request.appliesCaptureAttributes) {
    // Imported and transferred files were not taken with this shooting's capture values.
  } else if (request.locksAttributeAssignment) {
    (void)LiveShootingAttributeEngine::applyCaptureSnapshot(
        session, photoID, request.photoAttributeAssignments.value_or(std::map<std::string, UUID>{}),
        request.attributeCatalogRevision, false);
  } else {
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

void ShootingIntake::recordCommitUnlocked(const CommitRequest& request, PreparedCommit& commit) {
  const UUID& sessionID = request.sessionID;
  const std::string& photoID = commit.photoID;
  const fs::path& destination = commit.destination;
  const bool isPairedVideo = commit.isPairedVideo;
  auto duplicateOf = [&](const LiveShootingPhoto& photo) { commit.answer = duplicateOutcome(photo); };

  if (commit.isLiveStill) return stageLiveStillUnlocked(request, commit);

  // The installed file (and with `dropStill` a paired video's staged still) goes once the lock is released.
  auto failAfterInstall = [&](StoreError error, bool dropStill) {
    if (dropStill && isPairedVideo) {
      if (auto staged = stagedLivePhotos_.find(photoID); staged != stagedLivePhotos_.end()) {
        if (staged->second.createdByStore) commit.removeAfterUnlock.push_back(staged->second.url);
        stagedLivePhotos_.erase(staged);
      }
    }
    if (commit.created) commit.removeAfterUnlock.push_back(destination);
    commit.answer = std::unexpected(error);
  };

  LiveShootingSession* it = records_.sessionUnlocked(sessionID);
  if (it == nullptr || records_.removingUnlocked(sessionID)) {
    return failAfterInstall(StoreError::missingSession, true);
  }
  if (it->state == LiveShootingLifecycle::ended && !request.allowDormant) {
    return failAfterInstall(StoreError::notActive, true);
  }
  if (const LiveShootingPhoto* existing = std::as_const(*it).photo(photoID)) {
    if (sameCaptureAsRequest(*existing, request)) {
      if (!writer_.awaitCommitSettledUnlocked(sessionID, photoID)) return duplicateOf(*existing);
      // Its write ended meanwhile: on disk it is a duplicate; taken back, this send must come again.
      it = records_.sessionUnlocked(sessionID);
      existing = it == nullptr ? nullptr : std::as_const(*it).photo(photoID);
      if (existing != nullptr) return duplicateOf(*existing);
      return failAfterInstall(StoreError::copyFailed, false);
    }
    // Another capture took the key while the file was installed; the phone may send again.
    return failAfterInstall(StoreError::duplicatePhoto, false);
  }

  // Changed in place (every refusal below comes before the first change), so a large shooting is not
  // copied per commit; a failed write takes the photo back out (takeBackCommitsUnlocked).
  LiveShootingSession& session = *it;
  const Date previousUpdatedAt = session.updatedAt;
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
    if (staged == stagedLivePhotos_.end()) return failAfterInstall(StoreError::copyFailed, false);
    still = staged->second;
    stagedLivePhotos_.erase(staged);
  }
  commit.primaryFile = still ? still->url : destination;
  const Date now = Date::now().wholeSeconds();
  const LiveShootingPhoto photo = photoRecordOf(request, commit, session, groupID, still, now);

  session.photos.push_back(photo);
  ShootingPhotoVersionEngine::ensureOriginalVersion(photo, session);
  session.updatedAt = now;
  // Whether the commit changed more than its own photo's entries, which the next write must compare.
  const bool absorbed = absorbRoundOneArrivals(session);
  const bool migrated = LiveShootingAttributeEngine::migrateGroupsIfNeeded(session).kind !=
                        LiveShootingAttributeMigrationOutcome::Kind::alreadyMigrated;
  applyCaptureValues(request, session, photoID);

  // Answered once the write that holds this photo is durable; one write takes every commit that
  // arrived meanwhile. A failed write takes the photo back out and stages the still again. The waiter is
  // registered now (the writer's side of the hand-over).
  commit.ticket = writer_.requestCommitWriteUnlocked(sessionID, photoID, still, previousUpdatedAt,
                                                     !absorbed && !migrated);
  commit.photo = photo;
}

void ShootingIntake::stageLiveStillUnlocked(const CommitRequest& request, PreparedCommit& commit) {
  const std::string& photoID = commit.photoID;
  const std::string& committedName = commit.committedName;
  const fs::path& destination = commit.destination;
  // A still sent again adopts the file its first send installed; that file is still the store's own.
  bool ownFile = commit.created;
  if (auto earlier = stagedLivePhotos_.find(photoID); earlier != stagedLivePhotos_.end()) {
    ownFile = ownFile || (earlier->second.url == destination && earlier->second.createdByStore);
  }
  stagedLivePhotos_[photoID] = StagedLivePhoto{request.filename,
                                               committedName,
                                               destination,
                                               ownFile,
                                               trimmingWhitespaceAndNewlines(request.sourceDeviceID),
                                               trimmed(request.receiptIdentity)};
  commit.answer = Outcome{Outcome::Kind::staged, std::nullopt, photoID, committedName};
}

LiveShootingPhoto ShootingIntake::photoRecordOf(const CommitRequest& request, PreparedCommit& commit,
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
  fields.captureDate = commit.fileCaptureDate ? commit.fileCaptureDate : request.captureDate;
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
  const ShootingCameraInfo camera = commit.primaryCamera
                                        ? std::move(*commit.primaryCamera)
                                        : ShootingCameraMetadataReader::read(commit.primaryFile);
  fields.cameraMake = camera.make;
  fields.cameraModel = camera.model;
  fields.captureSource = request.captureSource;
  if (!fields.captureSource && beginsWithFileScheme(request.receiptIdentity))
    fields.captureSource = LiveShootingCaptureSource::kelmora;
  return LiveShootingPhoto::make(std::move(fields));
}

void ShootingIntake::awaitCommitUnlocked(const CommitRequest& request, PreparedCommit& commit) {
  const UUID& sessionID = request.sessionID;
  if (!writer_.awaitWriteUnlocked(*commit.ticket, sessionID)) {
    if (commit.created) commit.removeAfterUnlock.push_back(commit.destination);
    commit.answer = std::unexpected(StoreError::copyFailed);
    return;
  }
  LiveShootingPhoto stored = *commit.photo;
  if (const LiveShootingSession* held = records_.sessionUnlocked(sessionID)) {
    if (const LiveShootingPhoto* record = held->photo(commit.photoID)) stored = *record;
  }
  commit.answer = Outcome{Outcome::Kind::received, stored, commit.photoID, stored.committedName};
}

void ShootingIntake::completeCommit(PreparedCommit& commit) {
  for (const fs::path& path : commit.removeAfterUnlock) removeQuietly(path);
  // The thumbnail is written later on its own queue; the commit does not wait for it.
  if (*commit.answer && (*commit.answer)->kind == Outcome::Kind::received && commit.ticket) {
    ShootingThumbnailStore::scheduleIfShootingOriginal(commit.primaryFile, commit.photoID);
  }
}

bool ShootingIntake::nameClaimedBySomeoneElse(const UUID& sessionID, const std::string& photoID,
                                              const std::string& name) const {
  const std::string wanted = normalizedNFC(name);
  const auto lock = records_.lock();
  for (const auto& [stagedID, staged] : stagedLivePhotos_) {
    if (stagedID != photoID && normalizedNFC(staged.committedName) == wanted) return true;
  }
  LiveShootingSession* it = records_.sessionUnlocked(sessionID);
  if (it == nullptr) return true;
  return namedOriginals(*it).contains(wanted);
}

bool ShootingIntake::absorbRoundOneArrivals(LiveShootingSession& session) {
  if (!session.selectionCursors || session.selectionCursors->empty()) return false;
  PhotoSelectionWorkspace workspace{
      session.selections.value_or(PhotoSelectionMap{}), *session.selectionCursors,
      session.selectionComparisons.value_or(std::map<std::string, PhotoComparisonDefinition>{})};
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
      for (const auto& id : all) {
        if (keep.contains(id) || participants.contains(id)) ordered.push_back(id);
      }
    } else {
      for (const auto& photo : session.photosInSelectionOrder(cursor->groupID))
        ordered.push_back(photo.photoID);
    }
    PhotoSelectionWorkspace next = PhotoSelectionEngine::absorbArrivals(key, ordered, workspace, now);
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

void ShootingIntake::dropStagedStill(const std::string& photoID) {
  std::optional<StagedLivePhoto> still;
  {
    const auto lock = records_.lock();
    if (auto staged = stagedLivePhotos_.find(photoID); staged != stagedLivePhotos_.end()) {
      still = staged->second;
      stagedLivePhotos_.erase(staged);
    }
  }
  if (still && still->createdByStore) (void)FileSystem::remove(still->url);
}

}  // namespace kelmora
