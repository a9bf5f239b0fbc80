#pragma once

#include "Mac/LiveShooting/ShootingRemovalCleanup.hpp"

namespace kelmora {

// The clean-up after a deleted shooting or a forgotten library that every receiver has: the thumbnail
// and preview disk caches of Mac/ImagePipeline. The session index's row and a camera snapshot belong to
// parts a receiver may or may not have; here they are left alone, and a receiver that has them wraps
// this object in a clean-up of its own. Any thread.
class ShootingDiskCacheCleanup final : public ShootingRemovalCleanup {
 public:
  void removeThumbnailSession(const UUID& libraryID, const UUID& sessionID) override;
  void removePreviewSession(const UUID& sessionID) override;
  void removeThumbnailLibrary(const UUID& libraryID) override;
  void removeFromSessionIndex(const UUID& sessionID) override;
  void retireSnapshot(const UUID& sessionID) override;
};

}  // namespace kelmora
