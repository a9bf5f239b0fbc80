#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/Dispatch/MemoryPressureSource.hpp"
#include "Shared/Develop/ShootingRawDevelopPriority.hpp"
#include "Shared/Viewer/ShootingFitPrefetchWindow.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

class ShootingViewerEditsHost;
class ShootingViewerInspection;
class ShootingViewerModelHost;
class ShootingViewerPhotoFacts;
class ShootingViewerPreviewReader;
class ShootingViewerScreen;

// The viewer's remembered large previews around the selection: what is kept (`previewCache`, with its
// leases, trimmed to the selection, its prefetch neighbours and the compare panes), the preview and fit
// prefetch that fills them and the fit display cache, the warm fits a selection may show at once, and
// what memory pressure and the soft resource budget shed.
//
// Main thread; the preview prefetch loads on the viewer's preview queue, a rendered fit prefetch on the
// global queue and a RAW one on a render thread of its own, each returning to the main queue, where a
// result whose workspace or prefetch generation moved on is dropped. A job's cancel test reads only the
// atomics. Held by the viewer with the screen, facts, reader and providers it is handed, which outlive it.
class ShootingViewerPrefetch {
 public:
  ShootingViewerPrefetch(ShootingViewerScreen& screen, ShootingViewerPhotoFacts& facts,
                         ShootingViewerPreviewReader& reader, ShootingViewerModelHost& model,
                         ShootingViewerEditsHost& edits, DispatchQueue previewQueue);
  ~ShootingViewerPrefetch();
  ShootingViewerPrefetch(const ShootingViewerPrefetch&) = delete;
  ShootingViewerPrefetch& operator=(const ShootingViewerPrefetch&) = delete;

  // ---- A new selection ----
  // The stride of the step from the selected photo to `id` among the visible ones (none when `id` is
  // not visible); only when the selection moves.
  void noteSelectionStep(const std::optional<std::string>& current, const std::string& id);
  // The preview focus moves to `id`, running fit prefetches are dropped and attempts outside its fit
  // window forgotten.
  void refocus(const std::string& id);

  // What critical memory pressure sheds of the native detail; set once by the viewer.
  void attachInspection(ShootingViewerInspection& inspection) { inspection_ = &inspection; }

  // ---- Remembered previews ----
  const std::map<std::string, PreviewCacheEntry>& previewCache() const { return previewCache_; }
  const std::map<std::string, std::shared_ptr<ShootingImageResourceLeaseToken>>& previewCacheLeases() const {
    return previewCacheLeases_;
  }
  // Removes the photo's previewCache entry and lease; its bitmap joins `release`.
  void dropPreviewCacheEntry(const std::string& id, std::vector<ShootingDisplayImage>& release);
  // Every previewCache entry and lease goes; their bitmaps join `release`.
  void forgetRememberedPreviews(std::vector<ShootingDisplayImage>& release);
  void rememberLargePreview(const std::string& id, ShootingDisplayImage image, std::int64_t width,
                            std::int64_t height, std::int64_t bytes, int orientation,
                            const std::string& identity);
  std::optional<ShootingDisplayImage> restoreWarmFitDisplay(const std::string& photoID,
                                                            const std::string& editToken) const;
  std::optional<ShootingDisplayImage> warmFitDisplay(const std::string& photoID,
                                                     const std::string& editToken) const;
  std::vector<ShootingDisplayImage> demotePreviewCacheNatives(const std::optional<std::string>& except);
  void applySoftResourceBudgetIfNeeded(const std::optional<std::string>& protectPhotoID);
  // The selection's fit window, at most the preferred count.
  std::vector<std::string> fitWindow(const std::string& selectedID) const;
  // Every prefetch attempt, running job and pressure pause is forgotten (the caches are emptied).
  void forgetAll();
  // The photo's fitPrefetchAttempted keys ("<id>|...").
  void forgetAttempts(const std::string& photoID);

