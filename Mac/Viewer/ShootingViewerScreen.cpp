/*
 * Changes the tier, bitmap and token of the shown preview and answers which photo playback
 * occupies. The token and the playback pair each have a lock, because background loads read them.
 */
#include "Mac/Viewer/ShootingViewerScreen.hpp"

#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"

namespace kelmora {

void ShootingViewerShownPreview::setViewerPreviewTier(ShootingPreviewTier tier) {
  viewerPreviewTier_.set(tier);
  // These three tiers turn the demand on; another one, such as `largePreviewReady`, turns it off.
  const bool wantsFit = tier == ShootingPreviewTier::thumbnailOnly ||
                        tier == ShootingPreviewTier::loadingLargePreview ||
                        tier == ShootingPreviewTier::loadingInspection;
  ShootingViewerInteractiveDemand::shared().setFitActive(wantsFit);
}

void ShootingViewerShownPreview::publishLargePreview(std::optional<ShootingDisplayImage> image) {
  std::optional<ShootingDisplayImage> old = *largePreview_;
  // When both images wrap one bitmap, it is still on screen after the swap and must not be
  // released.
  const bool same = old && image && old->bitmap == image->bitmap;
  largePreview_.set(std::move(image));
  if (old && !same) ShootingDisplayGeometry::releaseLater(std::vector<ShootingDisplayImage>{*old});
}

std::string ShootingViewerShownPreview::largePreviewTokenLocked() const {
  const std::lock_guard lock(largePreviewTokenLock_);
  return largePreviewToken_;
}

void ShootingViewerShownPreview::setLargePreviewToken(const std::string& token) {
  const std::lock_guard lock(largePreviewTokenLock_);
  largePreviewToken_ = token;
}

bool ShootingViewerScreen::playbackOccupies(const std::string& photoID) const {
  const std::lock_guard lock(playbackLock_);
  return playbackOccupiesVideo_ && playbackPhotoID_ == photoID;
}

std::pair<bool, std::optional<std::string>> ShootingViewerScreen::playbackOccupancy() const {
  const std::lock_guard lock(playbackLock_);
  return {playbackOccupiesVideo_, playbackPhotoID_};
}

}  // namespace kelmora
