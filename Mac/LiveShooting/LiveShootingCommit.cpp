// The live commit: a phone's finished photo taken into its shooting in the store, and the sender's
// answer. Where it goes, the store's intake, what the header asks beyond the file (crop, capture values
// of a resend) and the host's notices. Runs on the delivering connection's queue, its commit lane and
// its answer queue; touches only the store and its thread-safe host.

#include "Mac/LiveShooting/LiveShootingCommit.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "Mac/LiveShooting/LiveShootingPhotoCommittedListener.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// The reason the sender is told when the store's intake refused the photo.
std::string_view reasonFor(StoreError error) {
  switch (error) {
    case StoreError::notActive:
      return LiveShootingPhotoReason::ended;
    case StoreError::unknownGroup:
      return LiveShootingPhotoReason::unknownGroup;
    case StoreError::storageUnavailable:
      return LiveShootingPhotoReason::storageUnavailable;
    default:
      return LiveShootingPhotoReason::commitFailed;
  }
}

// Photos come only from devices that take part: a connected participant of a live shooting, or any
// participant of an ended one (a batch sent afterwards). Every paired phone learns every shooting's ID
// from the directory, so the link being authorized is not enough.
bool mayAddPhotos(const LiveShootingSession& session, const std::string& device) {
  return std::any_of(session.participants.begin(), session.participants.end(), [&](const auto& p) {
    return p.deviceID == device && (session.state == LiveShootingLifecycle::ended ||
                                    p.connectionState == LiveShootingConnectionState::connected);
  });
}

LiveShootingPhotoResultPayload failedAnswer(const LiveShootingPhotoHeaderPayload& header,
                                            const std::string& photoKey, std::string_view reason) {
  LiveShootingPhotoResultPayload result;
  result.sessionID = header.sessionID;
  result.photoID = photoKey;
  result.sourceIdentity = header.sourceIdentity;
  result.result = LiveShootingPhotoAck::failed;
  result.reason = std::string(reason);
  return result;
}

bool holdsCrop(const LiveShootingSession& session, const std::string& photoID) {
  return session.crops && session.crops->contains(photoID);
}

}  // namespace

// What a photo's commit carries from its first half to its second.
class LiveShootingCommit::IncomingCommit {
 public:
  LiveShootingPhotoHeaderPayload header;
  std::string photoKey;
  std::optional<LiveShootingPhotoResultPayload> answer;  // reached before the store's intake
  std::optional<ShootingIntake::CommitRequest> request;  // for the intake, until it is begun
  std::optional<ShootingIntake::CommitInFlight> commit;
};

LiveShootingCommit::LiveShootingCommit(LiveShootingStore& store,
                                       std::weak_ptr<LiveShootingPhotoCommittedListener> host)
    : store_(store), host_(std::move(host)) {}

LiveShootingPhotoResultPayload LiveShootingCommit::commitIncoming(
    const LiveShootingPhotoHeaderPayload& header, const std::string& authenticatedDeviceID,
    const std::filesystem::path& sourceURL) {
  auto commit = beginIncoming(header, authenticatedDeviceID, sourceURL, nullptr);
  return finishIncoming(*commit);
}

bool LiveShootingCommit::waitsForWrite(const IncomingCommit& commit) {
  return !commit.answer && commit.commit && commit.commit->waitsForWrite();
}

std::shared_ptr<LiveShootingCommit::IncomingCommit> LiveShootingCommit::beginIncoming(
    const LiveShootingPhotoHeaderPayload& header, const std::string& authenticatedDeviceID,
    const std::filesystem::path& sourceURL, std::move_only_function<void()> onWritten) {
  Incoming photo{header, authenticatedDeviceID, sourceURL, std::move(onWritten), {}};
  return std::move(beginIncomings(std::span(&photo, 1)).front());
}

