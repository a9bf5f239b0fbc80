/*
 * Tracks the step from a requested revision to a presented one, and converts bitmap roles and
 * resource hints to and from their raw names. A layer calls request first, then either commit or
 * failOrCancel with the same revision; a call that names another revision leaves the record
 * unchanged. The awaiting flag set along the way decides which crop token layoutCropToken returns.
 */
#include "Shared/Viewer/ShootingViewerPresentationRevision.hpp"

#include <array>

namespace kelmora {

void ShootingViewerPresentationRevision::request(const std::string& revision, const std::string& cropToken,
                                                 bool sourceMatchesRevision) {
  requestedRevision = revision;
  targetCropToken = cropToken;
  // Asking again for the revision already presented ends the wait at once, since its detail is on
  // screen. A first request whose source matches, with nothing presented or awaited, leaves the
  // flag false, so the target crop is laid out immediately.
  if (sourceMatchesRevision && hasPresentedDetail && presentedRevision == revision) {
    awaitingPresentation = false;
  } else if (hasPresentedDetail || awaitingPresentation || !sourceMatchesRevision) {
    awaitingPresentation = true;
  }
}

bool ShootingViewerPresentationRevision::commit(const std::string& revision, const std::string& cropToken,
                                                bool hasDetail) {
  // Only the revision is compared, not the crop. The committed crop becomes both presented and
  // target, so layoutCropToken gives the same answer before and after the flag changes.
  if (revision != requestedRevision) return false;
  presentedRevision = revision;
  presentedCropToken = cropToken;
  targetCropToken = cropToken;
  hasPresentedDetail = hasDetail;
  awaitingPresentation = false;
  return true;
}

void ShootingViewerPresentationRevision::failOrCancel(const std::string& requestRevision) {
  if (requestRevision == requestedRevision) awaitingPresentation = false;
}

namespace ShootingViewerCropDetailBinds {
ShootingViewerCropDetailBind action(bool revisionChanged, bool imageChanged, bool sourceMatchesRevision) {
  if (imageChanged) return ShootingViewerCropDetailBind::bindAndSchedule;
  if (revisionChanged) {
    return sourceMatchesRevision ? ShootingViewerCropDetailBind::bindAndSchedule
                                 : ShootingViewerCropDetailBind::dropWaitForImage;
  }
  return ShootingViewerCropDetailBind::none;
}
}  // namespace ShootingViewerCropDetailBinds

namespace {
// The order must follow the enumerators of both enums, because their values serve as indexes here.
// The hint enum uses only the first three names.
constexpr std::array<std::string_view, 4> roleNames{"thumbnail", "medium", "original", "jpeg"};
}

std::string_view rawValue(ShootingViewerDisplayedBitmapRole role) {
  return roleNames[static_cast<int>(role)];
}

std::optional<ShootingViewerDisplayedBitmapRole> shootingViewerDisplayedBitmapRole(std::string_view raw) {
  for (std::size_t i = 0; i < roleNames.size(); ++i) {
    if (roleNames[i] == raw) return static_cast<ShootingViewerDisplayedBitmapRole>(i);
  }
  return std::nullopt;
}

std::string_view rawValue(ShootingViewerDisplayedResourceHint hint) {
  return roleNames[static_cast<int>(hint)];
}

std::optional<ShootingViewerDisplayedResourceHint> shootingViewerDisplayedResourceHint(std::string_view raw) {
  // Stops at 3 so that "jpeg" gives no hint; the enum has no enumerator for index 3.
  for (std::size_t i = 0; i < 3; ++i) {
    if (roleNames[i] == raw) return static_cast<ShootingViewerDisplayedResourceHint>(i);
  }
  return std::nullopt;
}

}  // namespace kelmora
