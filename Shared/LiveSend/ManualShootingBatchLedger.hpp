#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveSend/LivePhotoSendQueue.hpp"

namespace kelmora {

class StringCatalog;

enum class ShootingManualKind { photo, livePhoto, video, unsupported };
enum class ManualShootingItemDecision {
  queued,
  skippedDuplicate,
  failedPreparation,
  missingAsset,
  skippedKind,
  cancelled,
  unsupported
};
std::string_view rawValue(ShootingManualKind kind);
std::string_view rawValue(ManualShootingItemDecision decision);
// The exact case names only.
std::optional<ShootingManualKind> shootingManualKindFromRaw(std::string_view text);
std::optional<ManualShootingItemDecision> manualShootingItemDecisionFromRaw(std::string_view text);

struct ManualShootingBatchItem {
  std::string assetID;
  std::string sourceIdentity;
  ManualShootingItemDecision decision = ManualShootingItemDecision::queued;
  std::optional<ShootingManualKind> kind;

  // "MANUAL SHOOTING ITEM", then assetID=, sourceIdentity=, decision= lines.
  std::string logBlock() const;
  friend bool operator==(const ManualShootingBatchItem&, const ManualShootingBatchItem&) = default;
};

struct ManualShootingBatchCounts {
  std::int64_t transferred = 0, duplicates = 0, failed = 0, cancelled = 0, acked = 0, unsupported = 0;
  std::int64_t photos = 0, livePhotos = 0, videos = 0;
  friend bool operator==(const ManualShootingBatchCounts&, const ManualShootingBatchCounts&) = default;
};

// What happened to each asset of one manual batch: its decision before sending, whether it started and
// how it ended. A value the phone's sender owns and fills as it classifies, sends and hears back.
// Records and outcomes for assets outside the selection are ignored; the first outcome stays.
class ManualShootingBatchLedger {
 public:
  ManualShootingBatchLedger(std::vector<std::string> selectedIDs, UUID sessionID,
                            std::optional<UUID> groupID);

  static ManualShootingItemDecision classify(bool found, bool isPhoto, bool alreadyTransferred);
  static ManualShootingItemDecision classify(bool found, ShootingManualKind kind, bool alreadyTransferred);

  // A decision other than queued clears an earlier outcome; an absent kind keeps the item's kind.
  void record(std::string_view assetID, std::string_view sourceIdentity, ManualShootingItemDecision decision,
              std::optional<ShootingManualKind> kind = std::nullopt);
  // The identity names a queued asset without an outcome yet.
  bool tracks(std::string_view sourceIdentity) const;
  void noteStarted(std::string_view sourceIdentity);
  void noteTerminal(std::string_view sourceIdentity, ManualShootingTerminal terminal);

  // Every selected asset decided, and every queued one answered.
  bool isComplete() const;
  std::int64_t selected() const { return static_cast<std::int64_t>(selectedIDs_.size()); }
  std::int64_t eligible() const;
  std::int64_t queuedCount() const;
  std::int64_t skippedDuplicateCount() const;
  // failedPreparation, missingAsset and skippedKind.
  std::int64_t failedPreparationCount() const;
  std::int64_t startedCount() const { return static_cast<std::int64_t>(started_.size()); }
  ManualShootingBatchCounts counts() const;
  // Assets that no longer need sending: skipped as duplicates, or acknowledged.
  std::set<std::string> idsToRemoveFromQueue() const;
  std::string startBlock() const;
  std::string completeLine() const;

  const std::vector<std::string>& selectedIDs() const { return selectedIDs_; }
  const UUID& sessionID() const { return sessionID_; }
  const std::optional<UUID>& groupID() const { return groupID_; }
  const std::vector<ManualShootingBatchItem>& items() const { return items_; }
  const std::map<std::string, ManualShootingItemDecision>& decision() const { return decision_; }
  const std::map<std::string, ManualShootingTerminal>& terminal() const { return terminal_; }
  const std::set<std::string>& started() const { return started_; }

  friend bool operator==(const ManualShootingBatchLedger&, const ManualShootingBatchLedger&) = default;

 private:
  std::optional<std::string> resolve(std::string_view sourceIdentity) const;
  std::int64_t countSelected(std::initializer_list<ManualShootingItemDecision> decisions) const;

  std::vector<std::string> selectedIDs_;
  UUID sessionID_;
  std::optional<UUID> groupID_;
  std::vector<ManualShootingBatchItem> items_;
  std::map<std::string, ManualShootingItemDecision> decision_;
  std::map<std::string, ManualShootingTerminal> terminal_;
  std::set<std::string> started_;
  std::map<std::string, std::string> assetByIdentity_;
};

namespace ManualShootingBatchCopy {
// The summary shown to the user, parts joined by " · ".
std::string line(const StringCatalog& catalog, const ManualShootingBatchCounts& counts);
}  // namespace ManualShootingBatchCopy

}  // namespace kelmora
