#pragma once

#include <optional>
#include <string>

#include "Shared/Session/ShootingStorageRecord.hpp"

namespace kelmora {

// A shooting's storage place as the interface shows it, with what the user may do with it.
struct ShootingStorageStatus {
  ShootingStorageKind kind = ShootingStorageKind::kelmoraLibrary;
  bool available = true;
  bool writable = true;
  std::string compact;
  std::optional<std::string> fullPath;
  bool canMove = true;     // an ended shooting whose place is available
  bool canReveal = true;   // its folder can be shown in the file manager
  bool canLocate = false;  // an external shooting whose folder cannot be found
  bool operator==(const ShootingStorageStatus&) const = default;
};

}  // namespace kelmora
