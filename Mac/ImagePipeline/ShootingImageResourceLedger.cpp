/*
 * Keeps one record per image id behind a mutex and derives byte totals, eviction advice and log
 * lines from those records. Records enter through registerResource, are refreshed by touch and
 * updateRetention, and leave through release, releaseMatching or markEvicted, which all end in
 * take, where departures are counted. Eviction advice changes nothing here: a record stays until
 * its holder reports back. The counters are running totals, so they describe the ledger's whole
 * life and not just the records present now.
 */
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"

#include <fmt/format.h>

#include "Mac/ImagePipeline/ShootingUptime.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"

namespace kelmora {

namespace {

// Allocated once and never destroyed, so code that still logs while the process exits finds a live
// logger.
const Logger& log() {
  static const Logger* logger = new Logger(std::string(AppBrand::reverseDomainIdentifier), "imageResources");
  return *logger;
}

// Binary megabytes: 1572864 bytes give 1.5.
double megabytes(std::int64_t bytes) {
  return static_cast<double>(bytes) / 1048576.0;
}

// Keeps the tail, or the whole text when it has at most `n` bytes. The result points into `text`,
// which must outlive it.
std::string_view lastChars(std::string_view text, std::size_t n) {
  return text.size() > n ? text.substr(text.size() - n) : text;
}

// Long fields are cut to bound the line: the photo id to its last 24 bytes, the revision to its
// first 48. A shorter revision passes whole, since substr clamps the length.
std::string registerLine(const ShootingImageResourceRecord& r) {
  return fmt::format(
      "IMAGE_RESOURCE_REGISTER id={} photo={} kind={} retention={} px={}x{} bytes≈{} owner={} rev={}", r.id,
      lastChars(r.photoID, 24), rawValue(r.kind), rawValue(r.retention), r.width, r.height, r.estimatedBytes,
      r.owner, std::string_view(r.contentRevision).substr(0, 48));
}

std::string departureLine(std::string_view tag, const ShootingImageResourceRecord& r,
                          std::string_view reason) {
  return fmt::format("{} id={} photo={} kind={} bytes≈{} reason={}", tag, r.id, lastChars(r.photoID, 24),
                     rawValue(r.kind), r.estimatedBytes, reason);
}

}  // namespace

ShootingImageResourceLedger& ShootingImageResourceLedger::shared() {
  static ShootingImageResourceLedger* ledger =
      new ShootingImageResourceLedger();  // lives as long as the process
  return *ledger;
}

void ShootingImageResourceLedger::write(const std::string& line) const {
  log().debug(line);
}

// The `log` parameter hides the logger function of that name in this body, so output goes through
// write.
void ShootingImageResourceLedger::registerResource(ShootingImageResourceRecord record, bool log) {
  std::string line;
  {
    std::lock_guard lock(lock_);
    // The line and the kind are both taken from `record` before it is moved into the map.
    if (log) line = registerLine(record);
    const bool transient = record.kind == ShootingImageResourceKind::transientMaterialize;
    records_.insert_or_assign(record.id, std::move(record));
    // Replacing a record counts as a registration but not as a release, so registers minus
    // releases can exceed the number of entries: one id registered twice and released once leaves
    // 2, 1 and no entry.
    ++registerCount_;
    // Only registering a transient can raise the live transient sum, so the peak is recomputed
    // here alone. With 30 and 50 MB live the peak is 80; after the 50 is released, a new 40 makes
    // the sum 70 and the peak stays 80.
    if (transient) {
      std::int64_t sum = 0;
      for (const auto& [id, r] : records_) {
        if (r.kind == ShootingImageResourceKind::transientMaterialize && r.materialized)
          sum += r.estimatedBytes;
      }
      transientPeakBytes_ = std::max(transientPeakBytes_, sum);
    }
  }
  if (!line.empty()) write(line);
}

void ShootingImageResourceLedger::touch(const std::string& id) {
  const double now = ShootingUptime::now();
  std::lock_guard lock(lock_);
  // Looks up with find, since operator[] would create an empty record for an unknown id.
  if (const auto it = records_.find(id); it != records_.end()) it->second.lastUsedAt = now;
}

// A change of retention also counts as a use and renews the record's time stamp.
void ShootingImageResourceLedger::updateRetention(const std::string& id,
                                                  ShootingImageResourceRetention retention) {
  const double now = ShootingUptime::now();
  std::lock_guard lock(lock_);
  if (const auto it = records_.find(id); it != records_.end()) {
    it->second.retention = retention;
    it->second.lastUsedAt = now;
  }
}

std::optional<ShootingImageResourceRecord> ShootingImageResourceLedger::record(const std::string& id) const {
  std::lock_guard lock(lock_);
  const auto it = records_.find(id);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

std::vector<ShootingImageResourceRecord> ShootingImageResourceLedger::allRecords() const {
  std::lock_guard lock(lock_);
  std::vector<ShootingImageResourceRecord> out;
  out.reserve(records_.size());
  for (const auto& [id, r] : records_) out.push_back(r);
  return out;
}

void ShootingImageResourceLedger::release(const std::string& id, std::string_view reason, bool log) {
  const auto removed = take(id, false);
  if (removed && log) write(departureLine("IMAGE_RESOURCE_RELEASE", *removed, reason));
}

void ShootingImageResourceLedger::releaseMatching(
    const std::optional<std::string>& photoID,
    const std::optional<std::set<ShootingImageResourceKind>>& kinds, std::string_view reason,
    bool preservePinned) {
  // Ids are collected first and released after the lock is dropped: release takes the same
  // non-recursive lock and erases from the map being walked. An id that another thread removes in
  // between is passed over by release without a line.
  std::vector<std::string> ids;
  {
    std::lock_guard lock(lock_);
    for (const auto& [id, r] : records_) {
      if (preservePinned && r.retention == ShootingImageResourceRetention::pinned) continue;
      if (photoID && r.photoID != *photoID) continue;
      if (kinds && !kinds->contains(r.kind)) continue;
      ids.push_back(id);
    }
  }
  for (const auto& id : ids) release(id, reason, true);
}

// An eviction raises both the eviction and the release count, so evictions are a subset of
// releases.
void ShootingImageResourceLedger::markEvicted(const std::string& id, std::string_view reason) {
  const auto removed = take(id, true);
  if (removed) write(departureLine("IMAGE_RESOURCE_EVICT", *removed, reason));
}

std::optional<ShootingImageResourceRecord> ShootingImageResourceLedger::take(const std::string& id,
                                                                             bool evicted) {
  std::lock_guard lock(lock_);
  const auto it = records_.find(id);
  if (it == records_.end()) return std::nullopt;
  // Moved out before the erase, so the caller can format its line from the record without holding
  // the lock.
  auto removed = std::move(it->second);
  records_.erase(it);
  if (evicted) ++evictionCount_;
  ++releaseCount_;
  return removed;
}

ShootingImageResourceSnapshot ShootingImageResourceLedger::snapshot(std::int64_t softBudgetBytes) const {
  ShootingImageResourceSnapshot s;
  std::lock_guard lock(lock_);
  s.records.reserve(records_.size());
  for (const auto& [id, r] : records_) {
    s.records.push_back(r);
    // Records that are not materialized are listed in `records` but add nothing to the bytes by
    // retention or the counts by kind.
    if (!r.materialized) continue;
    switch (r.retention) {
      case ShootingImageResourceRetention::pinned:
        s.bytesByRetention.pinned += r.estimatedBytes;
        break;
      case ShootingImageResourceRetention::active:
        s.bytesByRetention.active += r.estimatedBytes;
        break;
      case ShootingImageResourceRetention::reusable:
        s.bytesByRetention.reusable += r.estimatedBytes;
        break;
      case ShootingImageResourceRetention::transient:
        s.bytesByRetention.transient += r.estimatedBytes;
        break;
    }
    ++s.countByKind[r.kind];
  }
  // The policy deduplicates here, whereas the sums by retention add each record's own estimate, so
  // their total can differ from this figure.
  s.controlledMaterializedBytesEstimate =
      ShootingImageResourceBudgetPolicy::dedupedMaterializedBytes(s.records);
  s.evictionCount = evictionCount_;
  s.registerCount = registerCount_;
  s.releaseCount = releaseCount_;
  s.transientPeakBytes = transientPeakBytes_;
  s.softBudgetBytes = softBudgetBytes;
  // Strictly above the budget: an estimate equal to it is not exceeded.
  s.softBudgetExceeded = softBudgetBytes < s.controlledMaterializedBytesEstimate;
  return s;
}

// Hands the policy a copy of the records, so the advice may be out of date by the time the caller
// acts on it.
std::vector<ShootingImageResourceEvictionCandidate> ShootingImageResourceLedger::recommendEvictions(
    std::int64_t softBudgetBytes, const std::set<std::string>& protectPhotoIDs) const {
  return ShootingImageResourceBudgetPolicy::recommendEvictions(allRecords(), softBudgetBytes,
                                                               protectPhotoIDs);
}

void ShootingImageResourceLedger::logSnapshot(std::string_view phase, bool force, std::string_view extra) {
  const std::int64_t budget = ShootingImageResourceBudgetPolicy::softControlledTotalBytes;
  // Taken before the lock below, because snapshot locks the same non-recursive mutex. A call that
  // is then held back by the interval has still paid for the snapshot.
  const ShootingImageResourceSnapshot s = snapshot(budget);
  {
    std::lock_guard lock(lock_);
    const double now = ShootingUptime::now();
    // Check and update share one lock, so of two threads arriving together only one writes. A
    // forced call also restarts the interval, which can hold back an unforced call soon after it.
    if (!force && now - lastSnapshotLogUptime_ < snapshotLogMinInterval) return;
    lastSnapshotLogUptime_ = now;
  }
  // Gives " label=n" with its leading space, or an empty string for a kind without materialized
  // records, so the line carries no zero counts.
  const auto count = [&](ShootingImageResourceKind kind, std::string_view label) -> std::string {
    const auto it = s.countByKind.find(kind);
    return it == s.countByKind.end() ? std::string() : fmt::format(" {}={}", label, it->second);
  };
  const auto& b = s.bytesByRetention;
  std::string line = fmt::format(
      "IMAGE_RESOURCE_SNAPSHOT phase={} controlledMB≈{:.1f} softBudgetMB={:.1f} exceeded={} pinnedMB≈{:.1f} "
      "activeMB≈{:.1f} reusableMB≈{:.1f} transientMB≈{:.1f} transientPeakMB≈{:.1f} entries={} evictions={} "
      "registers={} releases={}",
      phase, megabytes(s.controlledMaterializedBytesEstimate), megabytes(budget), s.softBudgetExceeded,
      megabytes(b.pinned), megabytes(b.active), megabytes(b.reusable), megabytes(b.transient),
      megabytes(s.transientPeakBytes), s.records.size(), s.evictionCount, s.registerCount, s.releaseCount);
  line += count(ShootingImageResourceKind::nativeInspection, "natives");
  line += count(ShootingImageResourceKind::fullNativeDisplay, "fullNative");
  line += count(ShootingImageResourceKind::fitPreview, "fitPreview");
  line += count(ShootingImageResourceKind::rawDevelopCache, "rawCache");
  if (!extra.empty()) line += fmt::format(" {}", extra);
  write(line);
  write(fmt::format(
      "IMAGE_RESOURCE_BUDGET phase={} softBudgetBytes={} controlledBytes≈{} note=ledgerEstimateNotRSS", phase,
      budget, s.controlledMaterializedBytesEstimate));
}

// Reports only and evicts nothing. The first line states the full number of candidates, the lines
// after it are capped: 12 candidates give candidates=12 and 8 detail lines.
void ShootingImageResourceLedger::logPressure(std::string_view level,
                                              const std::set<std::string>& protectPhotoIDs) {
  const auto candidates =
      recommendEvictions(ShootingImageResourceBudgetPolicy::softControlledTotalBytes, protectPhotoIDs);
  write(fmt::format("IMAGE_RESOURCE_PRESSURE level={} candidates={} protect={}", level, candidates.size(),
                    protectPhotoIDs.size()));
  for (std::size_t i = 0; i < candidates.size() && i < retainedLineLimit; ++i) {
    const auto& c = candidates[i];
    write(fmt::format("IMAGE_RESOURCE_RETAINED skipEvict=0 id={} kind={} bytes≈{} reason={}", c.id,
                      rawValue(c.kind), c.estimatedBytes, c.reason));
  }
}

void ShootingImageResourceLedger::resetForTests() {
  std::lock_guard lock(lock_);
  records_.clear();
  evictionCount_ = registerCount_ = releaseCount_ = transientPeakBytes_ = 0;
  // Back to zero along with the counters, so that earlier snapshot lines do not hold back those of
  // the next test.
  lastSnapshotLogUptime_ = 0;
}

}  // namespace kelmora
