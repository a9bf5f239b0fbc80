#pragma once

#include <optional>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Which shooting a transfer picker acts on. Without a resolved source the picker offers no targets.
struct TransferPickerSession {
  std::optional<UUID> workspaceSessionID;
  std::optional<UUID> presenterSourceSessionID;
  std::optional<UUID> resolvedSourceSessionID;
  bool mismatched = false;  // always false when opened; read by nothing but equality

  // The workspace's shooting always wins, also when the presenter names another one or none. Pure.
  static TransferPickerSession open(const std::optional<UUID>& workspaceSessionID,
                                    const std::optional<UUID>& presenterSourceSessionID) {
    return {workspaceSessionID, presenterSourceSessionID, workspaceSessionID, false};
  }

  friend bool operator==(const TransferPickerSession&, const TransferPickerSession&) = default;
};

}  // namespace kelmora
