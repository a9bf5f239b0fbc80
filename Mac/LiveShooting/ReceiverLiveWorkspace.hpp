#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// What the receiver's live status and group actions tell the shooting workspace model. Each member is
// optional: until the workspace is wired a missing hook is skipped (a missing presentLiveHistory counts
// as shown). Called on the main queue.
struct ReceiverLiveWorkspace {
  using OriginalLocator = std::function<std::optional<std::filesystem::path>(const LiveShootingPhoto&)>;

  // The shooting the workspace shows now.
  std::function<std::optional<UUID>()> reviewingLiveSessionID;
  // Shows the shooting; false when it cannot.
  std::function<bool(const LiveShootingSession&, const OriginalLocator&)> presentLiveHistory;
  // Leaves the shown shooting for the live view.
  std::function<void()> dismissLiveHistory;
  std::function<void(const PhotoSelectionWorkspace&)> replaceLiveSelectionWorkspace;
  std::function<void(const LiveShootingSession&)> syncLiveAttributes;
  std::function<void(const std::set<std::string>& photoIDs, const std::optional<UUID>& groupID)>
      applyLiveGroupAssignment;
  std::function<void(const std::map<std::string, LiveShootingPhotoAttributeMap>&)> applyAttributeAssignments;
  // The photos' files or marks changed at `at` (the review sync wrote their marks into the shooting).
  std::function<void(const std::set<std::string>& photoIDs, Date at)> noteContentModified;
};

}  // namespace kelmora
