#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

class ShootingViewerEditsHost;
class ShootingViewerModelHost;
class ShootingViewerPhotoFacts;
class ShootingViewerPrefetch;
class ShootingViewerPreviewReader;
class ShootingViewerThumbnailsHost;
class ShootingViewerScreen;

// The viewer's large preview of the selected photo: its request, the still's load on the preview queue,
// a RAW photo's fit develop on a render thread of its own (with the selection JPEG shown meanwhile),
// and what is remembered and published when one arrives. A RAW file the decoder cannot read keeps its
// embedded preview and says so in the screen's `rawPreviewNotice`.
//
// Main thread, except the loads and the fit develop, which return to the main queue, where a result
// whose workspace, selection generation, large-preview token or ticket moved on is dropped; the fit
// develop's job counts are behind their own lock. Held by the viewer with the screen, facts, reader,
// prefetch and providers it is handed, which outlive it.
//
// Owns the screen's `shown`: the large preview, its token and finality, the viewer's RAW work and the
// published tier, notice, file and loading flag. The other parts and the viewer change those through
// the members below.
class ShootingViewerLoad {
 public:
  ShootingViewerLoad(ShootingViewerScreen& screen, ShootingViewerPhotoFacts& facts,
                     ShootingViewerPreviewReader& reader, ShootingViewerPrefetch& prefetch,
                     ShootingViewerModelHost& model, ShootingViewerEditsHost& edits,
                     ShootingViewerThumbnailsHost& thumbnails, DispatchQueue previewQueue,
                     DispatchQueue viewerPreviewQueue);
  ShootingViewerLoad(const ShootingViewerLoad&) = delete;
  ShootingViewerLoad& operator=(const ShootingViewerLoad&) = delete;

  // ---- Request and publication ----
  void queueLargePreview(const std::string& id, const std::filesystem::path& url, bool bypassCache,
                         bool forceReload);
  void applyLargePreview(const std::string& id, const std::filesystem::path& url);
  // The filmstrip's bitmap, its ready thumbnail, or a selection JPEG still valid for the photo's edits.
  std::optional<ShootingDisplayImage> immediateViewerBitmap(const std::string& id,
                                                            const std::filesystem::path& url);
  void armInteractiveFitDevelopBase(const std::string& photoID, const std::filesystem::path& url,
                                    const ImageBitmapRef& fitImage);
  ImageBitmapRef viewerFullFrameCGImage(const std::string& photoID, const std::string& editToken) const;
  ImageBitmapRef previewCGImage() const;

  // ---- The RAW fit develop ----
  void scheduleViewerRawUpgrade(const std::string& photoID, const std::filesystem::path& url,
                                std::int64_t generation, const std::string& source,
                                ShootingViewerIntent intent);
  // Publishes a fitted RAW develop of the photo. `final`: it was a full-quality develop of the photo's
  // current recipe; the shown picture then counts as final while `ticket` is still the current load's.
  void publishWorkingFitPreview(const std::string& photoID, const std::filesystem::path& url,
                                const ImageBitmapRef& image, std::int64_t metaWidth, std::int64_t metaHeight,
                                std::int64_t bytes, int orientation, std::int64_t ticket, bool final);
  ImageBitmapRef cachedDevelopedFullFrame(const std::string& photoID, const std::filesystem::path& url);
  // The decoder cannot read the file: it keeps its embedded preview, with a one-line notice.
  void showEmbeddedPreviewOnly(const std::string& photoID, const std::filesystem::path& url);
  void noteViewerLoadAbandoned(const std::string& photoID, std::int64_t ticket, const std::string& reason);
  // Any thread; answers (queued, running). The fit develop counts its jobs: +1 queued when submitted,
  // then −1 queued and +1 running when it develops (or −1 queued when dropped), −1 running when done.
  std::pair<int, int> noteViewerRaw(int queuedDelta, int runningDelta);
  // Any thread (continues on the main queue).
  void clearStickyIdleBusyFlagsIfNeeded();

  // ---- What the others change of the shown preview ----
  // The picture as it stands (the one it replaces is the caller's to release).
  void setLargePreview(std::optional<ShootingDisplayImage> image);
  void setLargePreviewIsFinal(bool isFinal);
  // Also sets the process-wide interactive fit demand.
  void setViewerPreviewTier(ShootingPreviewTier tier);
  void setLoadingOriginalResolution(bool loading);
  void setInspectedURL(std::optional<std::filesystem::path> url);
  void setRawPreviewNotice(std::optional<std::string> notice);
  void forgetViewerNativeInFlightKey();
  // The large preview names no photo any more.
  void forgetLargePreviewToken();
  void forgetDevelopPreviewBase();
  // The viewer's RAW work is idle and its recovery tickets forgotten.
  void endViewerWork();
  // Fit develops under way stop through their cancel tests (a new ticket).
  void invalidateRawTicket();
  // Runs `done` on the fit develops' thread once the develops submitted before it have run or been
  // dropped; what they publish is then queued on the main queue.
  static void afterFitDevelops(std::function<void()> done);

  // ---- Selection JPEGs ----
  void rememberViewerJPEG(const std::string& id, const std::string& key, const ShootingDisplayImage& image);
  // The photo's viewerJPEGRAM and viewerJPEGOrder entries.
  void forgetViewerJPEG(const std::string& photoID);
  void forgetViewerJPEGs();
  const std::map<std::string, ViewerJPEGEntry>& viewerJPEGRAM() const { return viewerJPEGRAM_; }
  const std::vector<std::string>& viewerJPEGOrder() const { return viewerJPEGOrder_; }

 private:
  void beginNativeViewerWork(const std::string& photoID, std::int64_t ticket);
  void failNativeViewer(const std::string& photoID, const std::filesystem::path& url, std::int64_t ticket);
  void deliverLargePreview(const std::string& id, const std::filesystem::path& url, std::int64_t generation,
                           std::int64_t workspace, std::optional<LoadedLargePreview> loaded);
  void loadSelectionJPEG(const std::string& photoID, const std::filesystem::path& url,
                         const std::optional<std::string>& developedKey, std::int64_t generation,
                         std::int64_t ticket);

  ShootingViewerScreen& screen_;
  ShootingViewerPhotoFacts& facts_;
  ShootingViewerPreviewReader& reader_;
  ShootingViewerPrefetch& prefetch_;
  ShootingViewerModelHost& model_;
  ShootingViewerEditsHost& edits_;
  ShootingViewerThumbnailsHost& thumbnails_;
  const DispatchQueue previewQueue_;
  const DispatchQueue viewerPreviewQueue_;

  std::map<std::string, ViewerJPEGEntry> viewerJPEGRAM_;
  std::vector<std::string> viewerJPEGOrder_;
  mutable std::mutex viewerRawActivity_;
  int viewerRawQueued_ = 0;   // viewerRawActivity_
  int viewerRawRunning_ = 0;  // viewerRawActivity_
};

}  // namespace kelmora
