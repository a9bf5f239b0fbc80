/*
 * Tracks native image buffers by numeric id, together with the leases that say who is using them.
 * A resource starts in beginNativeBake, may be bound to a bitmap id and a develop key for lookup,
 * is leased through tokens, and ends in noteNativeReleased. The release is reported by the caller
 * and is not prevented by open leases; hasActiveLease lets a caller ask first. Two index maps lead
 * from bitmap id and develop key to live resources and must change together with the records,
 * under the one lock. Log lines are queued after that lock is dropped.
 */
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "Mac/ImagePipeline/ShootingUptime.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

namespace {

// Indexed by the enum's numeric value, so the names must stay in the enum's order.
constexpr std::array<std::string_view, shootingImageResourceLeaseCategoryCount> categoryNames{
    "rawDevelopmentCache", "previewCache", "mainViewer", "presentationViewer", "prefetch",
    "renderTask",          "zoomDetail",   "other"};

// Guards the hook returned by sink(). It is separate from the manager's lock, and the two are not
// held together.
std::mutex sinkLock;
std::function<void(const std::string&)>& sink() {
  static auto* s = new std::function<void(const std::string&)>();
  return *s;
}

}  // namespace

std::string_view rawValue(ShootingImageResourceLeaseCategory category) {
  return categoryNames[static_cast<std::size_t>(category)];
}

std::string_view rawValue(ShootingManagedImageResourceStatus status) {
  // Also indexed by enum value: a status added or moved in the enum needs the same change here.
  static constexpr std::array<std::string_view, 4> names{"created", "inUse", "unreferenced",
                                                         "nativeReleased"};
  return names[static_cast<std::size_t>(status)];
}

// The token shares ownership of the manager, so the manager outlives each token and end can call
// it without a check.
ShootingImageResourceLeaseToken::ShootingImageResourceLeaseToken(
    std::int64_t resourceID, std::uint64_t leaseID, ShootingImageResourceLeaseCategory category,
    std::string owner, std::shared_ptr<ShootingImageResourceManager> manager)
    : resourceID_(resourceID),
      leaseID_(leaseID),
      category_(category),
      owner_(std::move(owner)),
      manager_(std::move(manager)) {}

// Dropping the last reference ends the lease, so an explicit end is needed only to finish earlier.
ShootingImageResourceLeaseToken::~ShootingImageResourceLeaseToken() {
  end();
}

void ShootingImageResourceLeaseToken::end() {
  // Held across the call to endLease, so a second thread calling end returns only once the lease
  // is really gone. The order is token lock, then manager lock; the manager must not call into a
  // token while it holds its own.
  std::lock_guard lock(lock_);
  if (ended_) return;
  // Set once and never cleared, so an explicit end followed by the destructor reports one end.
  ended_ = true;
  manager_->endLease(resourceID_, leaseID_);
}

bool ShootingImageResourceLeaseToken::ended() const {
  std::lock_guard lock(lock_);
  return ended_;
}

// Held through a shared_ptr because acquireLease calls shared_from_this, which needs an existing
// shared owner.
ShootingImageResourceManager& ShootingImageResourceManager::shared() {
  static auto* manager =
      new std::shared_ptr<ShootingImageResourceManager>(make());  // lives as long as the process
  return **manager;
}

std::shared_ptr<ShootingImageResourceManager> ShootingImageResourceManager::make() {
  return std::shared_ptr<ShootingImageResourceManager>(new ShootingImageResourceManager());
}

// An empty function switches the hook off. Lines already queued use whatever hook is set when they
// run.
void ShootingImageResourceManager::setSessionLogSink(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(sinkLock);
  sink() = std::move(hook);
}

// Queues the write, so callers do not wait for the logger or the hook.
void ShootingImageResourceManager::emit(std::string line) {
  DispatchQueue::global().async([line = std::move(line)] {
    static const Logger* logger =
        new Logger(std::string(AppBrand::reverseDomainIdentifier), "imageResources");
    logger->debug(line);
    // Copied under the lock and called outside it, so a hook that itself calls setSessionLogSink
    // does not deadlock.
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(sinkLock);
      hook = sink();
    }
    if (hook) hook(line);
  });
}

