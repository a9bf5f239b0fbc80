#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"

namespace kelmora {

// What the workspace model uses of the persisted transfer ledger of save-to-folder sessions, as one
// interface the owner implements over the ledger (the assembly's adapter over ShootingTransferLedger;
// tests implement it in memory). The members are const: they reach the ledger, never change the access.
// Main queue.
class ShootingTransferLedgerAccess {
 public:
  // The receipt handler of the ledger (its `onReceiptPersisted`): the ledger calls it on the main queue
  // after a received record is on disk. The model installs its handler once, holding itself weakly.
  using ReceiptHandler = std::function<void(const ShootingTransferRecord&)>;

  virtual ~ShootingTransferLedgerAccess() = default;

  // The records of one session, in ledger order.
  virtual std::vector<ShootingTransferRecord> records(const UUID& sessionID) const = 0;
  // The source identity of the first received record whose destination path is exactly `path`.
  virtual std::optional<std::string> sourceIdentity(const std::string& path) const = 0;
  // Replaces the ledger's receipt handler.
  virtual void setOnReceiptPersisted(ReceiptHandler handler) const = 0;
};

// No ledger: reads as an empty ledger and never calls a receipt handler.
class NoShootingTransferLedger final : public ShootingTransferLedgerAccess {
 public:
  std::vector<ShootingTransferRecord> records(const UUID&) const override { return {}; }
  std::optional<std::string> sourceIdentity(const std::string&) const override { return std::nullopt; }
  void setOnReceiptPersisted(ReceiptHandler) const override {}
};

}  // namespace kelmora