std::vector<std::shared_ptr<LiveShootingCommit::IncomingCommit>> LiveShootingCommit::beginIncomings(
    std::span<Incoming> photos) {
  std::vector<std::shared_ptr<IncomingCommit>> commits;
  commits.reserve(photos.size());
  // The photos waiting for the intake, all of different keys: the intake looks a key up before it
  // records the photos of a call, so a second photo of one key must wait for the first one's record.
  std::vector<std::size_t> waiting;
  std::set<std::string> keys;
  auto begin = [&] {
    std::vector<ShootingIntake::CommitRequest> requests;
    std::vector<std::move_only_function<void()>> onWritten;
    for (const std::size_t i : waiting) {
      requests.push_back(std::move(*commits[i]->request));
      commits[i]->request.reset();
      onWritten.push_back(std::move(photos[i].onWritten));
    }
    auto begun = store_.intake().beginCommitOriginals(requests, std::move(onWritten));
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      commits[waiting[k]]->commit.emplace(std::move(begun[k]));
      if (auto& tell = photos[waiting[k]].onBegun) tell();
    }
    waiting.clear();
    keys.clear();
  };
  for (std::size_t i = 0; i < photos.size(); ++i) {
    commits.push_back(
        prepareIncoming(photos[i].header, photos[i].authenticatedDeviceID, photos[i].sourceURL));
    if (commits.back()->answer) {
      if (auto& tell = photos[i].onBegun) tell();
      continue;
    }
    if (!keys.insert(commits.back()->photoKey).second) {
      begin();
      keys.insert(commits.back()->photoKey);
    }
    waiting.push_back(i);
  }
  if (!waiting.empty()) begin();
  return commits;
}

std::shared_ptr<LiveShootingCommit::IncomingCommit> LiveShootingCommit::prepareIncoming(
    const LiveShootingPhotoHeaderPayload& header, const std::string& authenticatedDeviceID,
    const std::filesystem::path& sourceURL) {
  auto incoming = std::make_shared<IncomingCommit>();
  incoming->header = header;
  const std::string device = trimmingWhitespaceAndNewlines(authenticatedDeviceID);
  incoming->photoKey = LiveShootingPhotoIdentity::photoID(header.sessionID, device, header.sourceIdentity);
  const std::string& photoKey = incoming->photoKey;
  auto failed = [&](std::string_view reason) {
    incoming->answer = failedAnswer(header, photoKey, reason);
    return incoming;
  };

  // Decided before any file work: a shooting of another library (the computer switched libraries).
  // One shooting copied, not every one: commits from several phones must not queue on copies of the
  // whole library under the store's lock.
  const bool allowDormant = header.ingestWithoutActivating.value_or(false);
  bool storeRefusesEnded = false;
  bool mayAdd = false;
  const bool known = store_.readSession(header.sessionID, [&](const LiveShootingSession& shooting) {
    // An ended shooting without a dormant ingest is the store's refusal ("ended"), whoever sends.
    storeRefusesEnded = shooting.state == LiveShootingLifecycle::ended && !allowDormant;
    mayAdd = mayAddPhotos(shooting, device);
  });
  if (!known) return failed(LiveShootingPhotoReason::notInActiveLibrary);
  if (!storeRefusesEnded && !mayAdd) return failed("notParticipant");

  const bool locked = header.locksAttributeAssignment.value_or(false);
  const std::map<std::string, UUID> assignments =
      header.photoAttributeAssignments.value_or(std::map<std::string, UUID>{});

  ShootingIntake::CommitRequest request;
  request.sessionID = header.sessionID;
  request.sourceURL = sourceURL;
  request.sourceDeviceID = device;
  request.sourcePersonID = header.sourcePersonID;
  request.filename = header.filename;
  request.photoID = photoKey;
  request.captureDate = header.createdAt;
  request.captureDateFromFile = true;
  request.receiptIdentity = header.sourceIdentity;
  request.groupIntent = LivePhotoGroupIntent::from(header);
  request.allowDormant = allowDormant;
  request.mediaType = header.mediaType;
  request.resourceRole = header.effectiveResourceRole();
  request.resourceCount = header.effectiveResourceCount();
  request.durationSeconds = header.durationSeconds;
  request.locksAttributeAssignment = locked;
  if (locked) {
    request.photoAttributeAssignments = assignments;
    request.attributeCatalogRevision = header.attributeCatalogRevision;
  }

  incoming->request = std::move(request);
  return incoming;
}