// The new resource has no lease and no bitmap id yet: it reads as "created", and lookup by bitmap
// finds it only after bindIdentity.
std::int64_t ShootingImageResourceManager::beginNativeBake(const std::string& photoID,
                                                           const std::string& developKey, std::int64_t width,
                                                           std::int64_t height, std::int64_t nativeBytes) {
  const double now = ShootingUptime::now();
  std::int64_t id = 0;
  {
    std::lock_guard lock(lock_);
    id = nextResourceID_++;
    ResourceRecord r;
    r.resourceID = id;
    r.photoID = photoID;
    r.developKey = developKey;
    r.width = width;
    r.height = height;
    // A negative size counts as 0, so it cannot lower the live byte total in snapshot.
    r.nativeBytes = std::max<std::int64_t>(nativeBytes, 0);
    r.createdAt = r.lastUseChangeAt = now;
    resources_.emplace(id, std::move(r));
    // The newest bake of a key wins the index; an older resource with the same key stays
    // registered and reachable by its id. An empty key is not indexed, so unkeyed resources do not
    // displace each other.
    if (!developKey.empty()) developKeyToResourceID_[developKey] = id;
  }
  emit(fmt::format("native_alloc id=r{}", id));
  return id;
}

void ShootingImageResourceManager::bindIdentity(std::int64_t resourceID, std::uint64_t bitmapID) {
  // Zero stands for no bitmap, so it is never indexed.
  if (bitmapID == 0) return;
  std::lock_guard lock(lock_);
  const auto it = resources_.find(resourceID);
  if (it == resources_.end() || !it->second.live()) return;
  // A resource has one bitmap id at a time: the old index entry goes first, or the former id would
  // still lead here.
  if (it->second.identityBit) identityToResourceID_.erase(*it->second.identityBit);
  it->second.identityBit = bitmapID;
  identityToResourceID_[bitmapID] = resourceID;
}

// An absent or zero value leaves the stored one as it was, so the two can be supplied in separate
// calls.
void ShootingImageResourceManager::bindNativePointerBits(std::int64_t resourceID,
                                                         std::optional<std::uint64_t> pixelBufferBit,
                                                         std::optional<std::uint64_t> dataProviderBit) {
  std::lock_guard lock(lock_);
  const auto it = resources_.find(resourceID);
  if (it == resources_.end() || !it->second.live()) return;
  if (pixelBufferBit && *pixelBufferBit != 0) it->second.pixelBufferBit = pixelBufferBit;
  if (dataProviderBit && *dataProviderBit != 0) it->second.dataProviderBit = dataProviderBit;
}

// Absent or empty values keep what is stored; the time of last change is renewed either way.
void ShootingImageResourceManager::updateMetadata(std::int64_t resourceID,
                                                  const std::optional<std::string>& photoID,
                                                  const std::optional<std::string>& developKey) {
  const double now = ShootingUptime::now();
  std::lock_guard lock(lock_);
  const auto it = resources_.find(resourceID);
  if (it == resources_.end() || !it->second.live()) return;
  auto& r = it->second;
  if (photoID && !photoID->empty()) r.photoID = *photoID;
  if (developKey && !developKey->empty()) {
    if (!r.developKey.empty() && r.developKey != *developKey) {
      const auto old = developKeyToResourceID_.find(r.developKey);
      // The old key is removed only while it still points here. If r1 and then r2 were baked under
      // "a", the index holds a→r2; moving r1 to "b" must leave that entry and add b→r1.
      if (old != developKeyToResourceID_.end() && old->second == resourceID)
        developKeyToResourceID_.erase(old);
    }
    r.developKey = *developKey;
    developKeyToResourceID_[*developKey] = resourceID;
  }
  r.lastUseChangeAt = now;
}

