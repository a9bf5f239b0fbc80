#pragma once

#include "Shared/AttributeEngine/LiveShootingAttributeValidation.hpp"
#include "Shared/Attributes/LiveShootingAttributeCaptureApplyResult.hpp"
#include "Shared/Attributes/LiveShootingAttributeCaptureSnapshot.hpp"
#include "Shared/Attributes/LiveShootingAttributeError.hpp"
#include "Shared/Attributes/LiveShootingAttributeMigrationOutcome.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pure operations on a shooting's attribute catalog and assignments. Each changing operation works
// in place on the shooting it is given; none locks, persists or logs. The caller (the store, under its
// lock) owns the shooting for the call and keeps its working copy only when no error came back.
// Refusals are checked before anything changes, in the order name, attribute, legacy protection, value,
// position, delete policy. Counters (`sortOrder`, the catalog revision) saturate at the largest value.
namespace kelmora::LiveShootingAttributeEngine {

using Error = LiveShootingAttributeError;
using Outcome = std::expected<void, Error>;

inline constexpr std::string_view legacyGroupAttributeName = "Gruppe";
inline constexpr std::int64_t currentMigrationVersion = 1;
inline constexpr std::string_view preMigrationBackupFileName = "shooting.json.pre-attribute-v1";

// --- Catalog operations -------------------------------------------------------------------------

// Appends an attribute with the trimmed name, `sortOrder` one above the largest, no values.
std::expected<LiveShootingAttribute, Error> addAttribute(LiveShootingSession& session,
                                                         std::string_view displayName,
                                                         std::optional<LiveShootingAttributeRole> role = {});
// Appends a value, or returns the existing value whose trimmed, lower-cased name equals the new one
// (then nothing changes). Values of the legacy-group attribute need a legacy group ID.
std::expected<LiveShootingAttributeValue, Error> addValue(LiveShootingSession& session,
                                                          const UUID& attributeID,
                                                          std::string_view displayName,
                                                          const std::optional<UUID>& legacyGroupID = {},
                                                          const std::optional<UUID>& valueID = {});
Outcome renameAttribute(LiveShootingSession& session, const UUID& attributeID, std::string_view displayName);
Outcome renameValue(LiveShootingSession& session, const UUID& attributeID, const UUID& valueID,
                    std::string_view displayName);
// Moves to `position` (0 ≤ position < count) and renumbers the whole list from 0.
Outcome moveAttribute(LiveShootingSession& session, const UUID& attributeID, std::int64_t position);
Outcome moveValue(LiveShootingSession& session, const UUID& attributeID, const UUID& valueID,
                  std::int64_t position);
Outcome removeAttribute(LiveShootingSession& session, const UUID& attributeID,
                        LiveShootingAttributeDeletePolicy policy);
Outcome removeValue(LiveShootingSession& session, const UUID& attributeID, const UUID& valueID,
                    LiveShootingAttributeDeletePolicy policy);
// Photo IDs holding any value of the attribute (or this value), ascending by code point.
std::vector<std::string> photosReferencing(const LiveShootingSession& session, const UUID& attributeID);
std::vector<std::string> photosReferencing(const LiveShootingSession& session, const UUID& attributeID,
                                           const UUID& valueID);
// Replaces the editable attributes by the catalog editor's edited list (the legacy-group attributes
// stay, last), clearing assignments of what the list dropped. When assignments that name no attribute
// or value remain, fails with `catalogValidationFailed` after changing the shooting: the caller works
// on a copy and discards it.
Outcome replaceEditableCatalog(LiveShootingSession& session,
                               const std::vector<LiveShootingAttribute>& edited);
void bumpCatalogRevision(LiveShootingSession& session);
bool isLegacyGroup(const LiveShootingAttribute& attribute);
bool allowsCatalogMutation(const LiveShootingAttribute& attribute);

// --- Validation ---------------------------------------------------------------------------------

LiveShootingAttributeValidation validate(const LiveShootingSession& session);

// --- Assignments --------------------------------------------------------------------------------

// Sets (or, with no value, clears) one photo's value. Checks photo, then attribute, then value. The
// legacy-group attribute is not protected here: the mirror assigns through this.
Outcome assign(LiveShootingSession& session, const std::string& photoID, const UUID& attributeID,
               const std::optional<UUID>& valueID);
Outcome clearAssignment(LiveShootingSession& session, const std::string& photoID, const UUID& attributeID);
// Gives the photos the value (or clears it) and returns how many changed. Unknown photo IDs are
// skipped; the legacy-group attribute is refused.
std::expected<std::int64_t, Error> assignBatch(LiveShootingSession& session,
                                               const std::vector<std::string>& photoIDs,
                                               const UUID& attributeID, const std::optional<UUID>& valueID);

// --- Legacy groups ------------------------------------------------------------------------------

// The first attribute in stored order with a role, or null. Points into `session.attributes`.
const LiveShootingAttribute* legacyGroupAttribute(const LiveShootingSession& session);
// The one-time migration of legacy groups; on a migrated shooting it runs the mirror.
LiveShootingAttributeMigrationOutcome migrateGroupsIfNeeded(LiveShootingSession& session);
// Rebuilds the legacy-group attribute's values from the groups and re-assigns photos from their
// `groupID`. Groups sharing an ID count once (the first in stored order); of several values mirroring
// one group the first is the group's, the others are kept like values of no group. Running it on its
// own result changes nothing.
void syncLegacyGroupMirror(LiveShootingSession& session);

// --- Capture attributes -------------------------------------------------------------------------

// The entries whose key is exactly an attribute key of the catalog and whose value the attribute has.
std::map<std::string, UUID> sanitizeCaptureAttributes(const std::map<std::string, UUID>& map,
                                                      const std::vector<LiveShootingAttribute>& catalog);
// The chosen values that exist in the catalog; the result holds only entries with a value.
LiveShootingAttributeSelection sanitizeSelection(const LiveShootingAttributeSelection& selection,
                                                 const std::vector<LiveShootingAttribute>& catalog);
// Sets or clears the value new photos receive. False (nothing changed) for an unknown attribute or a
// value it does not have; on the legacy-group attribute the active group follows the value.
bool setActiveCaptureAttribute(LiveShootingSession& session, const UUID& attributeID,
                               const std::optional<UUID>& valueID);
// With no capture value set, chooses the legacy value that mirrors the active group.
void seedActiveCaptureAttributesFromActiveGroupIfNeeded(LiveShootingSession& session);
// Applies capture assignments to a committed photo, keeping values it already has unless
// `overwriteExisting`. What cannot be applied becomes the photo's stored residue; a photo the shooting
// lacks gives a returned "photoNotFound" residue and leaves the shooting untouched. Revisions are
// carried into the residue, never compared.
LiveShootingAttributeCaptureApplyResult applyCaptureSnapshot(LiveShootingSession& session,
                                                             const std::string& photoID,
                                                             const std::map<std::string, UUID>& assignments,
                                                             std::optional<std::int64_t> catalogRevision,
                                                             bool overwriteExisting);

}  // namespace kelmora::LiveShootingAttributeEngine
