#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Viewer/ShootingFileStamp.hpp"

namespace kelmora {

// The viewer's state, as the workspace publishes it. Raw values are the case names.
enum class ShootingPreviewTier {
  thumbnailOnly,
  loadingLargePreview,
  developingNativeRaw,
  largePreviewReady,
  loadingInspection,
  failed,
};
std::string_view rawValue(ShootingPreviewTier tier);
std::optional<ShootingPreviewTier> shootingPreviewTier(std::string_view raw);

// Where the viewer's preview comes from, and where a filmstrip thumbnail does.
enum class ShootingViewerPreviewSource { native, memory, developedDisk, portableDisk, none };
enum class ShootingThumbSource { memory, disk, render };

// The state of the viewer's native work: a case with its ticket, or idle.
struct ShootingViewerWork {
  enum class Case { developing, ready, failed, missingOriginal, cancelled, superseded, idle };
  Case state = Case::idle;
  std::int64_t ticket = 0;  // 0 for idle

  static ShootingViewerWork idle() { return {}; }
  static ShootingViewerWork make(Case state, std::int64_t ticket) {
    return state == Case::idle ? ShootingViewerWork{} : ShootingViewerWork{state, ticket};
  }
  friend bool operator==(const ShootingViewerWork&, const ShootingViewerWork&) = default;
};

// Sizes, concurrency and the file identity of viewer bitmaps, and which photos are loaded first. Pure
// except where noted; any thread.
namespace ShootingPreviewPolicy {

inline constexpr std::int64_t filmstripMaxPixel = 360;
inline constexpr std::int64_t rawThumbnailMaxPixel = 512;
inline constexpr std::int64_t largePreviewMaxPixel = 2400;
inline constexpr std::int64_t inspectionMaxPixel = 8000;
inline constexpr int thumbnailConcurrency = 2;
inline constexpr int previewConcurrency = 1;
inline constexpr int prefetchRadius = 2;
inline constexpr int openThumbnailWindow = 8;

ShootingPreviewTier viewerTier(bool largeReady, bool loadingInspection, bool failed, bool hasThumbnail);
bool shouldLoadInspection(bool browsingAtFit, bool zoomRequiresFullResolution,
                          bool editRequiresFullResolution);
bool requestsEveryPhoto(std::int64_t photoCount, std::int64_t requested);
// Lower-case hex FNV-1a (32 bit) of the ID's UTF-8 bytes, no leading zeros: "" -> "811c9dc5".
std::string photoKey(std::string_view photoID);
// "<photoKey>_<size>_<mtime in ms>_<inode>".
std::string cacheIdentity(std::string_view photoID, const ShootingFileStamp& stamp);
bool cacheMatches(std::string_view storedIdentity, std::string_view photoID, const ShootingFileStamp& stamp);
std::vector<std::string> previewNeighbors(const std::vector<std::string>& orderedIDs,
                                          std::string_view selectedID, int radius);
std::vector<std::string> thumbnailIDs(const std::vector<std::string>& orderedIDs,
                                      const std::optional<std::string>& selectedID,
                                      const std::set<std::string>& visibleIDs, int neighborRadius);
std::vector<std::string> initialOpenThumbnailIDs(const std::vector<std::string>& orderedIDs,
                                                 const std::optional<std::string>& selectedID, int window);
std::vector<std::string> comparisonLargeIDs(const std::optional<std::string>& favoriteID,
                                            const std::optional<std::string>& challengerID,
                                            const std::optional<std::string>& nextID);

}  // namespace ShootingPreviewPolicy

// The selected photo and its large-preview neighbours, in the order they are loaded.
struct ShootingPreviewScheduler {
  static constexpr std::size_t maxPrefetch = 4;
  struct Next {
    std::string id;
    bool isPrefetch = false;
    friend bool operator==(const Next&, const Next&) = default;
  };

  std::optional<std::string> selectedID;
  std::vector<std::string> prefetch;

  void focus(const std::vector<std::string>& orderedIDs, const std::optional<std::string>& selected);
  std::set<std::string> focusIDs() const;
  // The selection first, then the neighbours, skipping what is satisfied or in flight.
  std::optional<Next> next(const std::set<std::string>& satisfied,
                           const std::set<std::string>& inflight) const;

  friend bool operator==(const ShootingPreviewScheduler&, const ShootingPreviewScheduler&) = default;
};

namespace ShootingPreviewPrefetchProgress {
std::set<std::string> trimAttempted(const std::set<std::string>& attempted,
                                    const std::set<std::string>& keep);
void recordAttemptIfNeeded(const std::string& id, bool storedFinalInCache, std::set<std::string>& attempted);
std::set<std::string> satisfied(const std::set<std::string>& cacheKeys,
                                const std::set<std::string>& attempted);
}  // namespace ShootingPreviewPrefetchProgress

namespace ShootingViewerPreviewPlan {
ShootingViewerPreviewSource source(bool nativeReady, bool memoryReady, bool developedDiskValid,
                                   bool portableAvailable);
bool acceptsPreview(std::string_view photoID, std::string_view currentPhotoID, std::int64_t generation,
                    std::int64_t currentGeneration, std::int64_t ticket, std::int64_t currentTicket,
                    bool nativeAlreadyShown);
struct RenderPlan {
  std::optional<std::int64_t> render;
  std::vector<std::int64_t> skipped;
  friend bool operator==(const RenderPlan&, const RenderPlan&) = default;
};
RenderPlan renderPlan(const std::vector<std::int64_t>& waiting, std::int64_t current);
}  // namespace ShootingViewerPreviewPlan

// The current viewer RAW ticket; a result whose ticket is no longer current is dropped. Any thread.
class ShootingViewerRawTicket {
 public:
  explicit ShootingViewerRawTicket(std::int64_t initial = 0) : value_(initial) {}
  std::int64_t increment();
  void set(std::int64_t value);
  std::int64_t value() const;

 private:
  mutable std::mutex lock_;
  std::int64_t value_;
};

}  // namespace kelmora
