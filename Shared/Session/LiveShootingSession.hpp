#pragma once

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Depth/PortableDepthEdit.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"
#include "Shared/Selection/PhotoComparisonDefinition.hpp"
#include "Shared/Selection/PhotoSelectionCursor.hpp"
#include "Shared/Selection/PortablePhotoSelection.hpp"
#include "Shared/Session/LiveShootingParticipant.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"
#include "Shared/Session/LiveShootingPhotoList.hpp"
#include "Shared/Session/ShootingStorageRecord.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"
#include "Shared/Versions/ShootingPhotoVersion.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

// The culling state a shooting keeps: one mark per photo, a cursor per group or comparison, and the
// saved comparisons.
using SessionPhotoSelection = PortablePhotoSelection;
using SessionSelectionCursor = PhotoSelectionCursor;
using SessionComparisonDefinition = PhotoComparisonDefinition;

template <class T>
using PhotoKeyedMap = std::optional<std::map<std::string, T>>;

// One shooting as `shooting.json` holds it. A plain value: the store keeps the current copy and
// changes it under its lock; everyone else works on copies. Absent optionals and present-but-empty
// maps are different values and survive a write and read as they are.
struct LiveShootingSession {
  // The version a file carries is the lowest one whose readers read its content right. Version 4 is
  // every file without compact culling decisions; a reader of version 4 takes every decision for the
  // full form and would undo a compact one into an empty round, so a file that holds one carries 5 and
  // such a reader leaves it alone. This build reads both and nothing newer.
  static constexpr std::int64_t baseSchemaVersion = 4;
  static constexpr std::int64_t compactDecisionsSchemaVersion = 5;
  static constexpr std::int64_t currentSchemaVersion = compactDecisionsSchemaVersion;

  std::int64_t schemaVersion = baseSchemaVersion;
  UUID sessionID;
  std::string name;
  Date createdAt;
  Date updatedAt;
  LiveShootingLifecycle state = LiveShootingLifecycle::ended;
  std::vector<LiveShootingParticipant> participants;
  std::vector<LiveShootingGroup> groups;
  LiveShootingPhotoList photos;  // indexed by photo ID
  std::optional<UUID> activeGroupID;
  std::int64_t activeGroupGeneration = 0;
  std::optional<ShootingStorageRecord> storage;
  PhotoKeyedMap<PortableShootingReview> reviews;
  PhotoKeyedMap<PortableDepthEdit> edits;
  PhotoKeyedMap<PhotoCropGeometry> crops;
  PhotoKeyedMap<SessionPhotoSelection> selections;
  std::optional<std::map<std::string, SessionSelectionCursor>> selectionCursors;           // by group key
  std::optional<std::map<std::string, SessionComparisonDefinition>> selectionComparisons;  // by group key
  std::optional<std::vector<UUID>> selectedReferenceIDs;
  std::optional<UUID> activeReferenceID;
  std::optional<ShootingWhiteBalance> whiteBalance;
  PhotoKeyedMap<ShootingWhiteBalance> whiteBalanceOverrides;
  std::optional<double> lastManualTemperatureKelvin;
  std::optional<double> lastManualTint;
  std::optional<ShootingRenderedWhiteBalance> renderedWhiteBalance;
  PhotoKeyedMap<ShootingRenderedWhiteBalance> renderedWhiteBalanceOverrides;
  std::optional<std::vector<LiveShootingAttribute>> attributes;
  PhotoKeyedMap<LiveShootingPhotoAttributeMap> photoAttributes;
  std::optional<std::int64_t> attributesMigrationVersion;
  std::optional<std::int64_t> attributesCatalogRevision;
  PhotoKeyedMap<LiveShootingAttributeCaptureResidue> attributeCaptureResidues;
  std::optional<std::map<std::string, UUID>> activeCaptureAttributes;  // by attribute key
  PhotoKeyedMap<std::vector<ShootingPhotoVersion>> photoVersions;
  PhotoKeyedMap<UUID> preferredVersionIDs;
  std::optional<std::int64_t> photoVersionsMigrationVersion;
  std::optional<std::vector<ShootingTrashedPhotoVersion>> trashedPhotoVersions;
  PhotoKeyedMap<ShootingDevelopSettings> developSettings;
  std::optional<std::int64_t> favoritesMigrationVersion;

