#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Develop/ShootingNativeRawDebugStatus.hpp"
#include "Shared/Develop/ShootingRawDevelopPriority.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

class ShootingViewerCompare;
class ShootingViewerInspection;
class ShootingViewerLoad;
class ShootingWorkspaceViewer;

// The large preview on screen and what goes with it: its token and finality, the viewer's RAW work and
// ticket, the develop base, and the published tier, notice, file, pending count and native-loading
// flag. Only ShootingViewerLoad writes it; another part that changes one of these asks the load. The
// viewer binds the published values for the workspace, which writes some of them itself.
//
// Main thread, except the token (behind its lock) and the RAW ticket, which a background job reads.
class ShootingViewerShownPreview {
 public:
  const Published<std::optional<ShootingDisplayImage>>& largePreview() const { return largePreview_; }
  const Published<ShootingPreviewTier>& viewerPreviewTier() const { return viewerPreviewTier_; }
  const Published<bool>& loadingOriginalResolution() const { return loadingOriginalResolution_; }
  const Published<std::optional<std::filesystem::path>>& inspectedURL() const { return inspectedURL_; }
  const Published<std::optional<std::string>>& rawPreviewNotice() const { return rawPreviewNotice_; }
  const Published<int>& usbPreviewPending() const { return usbPreviewPending_; }

  // Any thread: background loads read the token for an early exit.
  std::string largePreviewTokenLocked() const;
  const std::string& largePreviewToken() const { return largePreviewToken_; }
  bool largePreviewIsFinal() const { return largePreviewIsFinal_; }
  const ShootingViewerWork& viewerWork() const { return viewerWork_; }
  // Any thread.
  std::int64_t viewerRawTicket() const { return viewerRawTicketBox_.value(); }
  // The photo and base bitmap of interactive develop previews.
  const std::optional<std::pair<std::string, ImageBitmapRef>>& developPreviewBase() const {
    return developPreviewBase_;
  }
  const std::optional<std::string>& viewerNativeInFlightKey() const { return viewerNativeInFlightKey_; }

 private:
  friend class ShootingViewerLoad;
  friend class ShootingWorkspaceViewer;  // binds the published values for the workspace

  // Also sets the process-wide interactive fit demand.
  void setViewerPreviewTier(ShootingPreviewTier tier);
  // The replaced bitmap is released on a later turn unless it is the new one.
  void publishLargePreview(std::optional<ShootingDisplayImage> image);
  void setLargePreviewToken(const std::string& token);

  Published<std::optional<ShootingDisplayImage>> largePreview_;
  Published<ShootingPreviewTier> viewerPreviewTier_{ShootingPreviewTier::thumbnailOnly};
  Published<bool> loadingOriginalResolution_{false};
  Published<std::optional<std::filesystem::path>> inspectedURL_;
  Published<std::optional<std::string>> rawPreviewNotice_;
  Published<int> usbPreviewPending_{0};

  mutable std::mutex largePreviewTokenLock_;
  std::string largePreviewToken_;  // written under largePreviewTokenLock_
  bool largePreviewIsFinal_ = false;
  ShootingViewerWork viewerWork_;
  std::set<std::int64_t> viewerLoadRecoveryTickets_;
  ShootingViewerRawTicket viewerRawTicketBox_;
  std::optional<std::pair<std::string, ImageBitmapRef>> developPreviewBase_;
  std::optional<std::string> viewerNativeInFlightKey_;
};

// The native detail on screen: the inspection bitmap with its identity and edit token, the render in
// flight, the zoom demand, and the native RAW develop's published status and metrics. Only
// ShootingViewerInspection writes it; the viewer binds the published values for the workspace. Main
// thread.
class ShootingViewerInspectionState {
 public:
  const Published<std::optional<ShootingDisplayImage>>& inspectionPreview() const {
    return inspectionPreview_;
  }
  const Published<ShootingNativeRawDebugSnapshot>& nativeRawStatus() const { return nativeRawStatus_; }
  const Published<std::optional<ShootingRawDevelopWorkMetrics>>& nativeRawMetrics() const {
    return nativeRawMetrics_;
  }
  const std::optional<std::string>& inspectionIdentity() const { return inspectionIdentity_; }
  const std::optional<std::string>& inspectionEditToken() const { return inspectionEditToken_; }
  const std::optional<std::string>& inspectionInFlightKey() const { return inspectionInFlightKey_; }
  bool nativeZoomDemandActive() const { return nativeZoomDemandActive_; }

 private:
  friend class ShootingViewerInspection;
  friend class ShootingWorkspaceViewer;  // binds the published values for the workspace

  Published<std::optional<ShootingDisplayImage>> inspectionPreview_;
  Published<ShootingNativeRawDebugSnapshot> nativeRawStatus_;
  Published<std::optional<ShootingRawDevelopWorkMetrics>> nativeRawMetrics_;
  std::optional<std::string> inspectionIdentity_;
  std::optional<std::string> inspectionEditToken_;
  std::optional<std::string> inspectionInFlightKey_;
  bool nativeZoomDemandActive_ = false;
};

// The photos the compare panes show, which the prefetch's trims keep. Only ShootingViewerCompare
// writes it. Main thread.
class ShootingViewerCompareRetention {
 public:
  const std::set<std::string>& photoIDs() const { return photoIDs_; }

 private:
  friend class ShootingViewerCompare;
  std::set<std::string> photoIDs_;
};

// What the viewer shows, each part of it written by its owner and read by the others: `shown` (the
// load's), `inspection` (the inspection's) and `compareRetention` (the compare's); the remembered
// previews are the prefetch's own. What is shared besides — the viewer's lifetime, the selection
// generation and the playback occupancy — only the viewer writes. The viewer owns one and hands it to
// each part.
//
// `owner` is the viewer: a part's asynchronous work holds it weakly (`lifetimeOf`) and does nothing
// once it is gone.
class ShootingViewerScreen {
 public:
  ShootingViewerShownPreview shown;
  ShootingViewerInspectionState inspection;
  ShootingViewerCompareRetention compareRetention;

  // Any thread.
  std::int64_t selectionGeneration() const { return viewerSelectionGeneration_.load(); }
  // Any thread.
  bool playbackOccupies(const std::string& photoID) const;
  // Whether playback occupies a video and which photo plays, read together. Any thread.
  std::pair<bool, std::optional<std::string>> playbackOccupancy() const;

  // A weak pointer to `part` that locks while the viewer lives and keeps it alive while locked.
  template <class Part>
  std::weak_ptr<Part> lifetimeOf(Part* part) const {
    return std::shared_ptr<Part>(std::const_pointer_cast<void>(owner_.lock()), part);
  }

 private:
  friend class ShootingWorkspaceViewer;

  std::weak_ptr<const void> owner_;
  std::atomic<std::int64_t> viewerSelectionGeneration_{0};
  mutable std::mutex playbackLock_;
  bool playbackOccupiesVideo_ = false;          // playbackLock_
  std::optional<std::string> playbackPhotoID_;  // playbackLock_
};

}  // namespace kelmora
