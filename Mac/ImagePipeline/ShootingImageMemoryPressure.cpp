#include "Mac/ImagePipeline/ShootingImageMemoryPressure.hpp"

#include <map>
#include <mutex>

#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"

namespace kelmora::ShootingImageMemoryPressure {

namespace {

struct Holders {
  std::mutex lock;
  std::map<ShootingImageResourceKind, CandidateEvictor> evictors;
  std::function<void()> rawEmptier;
};

Holders& holders() {
  static auto* h = new Holders();
  return *h;
}

constexpr std::string_view zoomPrefix = "zoomCache:";

}  // namespace

void setCandidateEvictor(ShootingImageResourceKind kind, CandidateEvictor evictor) {
  std::lock_guard lock(holders().lock);
  if (evictor.evict) {
    holders().evictors[kind] = std::move(evictor);
  } else {
    holders().evictors.erase(kind);
  }
}

void setRawDevelopCacheEmptier(std::function<void()> emptier) {
  std::lock_guard lock(holders().lock);
  holders().rawEmptier = std::move(emptier);
}

std::string levelName(const MemoryPressureEvent& event) {
  if (event.critical) return "critical";
  if (event.warning) return "warning";
  return "normal";
}

int applySoftResourceBudgetIfNeeded(const std::optional<std::string>& protectPhotoID,
                                    const std::set<std::string>& compareRetainPhotoIDs) {
  auto& ledger = ShootingImageResourceLedger::shared();
  std::set<std::string> protect = compareRetainPhotoIDs;
  protect.merge(ShootingImageResourceManager::shared().budgetProtectedPhotoIDs(protectPhotoID));
  const auto candidates =
      ledger.recommendEvictions(ShootingImageResourceBudgetPolicy::softControlledTotalBytes, protect);
  if (candidates.empty()) return 0;
  int marked = 0;
  for (std::size_t i = 0; i < candidates.size() && i < static_cast<std::size_t>(softBudgetMaxEvictions);
       ++i) {
    const auto& c = candidates[i];
    if (c.kind == ShootingImageResourceKind::zoomDetailCache) {
      ShootingZoomDetailCache::removeObject(c.id.substr(zoomPrefix.size()));
      ledger.markEvicted(c.id, "softEvict");
      ++marked;
      continue;
    }
    CandidateEvictor holder;
    {
      std::lock_guard lock(holders().lock);
      if (const auto it = holders().evictors.find(c.kind); it != holders().evictors.end())
        holder = it->second;
    }
    if (holder.evict && holder.evict(c)) {
      ledger.markEvicted(c.id, holder.reason);
      ++marked;
    }
  }
  ledger.logSnapshot("softBudgetEvict", true, "");
  return marked;
}

void handle(const MemoryPressureEvent& event, const std::set<std::string>& protectedPhotoIDs,
            const std::optional<std::string>& selectedPhotoID) {
  auto& ledger = ShootingImageResourceLedger::shared();
  if (event.warning || event.critical) ledger.logPressure(levelName(event), protectedPhotoIDs);
  if (event.warning) {
    ShootingZoomDetailCache::removeAll();
    // The compared photos are the protected ones other than the selection.
    std::set<std::string> compared = protectedPhotoIDs;
    if (selectedPhotoID) compared.erase(*selectedPhotoID);
    applySoftResourceBudgetIfNeeded(selectedPhotoID, compared);
    ShootingFitDisplayCache::evictOldestEntries(warningFitEvictions, protectedPhotoIDs);
    ledger.logSnapshot("pressureWarning", true, "");
  }
  if (event.critical) {
    std::function<void()> emptier;
    {
      std::lock_guard lock(holders().lock);
      emptier = holders().rawEmptier;
    }
    if (emptier) emptier();
    ShootingZoomDetailCache::removeAll();
    ShootingFitDisplayCache::removeAll();
    ledger.logSnapshot("pressureCritical", true, "");
  }
}

}  // namespace kelmora::ShootingImageMemoryPressure
