#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class LiveShootingStore;
struct LiveShootingSession;

// What the shooting viewer asks of the workspace model: its filmstrip, selection, shooting, store and
// generation, each member named after the model's field or member it stands for. Main thread, except
// `workspaceGeneration`, which any thread may call.
class ShootingViewerModelHost {
 public:
  virtual ~ShootingViewerModelHost() = default;

  virtual const std::vector<ShootingFilmstripItem>& filmstripItems() = 0;
  // Changes the filmstrip item of the photo in place (the model publishes the change).
  virtual void updateFilmstripItem(const std::string& id,
                                   const std::function<void(ShootingFilmstripItem&)>& change) = 0;
  // The IDs of `visibleFilmstripLayout`, in display order.
  virtual std::vector<std::string> visibleFilmstripIDs() = 0;
  virtual std::optional<std::string> selectedPhotoID() = 0;
  virtual void setSelectedPhotoID(const std::string& id) = 0;
  virtual std::optional<UUID> reviewingLiveSessionID() = 0;
  // The id of `session`, the running shooting.
  virtual std::optional<UUID> sessionID() = 0;
  // The shooting record of `reviewingLiveSessionID`, valid for the current main-queue turn.
  virtual const LiveShootingSession* reviewedShooting() = 0;
  virtual LiveShootingStore* store() = 0;
  // Any thread (the model keeps it atomic).
  virtual std::int64_t workspaceGeneration() = 0;
  virtual void refreshQueueCounts() = 0;
  // A line for the camera service's log (`icbg`).
  virtual void log(const std::string& line) = 0;
};

}  // namespace kelmora
