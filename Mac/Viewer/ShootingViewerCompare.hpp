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
#include <utility>

#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

class ShootingViewerLoad;
class ShootingViewerModelHost;
class ShootingViewerPhotoFacts;
class ShootingViewerPrefetch;
class ShootingViewerPreviewReader;
class ShootingViewerScreen;

// The compare panes' bitmaps: a pane's remembered large preview when its edit token still matches, a
// placeholder at once, then a still (or a RAW's embedded preview) through the preview queue or a RAW
// developed at the fit size on a render thread of its own. Each answers only while its ticket is the
// pane's latest; the retained photos are kept by the prefetch's trims.
//
// Main thread; the render thread reads a pane's latest ticket through an atomic copy. Held by the viewer
// with the screen, facts, reader, prefetch, load and model it is handed, which outlive it.
class ShootingViewerCompare {
 public:
  using CompareCompletion = std::function<void(std::int64_t ticket, const std::string& photoID,
                                               const std::optional<ShootingDisplayImage>& image,
                                               const std::string& revision, ShootingCompareDisplayTier tier)>;

  ShootingViewerCompare(ShootingViewerScreen& screen, ShootingViewerPhotoFacts& facts,
                        ShootingViewerPreviewReader& reader, ShootingViewerPrefetch& prefetch,
                        ShootingViewerLoad& load, ShootingViewerModelHost& model, DispatchQueue previewQueue);
  ShootingViewerCompare(const ShootingViewerCompare&) = delete;
  ShootingViewerCompare& operator=(const ShootingViewerCompare&) = delete;

  void setCompareRetainPhotoIDs(const std::set<std::string>& ids);
  const std::set<std::string>& compareRetainPhotoIDs() const;
  std::optional<std::pair<ShootingDisplayImage, std::string>> compareCachedDisplay(
      const std::string& photoID);
  std::optional<ShootingDisplayImage> comparePlaceholderDisplay(const std::string& photoID);
  void requestCompareDisplay(const std::string& photoID, const std::string& path, std::int64_t ticket,
                             CompareCompletion completion);

 private:
  void requestCompareStill(const std::string& photoID, const std::filesystem::path& url, std::int64_t ticket,
                           std::int64_t workspace, CompareCompletion completion);
  void requestCompareRaw(const std::string& photoID, const std::filesystem::path& url,
                         const ShootingRawRenderRequest& request, std::int64_t ticket, std::int64_t workspace,
                         CompareCompletion completion);
  bool compareTicketCurrent(const std::string& photoID, std::int64_t ticket, std::int64_t workspace) const;

  ShootingViewerScreen& screen_;
  ShootingViewerPhotoFacts& facts_;
  ShootingViewerPreviewReader& reader_;
  ShootingViewerPrefetch& prefetch_;
  ShootingViewerLoad& load_;
  ShootingViewerModelHost& model_;
  const DispatchQueue previewQueue_;

  std::map<std::string, std::int64_t> compareDisplayTickets_;
  // Each pane's latest ticket as its RAW render thread reads it for its cancel test (main queue writes).
  std::map<std::string, std::shared_ptr<std::atomic<std::int64_t>>> compareRawTickets_;
};

}  // namespace kelmora
