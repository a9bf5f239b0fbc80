#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Transfer/LiveOriginalArrival.hpp"

namespace kelmora {

// What the receiver's live side (its status, group actions, notices, file import and photo transfer) tells
// the shooting workspace model. The shell
// implements it over the one workspace model; tests implement it to record what they were told. A
// receiver without a workspace passes none: then nothing is told and every shooting counts as shown.
// Called on the main queue.
class ReceiverLiveWorkspace {
 public:
  using OriginalLocator = std::function<std::optional<std::filesystem::path>(const LiveShootingPhoto&)>;

  virtual ~ReceiverLiveWorkspace() = default;

  // The shooting the workspace shows now.
  virtual std::optional<UUID> reviewingLiveSessionID() = 0;
  // Shows the shooting; false when it cannot.
  virtual bool presentLiveHistory(const LiveShootingSession& session, const OriginalLocator& locate) = 0;
  // Leaves the shown shooting for the live view.
  virtual void dismissLiveHistory() = 0;
  virtual void replaceLiveSelectionWorkspace(const PhotoSelectionWorkspace& workspace) = 0;
  virtual void syncLiveAttributes(const LiveShootingSession& session) = 0;
  virtual void applyLiveGroupAssignment(const std::set<std::string>& photoIDs,
                                        const std::optional<UUID>& groupID) = 0;
  virtual void applyAttributeAssignments(
      const std::map<std::string, LiveShootingPhotoAttributeMap>& assignments) = 0;
  // The opened shooting went live again: its filmstrip shows every group.
  virtual void browseAllGroups() = 0;
  // A phone's original was committed into the opened shooting.
  virtual void presentLiveOriginal(const LiveOriginalArrival& arrival) = 0;
  // The originals of one commit (an import's batch), listed at once.
  virtual void presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) = 0;
  // Trashes photos of the opened shooting: a move between shootings takes them out of the source.
  virtual void trashPhotos(const std::set<std::string>& photoIDs) = 0;
};

}  // namespace kelmora
