/*
 * Judges whether a hand-picked shooting and group can receive photos, and corrects the pick when
 * the library changes. validation gathers the inputs and its verdicts in one record, which logLine
 * prints and shootingTransferEnabled reduces to yes or no. No state is held here, so results are
 * only as current as the sets the caller passes in.
 */
#include "Shared/LiveSend/ManualDestinationSelection.hpp"

#include <fmt/format.h>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {
std::string_view flag(bool value) {
  return value ? "true" : "false";
}
std::string uuidOr(const std::optional<UUID>& id, std::string_view absent) {
  return id ? id->string() : std::string(absent);
}
}  // namespace

std::string ManualDestinationValidation::logLine() const {
  // Arguments fill the placeholders by position, so both must change together. An absent library
  // or session prints as none, an absent group as nil.
  return fmt::format(
      "MANUAL DESTINATION VALIDATION workflow={} connected={} library={} selectedSession={} "
      "sessionInActiveLibrary={} "
      "selectedGroup={} groupValid={} photoCount={} transferRunning={} enabled={}",
      workflow == ShootingWorkflow::liveShooting ? "shooting" : "folder", flag(connected),
      uuidOr(libraryID, "none"), uuidOr(selectedSessionID, "none"), flag(sessionInActiveLibrary),
      uuidOr(selectedGroupID, "nil"), flag(groupValid), photoCount, flag(transferRunning), flag(enabled));
}

namespace ManualDestinationDefaults {

ManualDestinationValidation validation(ShootingWorkflow workflow, bool folderReady, bool connected,
                                       const std::optional<UUID>& libraryID,
                                       const std::optional<UUID>& sessionID,
                                       const std::set<UUID>& activeLibrarySessionIDs,
                                       const std::optional<UUID>& groupID,
                                       const std::set<UUID>& groupsForSession, std::int64_t photoCount,
                                       bool transferRunning) {
  ManualDestinationValidation v;
  v.workflow = workflow;
  v.connected = connected;
  v.libraryID = libraryID;
  v.selectedSessionID = sessionID;
  // The presence test comes first, so the optional is not dereferenced when no shooting is
  // selected.
  v.sessionInActiveLibrary = sessionID && activeLibrarySessionIDs.contains(*sessionID);
  v.selectedGroupID = groupID;
  // Choosing no group is valid; a chosen group must belong to the session's set.
  v.groupValid = !groupID || groupsForSession.contains(*groupID);
  v.photoCount = photoCount;
  v.transferRunning = transferRunning;
  const bool shootingReady = connected && libraryID && v.sessionInActiveLibrary && v.groupValid &&
                             photoCount > 0 && !transferRunning;
  // For the folder workflow folderReady alone decides, though the shooting fields are still filled
  // in for the log line.
  v.enabled = workflow == ShootingWorkflow::liveShooting ? shootingReady : folderReady;
  return v;
}

bool shootingTransferEnabled(bool connected, const std::optional<UUID>& libraryID,
                             const std::optional<UUID>& sessionID, const std::set<UUID>& knownSessionIDs,
                             const std::optional<UUID>& groupID, const std::set<UUID>& groupsForSession,
                             std::int64_t photoCount, bool transferRunning) {
  // The false stands for folderReady, which has no effect under the live shooting workflow.
  return validation(ShootingWorkflow::liveShooting, false, connected, libraryID, sessionID, knownSessionIDs,
                    groupID, groupsForSession, photoCount, transferRunning)
      .enabled;
}

bool showsAttributeList(ShootingWorkflow workflow, const std::optional<UUID>& selectedSessionID,
                        std::int64_t attributeCount) {
  return workflow == ShootingWorkflow::liveShooting && selectedSessionID && attributeCount > 0;
}

bool showsGroupList(ShootingWorkflow workflow, const std::optional<UUID>& selectedSessionID,
                    std::int64_t attributeCount, std::int64_t groupCount) {
  // Attributes take precedence, so the two lists do not appear together: 3 attributes and 2 groups
  // show attributes, while 0 and 2 show groups.
  return workflow == ShootingWorkflow::liveShooting && selectedSessionID && attributeCount == 0 &&
         groupCount > 0;
}

}  // namespace ManualDestinationDefaults

std::optional<UUID> ManualDestinationSelection::validatedGroup(const std::optional<UUID>& groupID,
                                                               const std::set<UUID>& groups) {
  if (groupID && groups.contains(*groupID)) return groupID;
  return std::nullopt;
}

ManualShootingSelection ManualDestinationSelection::afterLibraryUpdate(
    const ManualShootingSelection& selection, const std::set<UUID>& sessionIDs,
    const std::map<UUID, std::set<UUID>>& groupsBySession) {
  // Checked before the group, because a group only has meaning within its shooting; losing the
  // shooting clears both.
  if (!selection.sessionID || !sessionIDs.contains(*selection.sessionID)) return {};
  const auto groups = groupsBySession.find(*selection.sessionID);
  // A shooting with no entry in the map stays selected but loses its group, as there is nothing to
  // validate it against.
  if (groups == groupsBySession.end()) return {selection.sessionID, std::nullopt};
  return {selection.sessionID, validatedGroup(selection.groupID, groups->second)};
}

std::string ManualLibraryLabel::resolvedName(const std::optional<std::string>& displayName,
                                             std::optional<bool> isLocalDefault,
                                             std::string_view localDefaultName) {
  // The local default flag wins over any display name; an absent flag counts as false.
  if (isLocalDefault.value_or(false)) return std::string(localDefaultName);
  if (displayName) {
    // A name of only whitespace trims to empty and falls through to the default, so "  Studio "
    // gives "Studio" and "  " gives localDefaultName.
    if (std::string name = trimmingWhitespaceAndNewlines(*displayName); !name.empty()) return name;
  }
  return std::string(localDefaultName);
}

}  // namespace kelmora
