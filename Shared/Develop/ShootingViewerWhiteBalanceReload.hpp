#pragma once

#include <optional>
#include <string>

namespace kelmora {

// Which photo the viewer reloads after a white-balance change: the plan's open photo when it is affected,
// else the selected photo when the caller forces it (a committed shooting-wide preview), else none. Pure.
namespace ShootingViewerWhiteBalanceReload {

std::optional<std::string> viewerPhotoID(const std::optional<std::string>& planViewer,
                                         const std::optional<std::string>& selectedID, bool forceSelected);

}  // namespace ShootingViewerWhiteBalanceReload

}  // namespace kelmora