  const UUID& id() const { return sessionID; }
  // The version the record's content needs (see `baseSchemaVersion`); the store writes each file with
  // it, and encoding never writes a lower one.
  std::int64_t contentSchemaVersion() const;
  bool operator==(const LiveShootingSession&) const = default;

  // The per-photo maps, keyed by `photoID`, with the key each has in `shooting.json`. This is the one
  // list of them: every operation that removes, copies or re-keys a photo goes through it, so a new map
  // added here is covered everywhere. `visit(name, map...)` gets the same map of each of `sessions`.
  template <class Visitor, class... Sessions>
  static void forEachNamedPhotoMap(Visitor&& visit, Sessions&... sessions) {
    visit("reviews", sessions.reviews...);
    visit("edits", sessions.edits...);
    visit("crops", sessions.crops...);
    visit("selections", sessions.selections...);
    visit("whiteBalanceOverrides", sessions.whiteBalanceOverrides...);
    visit("renderedWhiteBalanceOverrides", sessions.renderedWhiteBalanceOverrides...);
    visit("photoAttributes", sessions.photoAttributes...);
    visit("attributeCaptureResidues", sessions.attributeCaptureResidues...);
    visit("photoVersions", sessions.photoVersions...);
    visit("preferredVersionIDs", sessions.preferredVersionIDs...);
    visit("developSettings", sessions.developSettings...);
  }
  template <class Session, class Visitor>
  static void forEachPhotoMap(Session& session, Visitor&& visit) {
    forEachNamedPhotoMap([&](const char*, auto& map) { visit(map); }, session);
  }

  // Removes the photo's entries from every per-photo map; a map left empty becomes absent. `photos`
  // itself is not touched. Returns true when anything was removed.
  bool removePhotoEntries(const std::string& photoID);
  // Copies every per-photo entry of `fromID` to `toID` (replacing what `toID` had), with the photo ID
  // inside copied versions and residues rewritten to `toID`.
  void copyPhotoEntries(const std::string& fromID, const std::string& toID);
  // Moves every per-photo entry of `fromID` to `toID`, rewriting the photo IDs inside.
  void rekeyPhotoEntries(const std::string& fromID, const std::string& toID);
  // The photo IDs that have an entry in at least one per-photo map.
  std::set<std::string> photoIDsWithEntries() const;

  // Queries.
  // First group with that ID in stored order, or null.
  const LiveShootingGroup* group(const UUID& groupID) const;
  // Photos of the group in stored order; none gives the unassigned photos.
  std::vector<LiveShootingPhoto> photosIn(const std::optional<UUID>& groupID) const;
  std::int64_t unassignedCount() const;
  // An activated group, a participant, or a photo not imported from a file.
  bool captureHasStarted() const;
  // Keeps the selected references that exist (first occurrence, stored order), stored as absent when
  // empty; clears an active reference outside that list. True when anything changed.
  bool normalizeReferenceSelection(const std::set<UUID>& existingIDs);
  // Photos of the group sorted (stably) by capture date or else receive date, then by NFC photo ID.
  std::vector<LiveShootingPhoto> photosInSelectionOrder(const std::optional<UUID>& groupID) const;
  std::vector<LiveShootingPhoto> allPhotosInSelectionOrder() const;
  // First photo with that ID, or null, through the photos' index. The mutable form counts as a change
  // of the photos (their index is rebuilt at the next look-up): read through a const session where a
  // look-up is on a hot path.
  const LiveShootingPhoto* photo(const std::string& photoID) const;
  LiveShootingPhoto* photo(const std::string& photoID);
};

// Raises a counter by one without overflowing: at INT64_MAX it stays there.
constexpr std::int64_t saturatingIncrement(std::int64_t value) {
  return value == INT64_MAX ? value : value + 1;
}

void to_json(nlohmann::json& j, const LiveShootingSession& session);
void from_json(const nlohmann::json& j, LiveShootingSession& session);

}  // namespace kelmora