  // ---- Prefetch ----
  void pumpPreviewPrefetch();
  void pumpFitPrefetch();
  struct LaneOccupancy {
    bool fit = false;
    bool background = false;
  };
  LaneOccupancy fitPrefetchLaneOccupancy() const;
  // Any thread; blocking.
  std::optional<FitPrefetchResult> developRawFitPrefetch(const FitPrefetchJob& job,
                                                         const std::function<bool()>& isCancelled);
  std::optional<FitPrefetchResult> developRenderedFitPrefetch(const std::filesystem::path& url,
                                                              const std::string& photoID,
                                                              const FitPrefetchJobInputs& inputs,
                                                              const std::function<bool()>& isCancelled);

  // ---- Memory pressure ----
  // Starts the memory-pressure watch (once); `options` choose what it reads.
  void installMemoryPressureWatch(MemoryPressureSource::Options options = {});
  // The installed watch, or null.
  MemoryPressureSource* memoryPressureSource() const { return memoryPressureSource_.get(); }
  // The watch's handler; tests and the watch deliver events through it.
  void handleMemoryPressure(const MemoryPressureEvent& event);
  void reevaluateFitPrefetchPressure(const std::string& reason);

  // ---- State, read on the main thread (the model's fields of the same names) ----
  std::int64_t fitPrefetchGeneration() const { return fitPrefetchGeneration_.load(); }
  const ShootingPreviewScheduler& previewFocus() const { return previewFocus_; }
  const std::set<std::string>& previewPrefetchAttempted() const { return previewPrefetchAttempted_; }
  bool previewPrefetchInflight() const { return previewPrefetchInflight_; }
  const std::set<std::string>& fitPrefetchInflightIDs() const { return fitPrefetchInflightIDs_; }
  const std::set<std::string>& fitPrefetchAttempted() const { return fitPrefetchAttempted_; }
  const std::optional<ShootingFitPrefetchStride>& fitPrefetchStride() const { return fitPrefetchStride_; }
  bool fitPrefetchPausedForPressure() const { return fitPrefetchPausedForPressure_.load(); }
  bool fitPrefetchPressureWasCritical() const { return fitPrefetchPressureWasCritical_; }

 private:
  std::set<std::string> protectedPhotoIDs() const;
  // Ends the photo's previewCache lease, if any.
  void endLease(const std::string& id);
  void pausePrefetchForPressure(bool critical);
  void completeFitPrefetch(const FitPrefetchJob& job, std::optional<FitPrefetchResult> result);

  ShootingViewerScreen& screen_;
  ShootingViewerPhotoFacts& facts_;
  ShootingViewerPreviewReader& reader_;
  ShootingViewerModelHost& model_;
  ShootingViewerEditsHost& edits_;
  const DispatchQueue previewQueue_;
  ShootingViewerInspection* inspection_ = nullptr;

  std::map<std::string, PreviewCacheEntry> previewCache_;
  std::map<std::string, std::shared_ptr<ShootingImageResourceLeaseToken>> previewCacheLeases_;
  ShootingPreviewScheduler previewFocus_;
  std::set<std::string> previewPrefetchAttempted_;
  bool previewPrefetchInflight_ = false;
  std::set<std::string> fitPrefetchInflightIDs_;
  std::map<std::string, ShootingRawDevelopPriority> fitPrefetchInflightPriority_;
  std::atomic<std::int64_t> fitPrefetchGeneration_{0};
  std::set<std::string> fitPrefetchAttempted_;
  std::optional<ShootingFitPrefetchStride> fitPrefetchStride_;
  std::atomic<bool> fitPrefetchPausedForPressure_{false};
  std::optional<DispatchQueue::Clock::time_point> fitPrefetchPressurePausedAt_;
  bool fitPrefetchPressureWasCritical_ = false;
  DispatchWorkItem fitPrefetchPressureResumeWork_;
  std::unique_ptr<MemoryPressureSource> memoryPressureSource_;
};

}  // namespace kelmora
