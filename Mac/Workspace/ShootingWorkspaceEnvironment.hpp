#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Mac/Workspace/ShootingReviewFlagsAccess.hpp"
#include "Mac/Workspace/ShootingTransferLedgerAccess.hpp"

namespace kelmora {

class Defaults;
class LiveShootingStore;
class ShootingDeletionTombstone;
class ShootingSessionIndex;

// Where the workspace model's collaborators are. Null pointers and unset calls fall back to the
// process-wide instances (store, standard user defaults, session index, tombstones) or read as empty.
// The owner's objects behind the pointers outlive the model.
struct ShootingWorkspaceEnvironment {
  LiveShootingStore* store = nullptr;
  std::shared_ptr<Defaults> defaults;
  // None: no marks and no ledger (NoShootingReviewFlags, NoShootingTransferLedger).
  std::shared_ptr<const ShootingReviewFlagsAccess> reviewFlags;
  std::shared_ptr<const ShootingTransferLedgerAccess> ledger;
  ShootingSessionIndex* sessionIndex = nullptr;
  ShootingDeletionTombstone* tombstone = nullptr;
  // The camera session snapshot (usb-shooting-session.json), deleted with its session.
  std::optional<std::filesystem::path> cameraSessionSnapshot;
};

}  // namespace kelmora
