/*
 * Flattens a shooting session into the plain value the interface shows. The constructor does all
 * the derivation up front: counts, group rows with their culling summaries, the sorted attribute
 * catalog and copies of the culling maps, with absent optional maps becoming empty ones. Its order
 * matters in one place, since the capture values are sanitized against the attributes filled just
 * before. activeCaptureCombinationSummary reads only the stored fields, so it needs no session.
 */
#include "Mac/LivePanel/LiveShootingMacStatus.hpp"

#include <algorithm>

#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/LiveShooting/LiveShootingAttributeCombinationDisplay.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"

namespace kelmora {

LiveShootingMacStatus::LiveShootingMacStatus(
    const LiveShootingSession& session, std::vector<LiveShootingActiveAttributesPayload> deviceAttributes)
    : sessionID(session.sessionID),
      name(session.name),
      photoCount(static_cast<std::int64_t>(session.photos.size())),
      participantCount(static_cast<std::int64_t>(session.participants.size())),
      activeGroupID(session.activeGroupID),
      captureHasStarted(session.captureHasStarted()),
      deviceActiveAttributes(std::move(deviceAttributes)) {
  connectedCount = std::count_if(session.participants.begin(), session.participants.end(), [](const auto& p) {
    return p.connectionState == LiveShootingConnectionState::connected;
  });

  // The session is const, so a copy is sorted; groups that share a sortOrder keep their stored
  // order.
  std::vector<LiveShootingGroup> sortedGroups = session.groups;
  std::stable_sort(sortedGroups.begin(), sortedGroups.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  // The culling records are taken out of the shooting once for all groups, not once per group.
  const PhotoSelectionWorkspace culling = ShootingSelectionSummary::workspaceOf(session);
  for (const LiveShootingGroup& group : sortedGroups) {
    // An empty photo.groupID never equals a group's ID, so photos without a group are left to
    // unassignedCount. Of 10 photos with 6 in group A, 1 naming a deleted group and 3 without a
    // group, A counts 6, unassignedCount is 3 and photoCount stays 10.
    const auto count = std::count_if(session.photos.begin(), session.photos.end(),
                                     [&](const auto& photo) { return photo.groupID == group.groupID; });
    groups.push_back({group.groupID, group.displayName, count,
                      ShootingSelectionSummary::make(group.groupID, session, culling)});
  }
  unassignedCount = std::count_if(session.photos.begin(), session.photos.end(),
                                  [](const auto& photo) { return !photo.groupID; });
  // An empty group ID stands for the photos without a group; they get fields of their own because
  // they have no row in groups.
  const ShootingSelectionSummary unassigned = ShootingSelectionSummary::make(std::nullopt, session, culling);
  unassignedSelectedCount = unassigned.selected;
  unassignedSelectionEntry = unassigned.entry;
  unassignedSelectionProgress = unassigned.progress;

  attributes = session.attributes.value_or(std::vector<LiveShootingAttribute>{});
  // The pickers of the capture section are matched to this vector by index, so its order is also
  // their order on screen.
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  photoAttributes = session.photoAttributes.value_or(std::map<std::string, LiveShootingPhotoAttributeMap>{});
  // Takes the member filled above, not the session's optional catalog, so this must stay after it.
  activeCaptureAttributes = LiveShootingAttributeEngine::sanitizeCaptureAttributes(
      session.activeCaptureAttributes.value_or(std::map<std::string, UUID>{}), attributes);
  selections = session.selections.value_or(std::map<std::string, SessionPhotoSelection>{});
  selectionCursors = session.selectionCursors.value_or(std::map<std::string, SessionSelectionCursor>{});
  comparisons = session.selectionComparisons.value_or(std::map<std::string, SessionComparisonDefinition>{});
}

std::optional<std::string> LiveShootingMacStatus::activeCaptureCombinationSummary(
    std::string_view notSelected) const {
  // A catalog wins over the active group, even when a group is active.
  if (!attributes.empty()) {
    return LiveShootingAttributeCombinationDisplay::summary(
        attributes,
        LiveShootingAttributeCombinationDisplay::displayedAssignments(activeCaptureAttributes,
                                                                      deviceActiveAttributes),
        notSelected);
  }
  // The stored ID may name no group in the list; the loop then finds nothing and the result is
  // none.
  if (activeGroupID) {
    for (const LiveShootingMacGroup& group : groups) {
      if (group.id == *activeGroupID) return group.name;
    }
  }
  return std::nullopt;
}

}  // namespace kelmora
