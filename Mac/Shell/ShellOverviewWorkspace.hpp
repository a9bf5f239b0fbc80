#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Receiver/ShootingSessionDeletionResult.hpp"
#include "Mac/Receiver/ShootingSessionRecord.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What the shootings overview needs of the shooting workspace model: the opened shooting's crops, the
// finished save-to-folder sessions it opens and removes, and the deletion of sessions' files. Members
// run on the main queue unless their comment says otherwise.
class ShellOverviewWorkspace {
 public:
  // Files done and the total; called on the main queue.
  using DeletionProgress = std::function<void(std::int64_t done, std::int64_t total)>;

  // A plan of makeFileDeletionPlan: the files to trash stay inside it; callers see only which sessions
  // it may delete.
  class FileDeletionPlan {
   public:
    virtual ~FileDeletionPlan() = default;
    virtual std::set<UUID> eligibleSessionIDs() const = 0;
  };

  virtual ~ShellOverviewWorkspace() = default;

  virtual std::optional<UUID> reviewingLiveSessionID() const = 0;
  virtual std::map<std::string, PhotoCropGeometry> photoCrops() const = 0;
  virtual bool canDeleteSession(const ShootingSessionRecord& record) const = 0;
  // Opens the finished session for review.
  virtual void presentCompletedSession(const ShootingSessionRecord& record) = 0;
  virtual void removeSessionsFromHistory(const std::set<UUID>& sessionIDs) = 0;

  // The three steps of a file deletion; any thread (the overview runs a deletion off the main queue).
  // Never null.
  virtual std::unique_ptr<FileDeletionPlan> makeFileDeletionPlan(const std::set<UUID>& sessionIDs) = 0;
  // Takes access to the sessions' destination folders; the caller runs every returned action when done.
  virtual std::vector<std::function<void()>> acquireDestinationReleases(const std::set<UUID>& sessionIDs) = 0;
  // Returns when the plan has run; progress starts with 0 done.
  virtual ShootingSessionDeletionResult executeFileDeletionPlan(const FileDeletionPlan& plan,
                                                                DeletionProgress progress) = 0;
};

}  // namespace kelmora
