#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What a measured container size is valid for: the shooting as it was when it was measured.
struct ShootingContainerSizeToken {
  std::int64_t updatedAtMillis = 0;
  std::int64_t photos = 0;  // stills
  std::int64_t livePhotos = 0;
  std::int64_t videos = 0;
  std::int64_t groups = 0;
  std::string containerPath;  // empty when the store knows no container

  // The update time in milliseconds rounded half away from zero; none when that does not fit 64 bits
  // (such a row shows no size). A negative still count counts as 0.
  static std::optional<ShootingContainerSizeToken> make(Date updatedAt, std::int64_t photos,
                                                        std::int64_t livePhotos, std::int64_t videos,
                                                        std::int64_t groups, std::string containerPath);

  bool operator==(const ShootingContainerSizeToken&) const = default;
};

// Sizes of shooting containers, in memory for the process and in one JSON file per shooting under the
// cache folder, each valid for one token (a size measured while a copy run's marker is in the
// container's Originals stays in memory only). One lookup per shooting at a time, all lookups one after
// another on one serial queue; requests arriving meanwhile wait for it, and a token whose measurement
// failed answers none at once until the token changes. Answers that needed a lookup arrive on the main
// queue. Any thread.
class ShootingContainerSizeCache : public std::enable_shared_from_this<ShootingContainerSizeCache> {
 public:
  using Container = std::function<std::optional<std::filesystem::path>()>;
  using Completion = std::function<void(std::optional<std::int64_t>)>;
  using Measure = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

  struct Entry {
    ShootingContainerSizeToken token;
    std::int64_t bytes = 0;
    bool operator==(const Entry&) const = default;
  };

  // Without a disk root, defaultDiskRoot(); without a queue, a new serial one; without a measure,
  // ShootingContainerSizeMeasure::bytes.
  static std::shared_ptr<ShootingContainerSizeCache> make(std::optional<std::filesystem::path> diskRoot = {},
                                                          std::optional<DispatchQueue> queue = {},
                                                          Measure measure = {});
  // The process-wide cache, made on first use with the defaults; never destroyed.
  static ShootingContainerSizeCache& shared();
  // $XDG_CACHE_HOME/Kelmora/ShootingContainerSizes; not created here.
  static std::filesystem::path defaultDiskRoot();

  // The remembered size for exactly this token; never reads the disk or starts a lookup.
  std::optional<std::int64_t> cachedBytes(const UUID& sessionID,
                                          const ShootingContainerSizeToken& token) const;
  // The remembered size when every field but the container path matches (what a row may show while
  // the store cannot say where the container is). Memory only.
  std::optional<std::int64_t> cachedBytesAnyContainer(const UUID& sessionID,
                                                      const ShootingContainerSizeToken& token) const;

  // Calls `completion` once with the size for `token`, or none when the container cannot be measured:
  // at once (on the calling thread) from memory or a known failure, else on the main queue after the
  // lookup (disk file, then `container`, asked on the cache's queue, then a measurement).
  void resolve(const UUID& sessionID, const ShootingContainerSizeToken& token, Container container,
               Completion completion);

  // The disk file of a shooting: <diskRoot>/<UPPER-UUID>.json.
  std::filesystem::path diskFile(const UUID& sessionID) const;

 private:
  struct Waiter {
    ShootingContainerSizeToken token;
    Container container;
    Completion completion;
  };

  ShootingContainerSizeCache(std::filesystem::path diskRoot, DispatchQueue queue, Measure measure);

  void lookup(const UUID& sessionID, const ShootingContainerSizeToken& token, const Container& container,
              Completion completion);
  std::optional<std::int64_t> readDisk(const UUID& sessionID, const ShootingContainerSizeToken& token) const;
  void writeDisk(const UUID& sessionID, const ShootingContainerSizeToken& token, std::int64_t bytes) const;
  void finish(const UUID& sessionID, const ShootingContainerSizeToken& token,
              std::optional<std::int64_t> bytes, Completion completion);
  static void deliver(std::vector<Completion> completions, std::optional<std::int64_t> bytes);

  mutable std::mutex lock_;
  std::map<UUID, Entry> memory_;
  std::map<UUID, ShootingContainerSizeToken> unavailable_;
  std::set<UUID> inFlight_;
  std::map<UUID, std::vector<Waiter>> waiters_;
  DispatchQueue queue_;
  std::filesystem::path diskRoot_;
  Measure measureBytes_;
};

}  // namespace kelmora
