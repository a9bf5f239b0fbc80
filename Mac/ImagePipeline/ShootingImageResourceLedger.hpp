#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Shared/Viewer/ShootingImageResourceRecord.hpp"

namespace kelmora {

struct ShootingImageResourceCategoryBytes {
  std::int64_t pinned = 0;
  std::int64_t active = 0;
  std::int64_t reusable = 0;
  std::int64_t transient = 0;
  std::int64_t total() const { return pinned + active + reusable + transient; }
  friend bool operator==(const ShootingImageResourceCategoryBytes&,
                         const ShootingImageResourceCategoryBytes&) = default;
};

struct ShootingImageResourceSnapshot {
  std::vector<ShootingImageResourceRecord> records;
  ShootingImageResourceCategoryBytes bytesByRetention;
  std::int64_t controlledMaterializedBytesEstimate = 0;
  std::map<ShootingImageResourceKind, std::int64_t> countByKind;
  std::int64_t evictionCount = 0;
  std::int64_t registerCount = 0;
  std::int64_t releaseCount = 0;
  std::int64_t transientPeakBytes = 0;
  std::int64_t softBudgetBytes = 0;
  bool softBudgetExceeded = false;
  friend bool operator==(const ShootingImageResourceSnapshot&,
                         const ShootingImageResourceSnapshot&) = default;
};

// The process-wide book of decoded images kept in memory under budget control. It owns no pixels:
// holders register what they keep and release it when they let it go; the soft budget and the memory
// pressure steps read it and report their evictions back with `markEvicted`.
//
// Any thread. One non-recursive lock guards all state, held only for each call's own work; no call
// runs another ledger call or the budget policy under it. Diagnostic lines ("IMAGE_RESOURCE_...") go to
// the "imageResources" log at debug level, written after the lock is released.
class ShootingImageResourceLedger {
 public:
  static ShootingImageResourceLedger& shared();
  ShootingImageResourceLedger() = default;
  ShootingImageResourceLedger(const ShootingImageResourceLedger&) = delete;
  ShootingImageResourceLedger& operator=(const ShootingImageResourceLedger&) = delete;

  // Stores the record under its id, replacing one with that id. (`register` in the design's words.)
  void registerResource(ShootingImageResourceRecord record, bool log);
  void touch(const std::string& id);
  void updateRetention(const std::string& id, ShootingImageResourceRetention retention);
  std::optional<ShootingImageResourceRecord> record(const std::string& id) const;
  std::vector<ShootingImageResourceRecord> allRecords() const;
  // An id without a record changes nothing and writes nothing.
  void release(const std::string& id, std::string_view reason, bool log);
  // Releases each record that is not pinned (when `preservePinned`), is of `photoID` (when given) and
  // of one of `kinds` (when given; an empty set matches nothing).
  void releaseMatching(const std::optional<std::string>& photoID,
                       const std::optional<std::set<ShootingImageResourceKind>>& kinds,
                       std::string_view reason, bool preservePinned);
  // The holder dropped the bitmap for budget or pressure reasons.
  void markEvicted(const std::string& id, std::string_view reason);
  ShootingImageResourceSnapshot snapshot(std::int64_t softBudgetBytes) const;
  std::vector<ShootingImageResourceEvictionCandidate> recommendEvictions(
      std::int64_t softBudgetBytes, const std::set<std::string>& protectPhotoIDs) const;
  // The SNAPSHOT and BUDGET lines, at most once per 0.75 s unless forced.
  void logSnapshot(std::string_view phase, bool force, std::string_view extra);
  // The PRESSURE line and up to eight RETAINED lines of what the policy would evict.
  void logPressure(std::string_view level, const std::set<std::string>& protectPhotoIDs);
  void resetForTests();

  static constexpr double snapshotLogMinInterval = 0.75;
  static constexpr std::size_t retainedLineLimit = 8;

 private:
  // Removes the record under the lock and counts the departure; none when the id is unknown.
  std::optional<ShootingImageResourceRecord> take(const std::string& id, bool evicted);
  void write(const std::string& line) const;

  mutable std::mutex lock_;
  std::unordered_map<std::string, ShootingImageResourceRecord> records_;
  std::int64_t evictionCount_ = 0;
  std::int64_t registerCount_ = 0;
  std::int64_t releaseCount_ = 0;
  std::int64_t transientPeakBytes_ = 0;
  double lastSnapshotLogUptime_ = 0;
};

}  // namespace kelmora
