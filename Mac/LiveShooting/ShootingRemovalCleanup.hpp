#pragma once

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What goes with a deleted shooting or a forgotten library outside the store: cached pictures, the
// session index's row, an unfinished camera snapshot. ShootingDiskCacheCleanup is the application's;
// tests implement it to record the calls. Called on the actions' worker queue (any thread), so an
// implementation takes its own locks.
class ShootingRemovalCleanup {
 public:
  virtual ~ShootingRemovalCleanup() = default;

  virtual void removeThumbnailSession(const UUID& libraryID, const UUID& sessionID) = 0;
  virtual void removePreviewSession(const UUID& sessionID) = 0;
  virtual void removeThumbnailLibrary(const UUID& libraryID) = 0;
  virtual void removeFromSessionIndex(const UUID& sessionID) = 0;
  // A deleted shooting's unfinished snapshot must not bring the session back at the next start.
  virtual void retireSnapshot(const UUID& sessionID) = 0;
};

}  // namespace kelmora
