#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"
#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"
#include "Shared/SaveToFolder/ShootingStartRules.hpp"
#include "Shared/SaveToFolder/TransferredPhotoQuery.hpp"

namespace kelmora {

// How far one photo the phone owes the computer has got. received and duplicate are acknowledged.
enum class LiveShootingTrackedState { queued, transferring, received, duplicate, failed, unresolved };

std::string_view rawValue(LiveShootingTrackedState state);
void to_json(nlohmann::json& j, const LiveShootingTrackedState& state);
void from_json(const nlohmann::json& j, LiveShootingTrackedState& state);

// One photo the phone owes the computer, keyed within its shooting by its (trimmed) source identity.
// JSON: keys are the field names; sessionID, sourceIdentity, state, filename, createdAt, ownsFile and
// aliases are required, the others written only when present.
struct LiveShootingTrackedPhoto {
  UUID sessionID;
  std::string sourceIdentity;
  LiveShootingTrackedState state = LiveShootingTrackedState::queued;
  std::string filename;
  Date createdAt;
  std::optional<std::string> filePath;
  bool ownsFile = false;
  std::vector<std::string> aliases;   // in the order learned, no repeats
  std::optional<UUID> lockedGroupID;  // only while groupLocked is true
  std::optional<bool> groupLocked;
  std::optional<std::map<std::string, UUID>> lockedAttributeAssignments;
  std::optional<bool> attributeAssignmentLocked;
  std::optional<std::int64_t> lockedAttributeCatalogRevision;
  std::optional<bool> ingestWithoutActivating;
  std::optional<ShootingMediaType> mediaType;  // absent counts as photo
  std::optional<std::string> pairedFilePath;
  std::optional<std::string> pairedFilename;
  std::optional<double> durationSeconds;
  std::optional<PhotoCropGeometry> captureCrop;  // an identity crop is stored as absent

  bool isAcknowledged() const {
    return state == LiveShootingTrackedState::received || state == LiveShootingTrackedState::duplicate;
  }
  friend bool operator==(const LiveShootingTrackedPhoto&, const LiveShootingTrackedPhoto&) = default;
};

struct LiveShootingTransferCounts {
  std::int64_t completed = 0;
  std::int64_t failed = 0;
  std::int64_t outstanding = 0;
  std::int64_t unresolved = 0;
  friend bool operator==(const LiveShootingTransferCounts&, const LiveShootingTransferCounts&) = default;
};

// What a queueing carries besides the photo's identity; absent members leave an existing entry's value.
struct LiveShootingEnqueueRequest {
  UUID sessionID;
  std::string sourceIdentity;
  std::string filename;
  Date createdAt;
  std::optional<std::string> filePath;
  bool ownsFile = false;
  std::optional<bool> groupLocked;
  std::optional<UUID> lockedGroupID;
  std::optional<bool> attributeAssignmentLocked;
  std::optional<std::map<std::string, UUID>> lockedAttributeAssignments;
  std::optional<std::int64_t> lockedAttributeCatalogRevision;
  std::optional<bool> ingestWithoutActivating;
  std::optional<ShootingMediaType> mediaType;
  std::optional<std::string> pairedFilePath;
  std::optional<std::string> pairedFilename;
  std::optional<double> durationSeconds;
  std::optional<PhotoCropGeometry> captureCrop;
};

// The phone's record of every photo it took on for a live shooting and how far each has got. A plain
// value the live sender owns and stores; it never removes an entry (see "Live transfer book" in
// docs/companion-records.md on growth). Operations that find no entry do nothing. Names of a shooting and an
// identity act on the first entry of that shooting with that identity as its whole, case-sensitive primary
// identity.
struct LiveShootingTransferBook {
  std::vector<LiveShootingTrackedPhoto> photos;  // in the order first queued
  std::optional<UUID> lastSessionID;
  std::map<std::string, std::vector<std::string>> pendingAliases;  // learned before the identity was queued
  std::vector<std::string> legacyAcknowledged;                     // refused by enqueue for every shooting

  // True when the photo is (again) queued. Refuses a blank identity, a legacy-acknowledged one and an
  // entry already acknowledged in that shooting (the last still sets lastSessionID).
  bool enqueue(const LiveShootingEnqueueRequest& request);
  void markTransferring(const UUID& sessionID, std::string_view sourceIdentity);
  // staged leaves the state; non-empty new aliases are added either way.
  void applyReceipt(const UUID& sessionID, std::string_view sourceIdentity, LiveShootingPhotoAck result,
                    const std::vector<std::string>& aliases);
  void rememberAlias(std::string_view sourceIdentity, std::string_view alias);
  void markUnresolved(const UUID& sessionID, std::string_view sourceIdentity);
  // Every open entry of the shooting (queued, transferring, failed) becomes unresolved.
  void endSession(const UUID& sessionID);
  // The shooting's unresolved entries, queued again, in book order.
  std::vector<LiveShootingTrackedPhoto> retryUnresolved(const UUID& sessionID);

  bool isAcknowledged(const UUID& sessionID, std::string_view sourceIdentity) const;
  std::set<std::string> pipelineIdentities() const;
  std::set<std::string> acknowledgedIdentities(const UUID& sessionID) const;
  std::set<std::string> trackedIdentities(const UUID& sessionID) const;
  std::set<std::string> activeQueueIdentities(const UUID& sessionID) const;
  // The library identities a scan for new photos must not offer again for this shooting.
  std::set<std::string> discoveryBlockedIdentities(
      const UUID& sessionID, const std::map<std::string, std::string>& ownerCaptureIDs) const;
  TransferredPhotoQuery destinationTransferredQuery(
      const UUID& sessionID, const std::map<std::string, std::string>& ownerCaptureIDs) const;
  LiveMediaCensus receivedCensus(const UUID& sessionID) const;
  // Over one shooting, or every shooting without one.
  LiveShootingTransferCounts counts(const std::optional<UUID>& sessionID = std::nullopt) const;

  friend bool operator==(const LiveShootingTransferBook&, const LiveShootingTransferBook&) = default;

 private:
  LiveShootingTrackedPhoto* find(const UUID& sessionID, std::string_view sourceIdentity);
  void attachPendingAliases(LiveShootingTrackedPhoto& photo);
};

void to_json(nlohmann::json& j, const LiveShootingTrackedPhoto& photo);
void from_json(const nlohmann::json& j, LiveShootingTrackedPhoto& photo);
// {photos, lastSessionID?, pendingAliases, legacyAcknowledged}: all but lastSessionID required.
void to_json(nlohmann::json& j, const LiveShootingTransferBook& book);
void from_json(const nlohmann::json& j, LiveShootingTransferBook& book);

// Whether a new photo is taken on: a running live shooting, made no earlier than two seconds before the
// baseline, with an identity that is neither acknowledged nor tracked in the shooting.
namespace LiveShootingOutboundRules {

inline constexpr double admissionToleranceSeconds = 2.0;

bool shouldQueueLiveTransfer(ShootingWorkflow workflow, bool shootingActive, Date createdAt, Date baseline,
                             std::string_view sourceIdentity, const std::set<std::string>& ackedIdentities,
                             const std::set<std::string>& trackedIdentities);

}  // namespace LiveShootingOutboundRules

}  // namespace kelmora
