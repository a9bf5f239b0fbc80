#pragma once

#include <optional>
#include <string>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What the shooting viewer asks of the workspace's removal component: the stored version shown in
// place of a photo for a while. Main thread.
class ShootingViewerRemovalHost {
 public:
  virtual ~ShootingViewerRemovalHost() = default;

  virtual std::optional<std::string> temporaryViewPhotoID() = 0;
  virtual std::optional<UUID> temporaryViewVersionID() = 0;
  // Sets `temporaryViewPhotoID` and `temporaryViewVersionID` to nil.
  virtual void clearTemporaryView() = 0;
};

}  // namespace kelmora
