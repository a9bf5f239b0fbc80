#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// One committed original for the open shooting's filmstrip: what the workspace model needs to list it
// before it reads anything else of the photo.
struct LiveOriginalArrival {
  std::string photoID;
  std::filesystem::path fileURL;
  std::string filename;
  std::optional<UUID> groupID;
  // Whether the photo becomes the selection; none: the model's own rule for its source decides.
  std::optional<bool> select;
  std::string sourceIdentity;
  ShootingMediaType mediaType = ShootingMediaType::photo;
  std::optional<double> durationSeconds;
};

}  // namespace kelmora
