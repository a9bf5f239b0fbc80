#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Which shooting a transfer picker acts on: always the workspace's own; the presenter's source is only
// compared, so a stale presenter cannot redirect a transfer.
struct TransferPickerSession {
  std::optional<UUID> workspaceSessionID;
  std::optional<UUID> presenterSourceSessionID;
  std::optional<UUID> resolvedSourceSessionID;
  bool mismatched = false;

  static TransferPickerSession open(const std::optional<UUID>& workspaceSessionID,
                                    const std::optional<UUID>& presenterSourceSessionID);

  // "TRANSFER TARGET OPEN workspaceSessionID=… presenterSourceSessionID=… resolvedSourceSessionID=…",
  // followed by the same fields under "TRANSFER TARGET STATE MISMATCH" when mismatched.
  std::vector<std::string> traceLines() const;

  bool operator==(const TransferPickerSession&) const = default;
};

}  // namespace kelmora
