#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Shared/Attributes/LiveShootingAttributeCaptureSnapshot.hpp"
#include "Shared/Attributes/LiveShootingAttributeError.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/KeyValueStore.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveMirror/LiveShootingLinkCapability.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"
#include "Shared/LiveShooting/LiveShootingMirrorRecords.hpp"
#include "Shared/LiveShooting/LiveShootingSessionPayloads.hpp"

namespace kelmora {

// The phone's copy of what the paired computer says about its live shootings, plus the phone's own
// choices that must outlive the link: the joined shooting, the last accepted active group, the attribute
// selection per shooting and the attribute values created on the phone that the computer has not yet
// confirmed. It sends nothing and notifies nobody; callers read its state again after each operation.
//
// No lock and no queue: every call must come from one thread at a time. Writes to `store` happen
// synchronously inside the operation that changes the persisted state; `store` must outlive the mirror.
// Constructing a mirror restores the joined shooting, the group and the pending values from `store`
// (the attribute selection only on restorePersistedAttributeSelectionIfNeeded). The phone keeps one
// mirror for the process; the computer never constructs one.
class LiveShootingMirror {
 public:
  using Selection = LiveShootingAttributeSelection;

  static constexpr std::string_view joinedKey = "kelmora.liveShooting.joinedSessionID";
  static constexpr std::string_view groupSessionKey = "kelmora.liveShooting.groupSessionID";
  static constexpr std::string_view groupGenerationKey = "kelmora.liveShooting.groupGeneration";
  static constexpr std::string_view groupIDKey = "kelmora.liveShooting.groupID";
  static constexpr std::string_view groupNameKey = "kelmora.liveShooting.groupName";
  static constexpr std::string_view pendingAttributeValuesKey = "kelmora.liveShooting.pendingAttributeValues";
  static constexpr std::string_view attributeSelectionKey = "kelmora.liveShooting.attributeSelection";

  explicit LiveShootingMirror(KeyValueStore& store);

  // The process's one mirror, created on first access over the store installed before it and never
  // destroyed. Shared code cannot reach the platform's defaults, so the companion's start-up installs
  // its defaults adapter with `installSharedStore`; a process that installs none (a tool, a test) gets
  // a store in memory, and nothing outlives it. Same thread rule as every other call.
  static LiveShootingMirror& shared();
  // False, and nothing changes, once `shared` made the mirror: it keeps the store it was made over.
  // Thread-safe.
  static bool installSharedStore(std::shared_ptr<KeyValueStore> store);

  // ---- state
  bool compatibleMacConnected() const { return compatibleMacConnected_; }
  const std::optional<LiveShootingSessionStatePayload>& available() const { return available_; }
  const std::optional<LiveShootingParticipantStatePayload>& participants() const { return participants_; }
  const std::optional<LiveShootingMirroredGroup>& group() const { return group_; }
  const std::vector<LiveShootingGroupCatalogEntry>& groups() const { return groups_; }
  const std::optional<UUID>& joinedSessionID() const { return joinedSessionID_; }
  const std::optional<LiveShootingLibraryContext>& activeLibrary() const { return activeLibrary_; }
  const std::optional<LiveShootingAttributeCatalogPayload>& attributeCatalog() const {
    return attributeCatalog_;
  }
  const Selection& attributeSelection() const { return attributeSelection_; }
  const std::set<UUID>& activeLibrarySessionIDs() const { return activeLibrarySessionIDs_; }
  // Computed on every call from the fields above.
  LiveShootingLinkCapability capability() const;

  // ---- link and directory
  // Link loss forgets what only the link can confirm and keeps the phone's own choices.
  void noteLink(bool connected);
  // Always writes (or removes) the joined key, also when nothing changed.
  void setJoined(const std::optional<UUID>& sessionID);
  // The shootings to offer for joining: of the computer's active library (or every one when none is
  // known, and those naming no library), ended ones included, by name case-insensitively.
  std::vector<LiveShootingSessionStatePayload> knownSessions() const;
  // The shootings the computer announced for its active library; empty without a library.
  std::vector<LiveShootingSessionStatePayload> manualDestinationSessions() const;
  std::vector<LiveShootingGroupCatalogEntry> groups(const UUID& sessionID) const;
  bool isActiveCaptureSession(const std::optional<UUID>& sessionID) const;

