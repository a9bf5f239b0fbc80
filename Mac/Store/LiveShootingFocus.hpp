#pragma once

#include <optional>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Which shooting is live and which one is opened in the workspace.
struct LiveShootingFocus {
  std::optional<UUID> activeSessionID;
  std::optional<UUID> openedSessionID;
  bool openedIsActive() const { return openedSessionID && activeSessionID == openedSessionID; }
  bool operator==(const LiveShootingFocus&) const = default;
};

}  // namespace kelmora
