/*
 * Picks a photo ID by priority: the plan's own wins whether or not the selection is forced, and a
 * forced selection may still be empty.
 */
#include "Shared/Develop/ShootingViewerWhiteBalanceReload.hpp"

namespace kelmora::ShootingViewerWhiteBalanceReload {

std::optional<std::string> viewerPhotoID(const std::optional<std::string>& planViewer,
                                         const std::optional<std::string>& selectedID, bool forceSelected) {
  if (planViewer) return planViewer;
  if (forceSelected) return selectedID;
  return std::nullopt;
}

}  // namespace kelmora::ShootingViewerWhiteBalanceReload
