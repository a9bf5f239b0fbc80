#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// The live commit's host: who hears of each original it commits for the computer's workspace, and of
// the shooting each received photo changed. The receiver's live notices implement it (they take both to
// the main queue, to the workspace and the live status); the commit is made with it, holds it weakly
// and tells nothing to one that is gone.
// Any thread (the delivering connection's queue or its answer queue): hand the notice on, never block.
class LiveShootingPhotoCommittedListener {
 public:
  virtual ~LiveShootingPhotoCommittedListener() = default;

  // A received original was committed and its file is at `fileURL`.
  virtual void livePhotoCommitted(const std::string& photoID, const std::filesystem::path& fileURL,
                                  const std::string& filename, const std::optional<UUID>& groupID,
                                  const std::string& sourceIdentity, ShootingMediaType mediaType,
                                  std::optional<double> durationSeconds) = 0;
  // A received photo changed its shooting (after livePhotoCommitted, and also when its file could not
  // be found afterwards).
  virtual void committedShootingChanged() = 0;
};

}  // namespace kelmora
