#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/LivePanel/ShootingSelectionSummary.hpp"
#include "Mac/Store/ShootingStorageStatus.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// One group row of a shooting snapshot, with the summary of its culling.
struct LiveShootingMacGroup {
  UUID id;
  std::string name;
  std::int64_t photoCount = 0;
  ShootingSelectionSummary selection;
  bool operator==(const LiveShootingMacGroup&) const = default;
};

// The interface snapshot of one shooting, rebuilt (never patched, except its deviceActiveAttributes)
// after every change. A plain value: built, published and compared on the main queue.
struct LiveShootingMacStatus {
  UUID sessionID;
  std::string name;
  std::int64_t photoCount = 0;
  std::int64_t connectedCount = 0;
  std::int64_t participantCount = 0;
  std::optional<UUID> activeGroupID;         // as stored; need not name a group
  std::vector<LiveShootingMacGroup> groups;  // by sortOrder, stable
  std::int64_t unassignedCount = 0;          // photos without a group (not those of a deleted group)
  // The culling of the photos without a group (cursor key "unassigned").
  std::int64_t unassignedSelectedCount = 0;
  ShootingSelectionEntry unassignedSelectionEntry = ShootingSelectionEntry::start;
  ShootingSelectionProgress unassignedSelectionProgress;
  // A placeholder until the receiver sets the store's status right after building.
  ShootingStorageStatus storage;
  bool captureHasStarted = false;
  std::vector<LiveShootingAttribute> attributes;  // by sortOrder, stable; empty without a catalog
  std::map<std::string, LiveShootingPhotoAttributeMap> photoAttributes;
  std::vector<LiveShootingActiveAttributesPayload> deviceActiveAttributes;  // as handed in
  std::map<std::string, UUID> activeCaptureAttributes;  // only values the catalog still has
  std::map<std::string, SessionPhotoSelection> selections;
  std::map<std::string, SessionSelectionCursor> selectionCursors;
  std::map<std::string, SessionComparisonDefinition> comparisons;

  LiveShootingMacStatus() = default;
  LiveShootingMacStatus(const LiveShootingSession& session,
                        std::vector<LiveShootingActiveAttributesPayload> deviceActiveAttributes);

  // What the next photo will be tagged with: with a catalog, the summary of the first phone's capture
  // values (when a phone reported any) or else the shooting's own, `notSelected` standing in for an
  // attribute without a known, non-blank value; without a catalog, the active group's name when it is
  // one of `groups`; else none.
  std::optional<std::string> activeCaptureCombinationSummary(std::string_view notSelected) const;

  bool operator==(const LiveShootingMacStatus&) const = default;
};

}  // namespace kelmora
