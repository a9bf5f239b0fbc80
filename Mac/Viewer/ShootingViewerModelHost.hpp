#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Versions/ShootingPhotoVersion.hpp"
#include "Shared/Versions/ShootingVersionDisplaySource.hpp"

namespace kelmora {

// What the shooting viewer asks of the workspace model: its filmstrip, selection, shooting and
// generation, each member named after the model's field or member it stands for, and the few reads (and
// the one camera-facts write) it makes of the shootings' store. Without a store a read answers none.
// Main thread, except `workspaceGeneration`, which any thread may call.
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

  // ---- The store ----
  // The library folder, for the volume kind of a load.
  virtual std::optional<std::filesystem::path> libraryRoot() = 0;
  // The shift stored for a rendered photo (`fileName` picks the surface), in `session` when given.
  virtual std::optional<ShootingRenderedWhiteBalance> renderedCorrection(
      const std::string& photoID, const std::string& fileName, const std::optional<UUID>& session) = 0;
  virtual std::optional<ShootingDevelopSettings> storedDevelopSettings(const UUID& session,
                                                                       const std::string& photoID) = 0;
  virtual std::optional<ShootingVersionDisplaySource> versionDisplaySource(
      const UUID& session, const ShootingPhotoVersion& version) = 0;
  // The file of a version below the shooting's container (a safe relative path); it need not exist.
  virtual std::optional<std::filesystem::path> versionFileURL(const UUID& session,
                                                              const std::string& relativePath) = 0;
  // The stored shooting record, copied.
  virtual std::optional<LiveShootingSession> storedShooting(const UUID& session) = 0;
  // The original of a committed name when its file exists.
  virtual std::optional<std::filesystem::path> originalURL(const UUID& session,
                                                           const std::string& committedName) = 0;
  // Fills the photo's stored camera facts from the file when they are absent; the photo as it then
  // stands, or none.
  virtual std::optional<LiveShootingPhoto> ensureCameraMetadata(const UUID& session,
                                                                const std::string& photoID,
                                                                const std::filesystem::path& path) = 0;
  // Any thread (the model keeps it atomic).
  virtual std::int64_t workspaceGeneration() = 0;
  virtual void refreshQueueCounts() = 0;
  // A line for the camera service's log (`icbg`).
  virtual void log(const std::string& line) = 0;
};

}  // namespace kelmora
