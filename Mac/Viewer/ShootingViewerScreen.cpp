#include "Mac/Viewer/ShootingViewerScreen.hpp"

#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"

namespace kelmora {

void ShootingViewerScreen::setViewerPreviewTier(ShootingPreviewTier tier) {
  viewerPreviewTier.set(tier);
  const bool wantsFit = tier == ShootingPreviewTier::thumbnailOnly ||
                        tier == ShootingPreviewTier::loadingLargePreview ||
                        tier == ShootingPreviewTier::loadingInspection;
  ShootingViewerInteractiveDemand::shared().setFitActive(wantsFit);
}

void ShootingViewerScreen::publishLargePreview(std::optional<ShootingDisplayImage> image) {
  std::optional<ShootingDisplayImage> old = *largePreview;
  const bool same = old && image && old->bitmap == image->bitmap;
  largePreview.set(std::move(image));
  if (old && !same) ShootingDisplayGeometry::releaseLater(std::vector<ShootingDisplayImage>{*old});
}

std::string ShootingViewerScreen::largePreviewTokenLocked() const {
  const std::lock_guard lock(largePreviewTokenLock);
  return largePreviewToken;
}

void ShootingViewerScreen::setLargePreviewToken(const std::string& token) {
  const std::lock_guard lock(largePreviewTokenLock);
  largePreviewToken = token;
}

bool ShootingViewerScreen::playbackOccupies(const std::string& photoID) const {
  const std::lock_guard lock(playbackLock);
  return playbackOccupiesVideo && playbackPhotoID == photoID;
}

void ShootingViewerScreen::endLease(const std::string& id) {
  const auto lease = previewCacheLeases.find(id);
  if (lease == previewCacheLeases.end()) return;
  if (lease->second) lease->second->end();
  previewCacheLeases.erase(lease);
}

void ShootingViewerScreen::dropPreviewCacheEntry(const std::string& id,
                                                 std::vector<ShootingDisplayImage>& release) {
  const auto entry = previewCache.find(id);
  if (entry == previewCache.end()) return;
  release.push_back(entry->second.large);
  endLease(id);
  previewCache.erase(entry);
}

void ShootingViewerScreen::clearInspectionPreview(const std::string& reason) {
  if (inspectionIdentity)
    ShootingImageResourceLedger::shared().release("native:" + *inspectionIdentity, reason, true);
  inspectionPreview.set(std::nullopt);
  inspectionIdentity.reset();
  inspectionEditToken.reset();
}

}  // namespace kelmora
