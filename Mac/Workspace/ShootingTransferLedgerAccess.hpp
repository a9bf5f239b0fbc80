#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"

namespace kelmora {

// What the workspace model uses of the persisted transfer ledger of save-to-folder sessions, as calls
// the owner connects to the ledger. A missing call reads as an empty ledger.
struct ShootingTransferLedgerAccess {
  // The receipt handler of the ledger (its `onReceiptPersisted`): the ledger calls it on the main queue
  // after a received record is on disk. The model installs its handler once, holding itself weakly.
  using ReceiptHandler = std::function<void(const ShootingTransferRecord&)>;

  // The records of one session, in ledger order.
  std::function<std::vector<ShootingTransferRecord>(const UUID& sessionID)> records;
  // The source identity of the first received record whose destination path is exactly `path`.
  std::function<std::optional<std::string>(const std::string& path)> sourceIdentity;
  // Replaces the ledger's receipt handler.
  std::function<void(ReceiptHandler handler)> setOnReceiptPersisted;
};

}  // namespace kelmora
