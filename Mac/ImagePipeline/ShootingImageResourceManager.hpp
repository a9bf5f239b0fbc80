#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

enum class ShootingImageResourceLeaseCategory {
  rawDevelopmentCache,
  previewCache,
  mainViewer,
  presentationViewer,
  prefetch,
  renderTask,
  zoomDetail,
  other,
};
inline constexpr int shootingImageResourceLeaseCategoryCount = 8;
std::string_view rawValue(ShootingImageResourceLeaseCategory category);

enum class ShootingManagedImageResourceStatus { created, inUse, unreferenced, nativeReleased };
std::string_view rawValue(ShootingManagedImageResourceStatus status);

struct ShootingManagedImageResourceInfo {
  std::int64_t resourceID = 0;
  std::string photoID;
  std::string developKey;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t nativeBytes = 0;
  double createdAt = 0;
  double lastUseChangeAt = 0;
  std::optional<double> nativeReleasedAt;
  ShootingManagedImageResourceStatus status = ShootingManagedImageResourceStatus::created;
  std::vector<ShootingImageResourceLeaseCategory> activeLeaseCategories;  // distinct, by raw value
  std::int64_t activeLeaseCount = 0;
  friend bool operator==(const ShootingManagedImageResourceInfo&,
                         const ShootingManagedImageResourceInfo&) = default;
};

struct ShootingImageResourceManagerSnapshot {
  std::int64_t registeredCount = 0;
  std::int64_t withActiveLeases = 0;
  std::int64_t unreferencedStillLive = 0;
  std::int64_t nativeReleasedCount = 0;
  std::int64_t liveNativeBytes = 0;
  std::map<ShootingImageResourceLeaseCategory, std::int64_t> leasesByCategory;
  std::vector<ShootingManagedImageResourceInfo> notableUnreferenced;  // largest first
  friend bool operator==(const ShootingImageResourceManagerSnapshot&,
                         const ShootingImageResourceManagerSnapshot&) = default;
};

class ShootingImageResourceManager;

// One lease on a managed resource. `end` ends it once; dropping the last reference to the token ends
// it too. Its own lock is taken before the manager's, never the other way round.
class ShootingImageResourceLeaseToken {
 public:
  ShootingImageResourceLeaseToken(std::int64_t resourceID, std::uint64_t leaseID,
                                  ShootingImageResourceLeaseCategory category, std::string owner,
                                  std::shared_ptr<ShootingImageResourceManager> manager);
  ~ShootingImageResourceLeaseToken();
  ShootingImageResourceLeaseToken(const ShootingImageResourceLeaseToken&) = delete;
  ShootingImageResourceLeaseToken& operator=(const ShootingImageResourceLeaseToken&) = delete;

  void end();
  bool ended() const;
  std::int64_t resourceID() const { return resourceID_; }
  std::uint64_t leaseID() const { return leaseID_; }
  ShootingImageResourceLeaseCategory category() const { return category_; }
  const std::string& owner() const { return owner_; }

 private:
  const std::int64_t resourceID_;
  const std::uint64_t leaseID_;
  const ShootingImageResourceLeaseCategory category_;
  const std::string owner_;
  const std::shared_ptr<ShootingImageResourceManager> manager_;
  mutable std::mutex lock_;
  bool ended_ = false;
};

// The process-wide registry of pixel buffers this program allocated itself (layer-ready bitmaps):
// each is a resource with an ID, the photo and develop key it shows, its size and bytes. Holders take
// leases (reason category and owner) and end them when they let the bitmap go; the bitmap's release
// hook tells the manager when the buffer is freed. It also remembers the last four selected photos,
// which the soft budget protects.
//
// A resource is bound to the bitmap made over its buffer by the bitmap's id() (never its address, so a
// reused address cannot credit a lease to another buffer). Any thread; one non-recursive lock; the
// diagnostic lines ("native_alloc id=r…", "native_release id=r…", "lease_acquire id=r… cat=",
// "lease_end id=r… empty=") are written off the caller's thread on the global queue.
class ShootingImageResourceManager : public std::enable_shared_from_this<ShootingImageResourceManager> {
 public:
  static constexpr std::size_t recentBudgetProtectLimit = 4;
  static constexpr std::size_t releasedHistoryLimit = 64;
  static constexpr double leaseSnapshotMinInterval = 0.5;