std::shared_ptr<void> LiveShootingCommit::expectIncoming(const UUID& sessionID) {
  return store_.intake().expectCommit(sessionID);
}

LiveShootingPhotoResultPayload LiveShootingCommit::finishIncoming(IncomingCommit& incoming) {
  if (incoming.answer) return *incoming.answer;
  const LiveShootingPhotoHeaderPayload& header = incoming.header;
  const std::string& photoKey = incoming.photoKey;
  auto failed = [&](std::string_view reason) { return failedAnswer(header, photoKey, reason); };
  const bool locked = header.locksAttributeAssignment.value_or(false);
  const std::map<std::string, UUID> assignments =
      header.photoAttributeAssignments.value_or(std::map<std::string, UUID>{});
  auto outcome = store_.intake().finishCommitOriginal(std::move(*incoming.commit));
  incoming.commit.reset();
  if (!outcome) return failed(reasonFor(outcome.error()));

  const std::optional<PhotoCropGeometry> crop = PhotoCropGeometry::stored(header.captureCrop);
  auto confirmedBy = [&](LiveShootingPhotoResultPayload result, const LiveShootingPhoto& photo) {
    LiveShootingPhotoResultPayload confirmed;
    if (store_.readSession(header.sessionID,
                           [&](const LiveShootingSession& now) { confirmed = result.confirmed(now, photo); }))
      return confirmed;
    // A shooting removed meanwhile leaves the answer without its name and group.
    LiveShootingSession empty;
    empty.sessionID = UUID::random();
    return result.confirmed(empty, photo);
  };
  LiveShootingPhotoResultPayload result;
  result.sessionID = header.sessionID;
  result.sourceIdentity = header.sourceIdentity;

  switch (outcome->kind) {
    case ShootingIntake::CommitOutcome::Kind::received: {
      LiveShootingPhoto photo = *outcome->photo;
      store_.readSession(header.sessionID, [&](const LiveShootingSession& now) {
        if (const LiveShootingPhoto* stored = now.photo(photo.photoID)) photo = *stored;
      });
      if (crop) store_.edits().setCrop(header.sessionID, photo.photoID, crop);
      result.photoID = photo.photoID;
      result.result = LiveShootingPhotoAck::received;
      result.reason = std::string(LiveShootingPhotoReason::committed);
      result = confirmedBy(std::move(result), photo);
      const auto told = host_.lock();
      // A commit whose file cannot be found afterwards is still received; only the workspace is not told.
      if (auto url = store_.places().originalURL(header.sessionID, photo.committedName); url && told) {
        told->livePhotoCommitted(photo.photoID, *url, photo.filename, photo.groupID, header.sourceIdentity,
                                 photo.mediaType.value_or(ShootingMediaType::photo), photo.durationSeconds);
      }
      if (told) told->committedShootingChanged();
      return result;
    }
    case ShootingIntake::CommitOutcome::Kind::duplicate: {
      const LiveShootingPhoto& photo = *outcome->photo;
      // A resend fills only what the photo still lacks: values of attributes without one, and a crop
      // when the computer has set none.
      if (locked) {
        store_.intake().applyCaptureAttributeSnapshot(header.sessionID, photo.photoID, assignments,
                                                      header.attributeCatalogRevision, false);
      }
      if (crop) {
        bool held = false;
        store_.readSession(header.sessionID,
                           [&](const LiveShootingSession& now) { held = holdsCrop(now, photo.photoID); });
        if (!held) store_.edits().setCrop(header.sessionID, photo.photoID, crop);
      }
      result.photoID = photo.photoID;
      result.result = LiveShootingPhotoAck::duplicate;
      result.reason = std::string(LiveShootingPhotoReason::duplicate);
      return confirmedBy(std::move(result), photo);
    }
    case ShootingIntake::CommitOutcome::Kind::staged:
      result.photoID = outcome->photoID;
      result.result = LiveShootingPhotoAck::staged;
      result.reason = std::string(LiveShootingPhotoReason::resourceStored);
      return result;
  }
  return failed(LiveShootingPhotoReason::commitFailed);
}

}  // namespace kelmora