// Release removes index entries, so an id found here was live at the moment of the lookup. It may
// be released before the caller uses it, which is why the other calls check again.
std::optional<std::int64_t> ShootingImageResourceManager::resourceIDForIdentity(
    std::uint64_t bitmapID) const {
  std::lock_guard lock(lock_);
  const auto it = identityToResourceID_.find(bitmapID);
  if (it == identityToResourceID_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> ShootingImageResourceManager::resourceIDForBitmap(
    const ImageBitmap& bitmap) const {
  return resourceIDForIdentity(bitmap.id());
}

std::optional<std::int64_t> ShootingImageResourceManager::resourceIDForDevelopKey(
    const std::string& developKey) const {
  std::lock_guard lock(lock_);
  const auto it = developKeyToResourceID_.find(developKey);
  if (it == developKeyToResourceID_.end()) return std::nullopt;
  return it->second;
}

// Null when the resource is unknown or already released, so callers must test the result before
// using the token.
std::shared_ptr<ShootingImageResourceLeaseToken> ShootingImageResourceManager::acquireLease(
    std::int64_t resourceID, ShootingImageResourceLeaseCategory category, const std::string& owner) {
  const double now = ShootingUptime::now();
  std::uint64_t leaseID = 0;
  bool logLine = false;
  {
    std::lock_guard lock(lock_);
    const auto it = resources_.find(resourceID);
    if (it == resources_.end() || !it->second.live()) return nullptr;
    leaseID = nextLeaseID_++;
    it->second.leases.emplace(leaseID, LeaseRecord{leaseID, category, owner, now});
    // Stays true after the leases end; infoOf uses it to tell "unreferenced" from "created".
    it->second.everHadLease = true;
    it->second.lastUseChangeAt = now;
    // Limits the log line only; the lease is recorded in any case. endLease shares this time
    // stamp, so the two kinds of line hold each other back.
    if (now - lastLeaseSnapshotUptime_ >= leaseSnapshotMinInterval) {
      lastLeaseSnapshotUptime_ = now;
      logLine = true;
    }
  }
  if (logLine) emit(fmt::format("lease_acquire id=r{} cat={}", resourceID, rawValue(category)));
  return std::make_shared<ShootingImageResourceLeaseToken>(resourceID, leaseID, category, owner,
                                                           shared_from_this());
}

// Lookup and lease take the lock separately. A release in between makes the second step return
// null, as for an unknown bitmap.
std::shared_ptr<ShootingImageResourceLeaseToken> ShootingImageResourceManager::acquireLease(
    const ImageBitmap& bitmap, ShootingImageResourceLeaseCategory category, const std::string& owner) {
  const auto id = resourceIDForBitmap(bitmap);
  if (!id) return nullptr;
  return acquireLease(*id, category, owner);
}

void ShootingImageResourceManager::endLease(std::int64_t resourceID, std::uint64_t leaseID) {
  const double now = ShootingUptime::now();
  bool empty = false;
  {
    std::lock_guard lock(lock_);
    const auto it = resources_.find(resourceID);
    // erase returns 0 for an unknown lease, so a repeated call, or one whose record is already
    // gone, changes nothing.
    if (it == resources_.end() || !it->second.leases.erase(leaseID)) return;
    it->second.lastUseChangeAt = now;
    // Read before the record may be erased just below.
    empty = it->second.leases.empty();
    // A released resource is kept only for its remaining leases, so the last one to end removes
    // the record.
    if (!it->second.live() && empty) {
      resources_.erase(it);
    } else if (!empty && now - lastLeaseSnapshotUptime_ < leaseSnapshotMinInterval) {
      return;
    }
    lastLeaseSnapshotUptime_ = now;
  }
  emit(fmt::format("lease_end id=r{} empty={}", resourceID, empty ? 1 : 0));
}

// Works once per resource: a second call finds it no longer live and leaves the count and history
// alone.
void ShootingImageResourceManager::noteNativeReleased(std::int64_t resourceID) {
  const double now = ShootingUptime::now();
  {
    std::lock_guard lock(lock_);
    const auto it = resources_.find(resourceID);
    if (it == resources_.end() || !it->second.live()) return;
    auto& r = it->second;
    r.nativeReleasedAt = now;
    r.lastUseChangeAt = now;
    if (r.identityBit) identityToResourceID_.erase(*r.identityBit);
    // As in updateMetadata, the key is left alone when a newer bake has taken it over.
    if (const auto key = developKeyToResourceID_.find(r.developKey);
        key != developKeyToResourceID_.end() && key->second == resourceID) {
      developKeyToResourceID_.erase(key);
    }
    r.identityBit.reset();
    r.pixelBufferBit.reset();
    r.dataProviderBit.reset();
    // Read before the trimming, which erases records; `r` is not used after this line.
    const bool leased = !r.leases.empty();
    ++nativeReleasedCount_;
    releasedHistory_.push_back(resourceID);
    // Bounds how many released records can linger. The oldest is dropped even with leases open,
    // and their endLease then finds no record and returns. For an id whose record has already
    // gone, the erase does nothing.
    while (releasedHistory_.size() > releasedHistoryLimit) {
      resources_.erase(releasedHistory_.front());
      releasedHistory_.erase(releasedHistory_.begin());
    }
    // Without leases the record goes at once. With leases it stays, so info can report
    // "nativeReleased" until the last one ends.
    if (!leased) resources_.erase(resourceID);
  }
  emit(fmt::format("native_release id=r{}", resourceID));
}

// Asks about the resource that currently holds the key, not about older bakes of it. An empty set
// matches nothing.
bool ShootingImageResourceManager::hasActiveLease(
    const std::string& developKey, const std::set<ShootingImageResourceLeaseCategory>& categories) const {
  if (categories.empty()) return false;
  std::lock_guard lock(lock_);
  const auto key = developKeyToResourceID_.find(developKey);
  if (key == developKeyToResourceID_.end()) return false;
  const auto it = resources_.find(key->second);
  if (it == resources_.end() || !it->second.live()) return false;
  return std::any_of(it->second.leases.begin(), it->second.leases.end(),
                     [&](const auto& lease) { return categories.contains(lease.second.category); });
}

// Without `categories` a lease of any kind counts, while an empty set matches none. A released
// resource gives false even if leases on it are still open.
bool ShootingImageResourceManager::hasActiveLease(
    std::int64_t resourceID,
    const std::optional<std::set<ShootingImageResourceLeaseCategory>>& categories) const {
  std::lock_guard lock(lock_);
  const auto it = resources_.find(resourceID);
  if (it == resources_.end() || !it->second.live()) return false;
  if (!categories) return !it->second.leases.empty();
  return std::any_of(it->second.leases.begin(), it->second.leases.end(),
                     [&](const auto& lease) { return categories->contains(lease.second.category); });
}

void ShootingImageResourceManager::notePhotoSelected(const std::optional<std::string>& photoID) {
  if (!photoID || photoID->empty()) return;
  std::lock_guard lock(lock_);
  // Removing the id before putting it in front keeps the list free of duplicates, newest first:
  // selecting c in [a, b, c] gives [c, a, b]. The resize then drops the oldest.
  std::erase(recentPhotoIDs_, *photoID);
  recentPhotoIDs_.insert(recentPhotoIDs_.begin(), *photoID);
  if (recentPhotoIDs_.size() > recentBudgetProtectLimit) recentPhotoIDs_.resize(recentBudgetProtectLimit);
}

std::set<std::string> ShootingImageResourceManager::budgetProtectedPhotoIDs(
    const std::optional<std::string>& including) const {
  std::lock_guard lock(lock_);
  std::set<std::string> ids(recentPhotoIDs_.begin(), recentPhotoIDs_.end());
  // Added on top of the recent ones, so the result can hold one id more than the limit.
  if (including && !including->empty()) ids.insert(*including);
  return ids;
}

std::vector<std::string> ShootingImageResourceManager::recentPhotoIDs() const {
  std::lock_guard lock(lock_);
  return recentPhotoIDs_;
}

// Reads the record by reference, so the caller must hold the lock.
ShootingManagedImageResourceInfo ShootingImageResourceManager::infoOf(const ResourceRecord& r) {
  ShootingManagedImageResourceInfo info{r.resourceID, r.photoID,         r.developKey,
                                        r.width,      r.height,          r.nativeBytes,
                                        r.createdAt,  r.lastUseChangeAt, r.nativeReleasedAt};
  // Release outranks leases: a released resource with open leases reads "nativeReleased", not
  // "inUse".
  if (!r.live()) {
    info.status = ShootingManagedImageResourceStatus::nativeReleased;
  } else if (!r.leases.empty()) {
    info.status = ShootingManagedImageResourceStatus::inUse;
  } else {
    info.status = r.everHadLease ? ShootingManagedImageResourceStatus::unreferenced
                                 : ShootingManagedImageResourceStatus::created;
  }
  // The set removes repeats and sorts by name; the loop then maps each name back to its enum
  // value. Leases for prefetch, mainViewer and prefetch give mainViewer, prefetch, with a lease
  // count of 3.
  std::set<std::string_view> names;
  for (const auto& [id, lease] : r.leases) names.insert(rawValue(lease.category));
  for (const auto name : names) {
    for (int c = 0; c < shootingImageResourceLeaseCategoryCount; ++c) {
      if (categoryNames[static_cast<std::size_t>(c)] == name) {
        info.activeLeaseCategories.push_back(static_cast<ShootingImageResourceLeaseCategory>(c));
      }
    }
  }
  info.activeLeaseCount = static_cast<std::int64_t>(r.leases.size());
  return info;
}

std::optional<ShootingManagedImageResourceInfo> ShootingImageResourceManager::info(
    std::int64_t resourceID) const {
  std::lock_guard lock(lock_);
  const auto it = resources_.find(resourceID);
  if (it == resources_.end()) return std::nullopt;
  return infoOf(it->second);
}

ShootingImageResourceManagerSnapshot ShootingImageResourceManager::snapshot(std::size_t notableLimit) const {
  ShootingImageResourceManagerSnapshot s;
  for (int c = 0; c < shootingImageResourceLeaseCategoryCount; ++c) {
    // Filled with zeros first, so callers find an entry for each category even when it has no
    // lease.
    s.leasesByCategory[static_cast<ShootingImageResourceLeaseCategory>(c)] = 0;
  }
  std::lock_guard lock(lock_);
  for (const auto& [id, r] : resources_) {
    // Released resources that linger for their leases are left out, so neither their bytes nor
    // their leases count.
    if (!r.live()) continue;
    ++s.registeredCount;
    s.liveNativeBytes += r.nativeBytes;
    if (!r.leases.empty()) {
      ++s.withActiveLeases;
      for (const auto& [leaseID, lease] : r.leases) ++s.leasesByCategory[lease.category];
    } else {
      ++s.unreferencedStillLive;
      if (s.notableUnreferenced.size() < notableLimit) s.notableUnreferenced.push_back(infoOf(r));
    }
  }
  // A running total that includes released resources whose records have since been erased.
  s.nativeReleasedCount = nativeReleasedCount_;
  // Orders the collected entries by size, largest first; equal sizes keep the order in which they
  // were met.
  std::stable_sort(s.notableUnreferenced.begin(), s.notableUnreferenced.end(),
                   [](const auto& a, const auto& b) { return a.nativeBytes > b.nativeBytes; });
  return s;
}

void ShootingImageResourceManager::resetForTests() {
  std::lock_guard lock(lock_);
  resources_.clear();
  identityToResourceID_.clear();
  developKeyToResourceID_.clear();
  recentPhotoIDs_.clear();
  releasedHistory_.clear();
  nativeReleasedCount_ = 0;
  // Ids start again at 1, so a number from before the reset can name a different resource after
  // it. The log hook stays as set.
  nextResourceID_ = 1;
  nextLeaseID_ = 1;
  lastLeaseSnapshotUptime_ = 0;
}

}  // namespace kelmora
