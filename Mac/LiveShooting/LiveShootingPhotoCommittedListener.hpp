#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// Who hears of each original the coordinator commits for the computer's workspace: the receiver's
// live bridge, which takes it to the main queue and on to the workspace. The coordinator holds it
// weakly (`LiveShootingCoordinator::photoCommitted`) and tells nothing to one that is gone.
// Any thread (the delivering connection's queue or its answer queue): hand the photo on, never block.
class LiveShootingPhotoCommittedListener {
 public:
  virtual ~LiveShootingPhotoCommittedListener() = default;

  virtual void livePhotoCommitted(const std::string& photoID, const std::filesystem::path& fileURL,
                                  const std::string& filename, const std::optional<UUID>& groupID,
                                  const std::string& sourceIdentity, ShootingMediaType mediaType,
                                  std::optional<double> durationSeconds) = 0;
};

}  // namespace kelmora
