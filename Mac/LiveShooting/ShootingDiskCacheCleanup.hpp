#pragma once

#include <functional>

#include "Mac/LiveShooting/ShootingRemovalCleanup.hpp"

namespace kelmora {

// The application's clean-up after a deleted shooting or a forgotten library: the thumbnail and
// preview disk caches of Mac/ImagePipeline. The session index and the camera snapshot belong to
// parts the receiver may or may not have, so they are slots set before the object is shared (an
// empty one does nothing). Any thread; the slots must be too.
class ShootingDiskCacheCleanup final : public ShootingRemovalCleanup {
 public:
  std::function<void(const UUID& sessionID)> removeFromSessionIndexSlot;
  std::function<void(const UUID& sessionID)> retireSnapshotSlot;

  void removeThumbnailSession(const UUID& libraryID, const UUID& sessionID) override;
  void removePreviewSession(const UUID& sessionID) override;
  void removeThumbnailLibrary(const UUID& libraryID) override;
  void removeFromSessionIndex(const UUID& sessionID) override;
  void retireSnapshot(const UUID& sessionID) override;
};

}  // namespace kelmora
