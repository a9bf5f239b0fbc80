#pragma once

#include <string>
#include <vector>

#include "Mac/Store/ActiveLibraryShootingListing.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/TransferPickerSession.hpp"

namespace kelmora {

// Why the transfer picker offers the targets it offers: what the listing held, what the store counts
// as the library's, and what was filtered out. A diagnostic, rebuilt at each opening of the picker.
struct TransferTargetAudit {
  std::string activeLibraryID;  // upper-case UUID text of library.json, or "none"
  UUID currentSessionID;
  std::vector<UUID> overviewSessionIDs;
  std::vector<UUID> librarySessionIDs;
  std::vector<UUID> targetCandidateIDs;
  std::vector<ActiveLibraryShootingExclusion> filteredOut;
  std::vector<UUID> notLoadedInStore;
  bool directoryUnavailable = false;
  bool operator==(const TransferTargetAudit&) const = default;
};

// The audit's one-line text: "TRANSFER TARGET AUDIT activeLibraryID=… currentSessionID=…
// overviewSessions=[…] librarySessions=[…] targetCandidates=[…] filteredOut=[ID:reason,…]
// notLoadedInStore=[…]" and " directory=storageUnavailable" when the folder could not be read.
std::string describe(const TransferTargetAudit& audit);

// "TRANSFER TARGET OPEN workspaceSessionID=… presenterSourceSessionID=… resolvedSourceSessionID=…"
// (absent IDs as "none"), followed by the same fields under "TRANSFER TARGET STATE MISMATCH" when the
// picker's state is mismatched.
std::vector<std::string> describeOpen(const TransferPickerSession& picker);

}  // namespace kelmora