  // ---- the computer's pushes, in arrival order
  // True when the state became the followed shooting; an active-library announcement returns false.
  bool apply(const LiveShootingSessionStatePayload& session);
  // True when the active group was accepted (not stale, not of a foreign shooting).
  bool apply(const LiveShootingActiveGroupPayload& group);
  void apply(const LiveShootingGroupCatalogPayload& catalog);
  // `localDeviceID` is this phone's device ID as the computer knows it; seeing it connected joins.
  void apply(const LiveShootingParticipantStatePayload& participants, std::string_view localDeviceID);
  // True when the catalog was taken for the followed shooting; a stale one changes nothing.
  bool apply(const LiveShootingAttributeCatalogPayload& catalog);

  // ---- attribute selection; an absent session ID means the joined, else the followed shooting
  bool setAttributeSelection(const UUID& attributeID, const std::optional<UUID>& valueID,
                             const std::optional<UUID>& sessionID = std::nullopt);
  // Creates (or, for a matching name, reuses) a value on the phone and selects it. A new value stays
  // pending until a catalog of its shooting confirms it. A failure changes nothing.
  std::expected<LiveShootingAttributeValue, LiveShootingAttributeError> addLocalAttributeValue(
      const UUID& attributeID, std::string_view displayName, const UUID& valueID,
      const std::optional<UUID>& sessionID = std::nullopt);
  std::vector<LiveShootingPendingAttributeValue> pendingAttributeValueAdds(
      const std::optional<UUID>& sessionID = std::nullopt) const;
  // As stored, unsorted.
  std::vector<LiveShootingAttributeWire> attributes(const UUID& sessionID) const;
  // Attributes and their values sorted by sortOrder (stable).
  std::vector<LiveShootingAttribute> attributeModels(
      const std::optional<UUID>& sessionID = std::nullopt) const;
  Selection attributeSelection(const std::optional<UUID>& sessionID) const;
  std::optional<LiveShootingAttributeCaptureSnapshot> captureSnapshot(
      const std::optional<UUID>& sessionID = std::nullopt) const;
  // The catalog revision and assignments of an active-attributes request.
  std::optional<std::pair<std::int64_t, LiveShootingAssignmentMap>> activeAssignmentsWire(
      const std::optional<UUID>& sessionID = std::nullopt) const;
  void restorePersistedAttributeSelectionIfNeeded();

 private:
  std::optional<UUID> resolve(const std::optional<UUID>& sessionID) const;
  void applyActiveLibrary(const LiveShootingSessionStatePayload& announcement);
  void replaceGroup(LiveShootingMirroredGroup group);
  void persistGroup();
  void persistAttributeSelection(const UUID& sessionID);
  void persistPendingAttributeValues();
  void restorePendingAttributeValues();
  LiveShootingAttributeCatalogPayload mergePendingAttributeValues(
      LiveShootingAttributeCatalogPayload catalog) const;
  void reconcilePendingAttributeValues(const LiveShootingAttributeCatalogPayload& catalog);
  bool syncLegacyGroupSelection(const UUID& sessionID, const std::optional<UUID>& activeGroupID);
  bool isFollowedOrJoined(const UUID& sessionID) const;

  KeyValueStore& store_;
  bool compatibleMacConnected_ = false;
  std::optional<LiveShootingSessionStatePayload> available_;
  std::optional<LiveShootingParticipantStatePayload> participants_;
  std::optional<LiveShootingMirroredGroup> group_;
  std::vector<LiveShootingGroupCatalogEntry> groups_;
  std::optional<UUID> joinedSessionID_;
  std::map<UUID, LiveShootingSessionStatePayload> directory_;
  std::map<UUID, std::vector<LiveShootingGroupCatalogEntry>> catalogs_;
  std::optional<LiveShootingLibraryContext> activeLibrary_;
  std::optional<LiveShootingAttributeCatalogPayload> attributeCatalog_;
  Selection attributeSelection_;
  std::map<UUID, LiveShootingAttributeCatalogPayload> attributeCatalogs_;
  std::map<UUID, Selection> attributeSelectionsBySession_;
  std::vector<LiveShootingPendingAttributeValue> pendingAttributeValues_;
  std::set<UUID> activeLibrarySessionIDs_;
};

}  // namespace kelmora