  static ShootingImageResourceManager& shared();
  static std::shared_ptr<ShootingImageResourceManager> make();

  std::int64_t beginNativeBake(const std::string& photoID, const std::string& developKey, std::int64_t width,
                               std::int64_t height, std::int64_t nativeBytes);
  void bindIdentity(std::int64_t resourceID, std::uint64_t bitmapID);
  void bindNativePointerBits(std::int64_t resourceID, std::optional<std::uint64_t> pixelBufferBit,
                             std::optional<std::uint64_t> dataProviderBit);
  void updateMetadata(std::int64_t resourceID, const std::optional<std::string>& photoID,
                      const std::optional<std::string>& developKey);
  std::optional<std::int64_t> resourceIDForIdentity(std::uint64_t bitmapID) const;
  std::optional<std::int64_t> resourceIDForBitmap(const ImageBitmap& bitmap) const;
  std::optional<std::int64_t> resourceIDForDevelopKey(const std::string& developKey) const;
  std::shared_ptr<ShootingImageResourceLeaseToken> acquireLease(std::int64_t resourceID,
                                                                ShootingImageResourceLeaseCategory category,
                                                                const std::string& owner);
  std::shared_ptr<ShootingImageResourceLeaseToken> acquireLease(const ImageBitmap& bitmap,
                                                                ShootingImageResourceLeaseCategory category,
                                                                const std::string& owner);
  void noteNativeReleased(std::int64_t resourceID);
  bool hasActiveLease(const std::string& developKey,
                      const std::set<ShootingImageResourceLeaseCategory>& categories) const;
  bool hasActiveLease(std::int64_t resourceID,
                      const std::optional<std::set<ShootingImageResourceLeaseCategory>>& categories) const;
  void notePhotoSelected(const std::optional<std::string>& photoID);
  std::set<std::string> budgetProtectedPhotoIDs(const std::optional<std::string>& including) const;
  std::vector<std::string> recentPhotoIDs() const;
  std::optional<ShootingManagedImageResourceInfo> info(std::int64_t resourceID) const;
  ShootingImageResourceManagerSnapshot snapshot(std::size_t notableLimit) const;
  void resetForTests();

  // A process-wide hook for the diagnostic lines; nothing installs one. Any thread.
  static void setSessionLogSink(std::function<void(const std::string&)> sink);

 private:
  friend class ShootingImageResourceLeaseToken;
  ShootingImageResourceManager() = default;
  void endLease(std::int64_t resourceID, std::uint64_t leaseID);

  struct LeaseRecord {
    std::uint64_t id;
    ShootingImageResourceLeaseCategory category;
    std::string owner;
    double acquiredAt;
  };
  struct ResourceRecord {
    std::int64_t resourceID = 0;
    std::string photoID;
    std::string developKey;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t nativeBytes = 0;
    double createdAt = 0;
    double lastUseChangeAt = 0;
    std::optional<double> nativeReleasedAt;
    std::map<std::uint64_t, LeaseRecord> leases;
    std::optional<std::uint64_t> identityBit;
    std::optional<std::uint64_t> pixelBufferBit;
    std::optional<std::uint64_t> dataProviderBit;
    bool everHadLease = false;
    bool live() const { return !nativeReleasedAt; }
  };
  static ShootingManagedImageResourceInfo infoOf(const ResourceRecord& record);
  static void emit(std::string line);

  mutable std::mutex lock_;
  std::int64_t nextResourceID_ = 1;
  std::uint64_t nextLeaseID_ = 1;
  std::unordered_map<std::int64_t, ResourceRecord> resources_;
  std::unordered_map<std::uint64_t, std::int64_t> identityToResourceID_;
  std::unordered_map<std::string, std::int64_t> developKeyToResourceID_;
  std::vector<std::string> recentPhotoIDs_;
  std::int64_t nativeReleasedCount_ = 0;
  std::vector<std::int64_t> releasedHistory_;
  double lastLeaseSnapshotUptime_ = 0;
};

}  // namespace kelmora
