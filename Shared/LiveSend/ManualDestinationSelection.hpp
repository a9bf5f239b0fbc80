#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveSend/LiveExternalBatch.hpp"
#include "Shared/SaveToFolder/ShootingStartRules.hpp"

// The rules of the picker where the photographer chooses where a manual selection goes: a folder, or a
// shooting (and group) of the computer's active library. Pure; any thread.
namespace kelmora {

struct ManualShootingSelection {
  std::optional<UUID> sessionID;
  std::optional<UUID> groupID;
  friend bool operator==(const ManualShootingSelection&, const ManualShootingSelection&) = default;
};

struct ManualDestinationValidation {
  ShootingWorkflow workflow = ShootingWorkflow::saveToFolder;
  bool connected = false;
  std::optional<UUID> libraryID;
  std::optional<UUID> selectedSessionID;
  bool sessionInActiveLibrary = false;
  std::optional<UUID> selectedGroupID;
  bool groupValid = false;  // no group, or one of the shooting's
  std::int64_t photoCount = 0;
  bool transferRunning = false;
  bool enabled = false;

  // "MANUAL DESTINATION VALIDATION workflow=shooting|folder connected=… enabled=…"; an absent library
  // or shooting is "none", an absent group "nil".
  std::string logLine() const;
  friend bool operator==(const ManualDestinationValidation&, const ManualDestinationValidation&) = default;
};

namespace ManualDestinationDefaults {

inline constexpr ShootingWorkflow initialWorkflow = ShootingWorkflow::saveToFolder;
inline constexpr bool writesStoredWorkflow = false;
inline constexpr bool iPhoneSelectsLibrary = false;

// A folder needs only `folderReady`; a shooting needs the link, the library, a shooting of it, a valid
// group, photos and no running transfer.
ManualDestinationValidation validation(ShootingWorkflow workflow, bool folderReady, bool connected,
                                       const std::optional<UUID>& libraryID,
                                       const std::optional<UUID>& sessionID,
                                       const std::set<UUID>& activeLibrarySessionIDs,
                                       const std::optional<UUID>& groupID,
                                       const std::set<UUID>& groupsForSession, std::int64_t photoCount,
                                       bool transferRunning);
bool shootingTransferEnabled(bool connected, const std::optional<UUID>& libraryID,
                             const std::optional<UUID>& sessionID, const std::set<UUID>& knownSessionIDs,
                             const std::optional<UUID>& groupID, const std::set<UUID>& groupsForSession,
                             std::int64_t photoCount, bool transferRunning);
inline bool showsShootingList(ShootingWorkflow workflow) {
  return workflow == ShootingWorkflow::liveShooting;
}
// Attributes or groups, never both: groups only for a shooting without attributes.
bool showsAttributeList(ShootingWorkflow workflow, const std::optional<UUID>& selectedSessionID,
                        std::int64_t attributeCount);
bool showsGroupList(ShootingWorkflow workflow, const std::optional<UUID>& selectedSessionID,
                    std::int64_t attributeCount, std::int64_t groupCount);
inline LiveExternalCaptureAssignmentMode captureAssignmentMode(std::int64_t attributeCount,
                                                               std::int64_t groupCount) {
  return LiveExternalBatchRules::assignmentMode(attributeCount, groupCount);
}

}  // namespace ManualDestinationDefaults

namespace ManualDestinationSelection {
std::optional<UUID> validatedGroup(const std::optional<UUID>& groupID, const std::set<UUID>& groups);
// Keeps a shooting still in the library and its group when the shooting still has it.
ManualShootingSelection afterLibraryUpdate(const ManualShootingSelection& selection,
                                           const std::set<UUID>& sessionIDs,
                                           const std::map<UUID, std::set<UUID>>& groupsBySession);
}  // namespace ManualDestinationSelection

namespace ManualLibraryLabel {
std::string resolvedName(const std::optional<std::string>& displayName, std::optional<bool> isLocalDefault,
                         std::string_view localDefaultName);
}  // namespace ManualLibraryLabel

}  // namespace kelmora
