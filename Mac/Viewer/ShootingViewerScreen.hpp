#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Develop/ShootingNativeRawDebugStatus.hpp"
#include "Shared/Develop/ShootingRawDevelopPriority.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

// What the viewer shows and remembers, shared by the viewer and its parts (load, prefetch, inspection,
// compare): the published values, the large preview's token and finality, the remembered large previews
// with their leases, the viewer's RAW work and tickets, the inspection bitmap's identity and the
// playback occupancy. The viewer owns one and hands it to each part; a part reaches the viewer's state
// only through it.
//
// Main thread, except what a background job reads: the selection generation (atomic), the large preview
// token (behind its lock), the RAW ticket and the playback occupancy (behind its lock). `owner` is the
// viewer: a part's asynchronous work holds it weakly (`lifetimeOf`) and does nothing once it is gone.
struct ShootingViewerScreen {
  Published<std::optional<ShootingDisplayImage>> largePreview;
  Published<std::optional<ShootingDisplayImage>> inspectionPreview;
  Published<ShootingPreviewTier> viewerPreviewTier{ShootingPreviewTier::thumbnailOnly};
  Published<bool> loadingOriginalResolution{false};
  Published<std::optional<std::filesystem::path>> inspectedURL;
  Published<std::optional<std::string>> rawPreviewNotice;
  Published<int> usbPreviewPending{0};
  Published<ShootingNativeRawDebugSnapshot> nativeRawStatus;
  Published<std::optional<ShootingRawDevelopWorkMetrics>> nativeRawMetrics;

  std::weak_ptr<const void> owner;

  std::atomic<std::int64_t> viewerSelectionGeneration{0};
  mutable std::mutex largePreviewTokenLock;  // background loads read the token for an early exit
  std::string largePreviewToken;             // written under largePreviewTokenLock
  bool largePreviewIsFinal = false;
  std::map<std::string, PreviewCacheEntry> previewCache;
  std::map<std::string, std::shared_ptr<ShootingImageResourceLeaseToken>> previewCacheLeases;
  ShootingViewerWork viewerWork;
  std::set<std::int64_t> viewerLoadRecoveryTickets;
  ShootingViewerRawTicket viewerRawTicketBox;
  std::optional<std::pair<std::string, ImageBitmapRef>> developPreviewBase;
  std::set<std::string> compareRetainPhotoIDs;

  std::optional<std::string> inspectionIdentity;
  std::optional<std::string> inspectionEditToken;
  std::optional<std::string> inspectionInFlightKey;
  std::optional<std::string> viewerNativeInFlightKey;
  bool nativeZoomDemandActive = false;

  mutable std::mutex playbackLock;
  bool playbackOccupiesVideo = false;          // playbackLock
  std::optional<std::string> playbackPhotoID;  // playbackLock

  // Also sets the process-wide interactive fit demand.
  void setViewerPreviewTier(ShootingPreviewTier tier);
  // The replaced bitmap is released on a later turn unless it is the new one.
  void publishLargePreview(std::optional<ShootingDisplayImage> image);
  std::string largePreviewTokenLocked() const;
  void setLargePreviewToken(const std::string& token);
  // Any thread.
  bool playbackOccupies(const std::string& photoID) const;
  // Ends the photo's previewCache lease, if any.
  void endLease(const std::string& id);
  // Removes the photo's previewCache entry and lease; its bitmap joins `release`.
  void dropPreviewCacheEntry(const std::string& id, std::vector<ShootingDisplayImage>& release);
  // The inspection bitmap goes, with its ledger record (`reason`).
  void clearInspectionPreview(const std::string& reason);

  // A weak pointer to `part` that locks while the viewer lives and keeps it alive while locked.
  template <class Part>
  std::weak_ptr<Part> lifetimeOf(Part* part) const {
    return std::shared_ptr<Part>(std::const_pointer_cast<void>(owner.lock()), part);
  }
};

}  // namespace kelmora
