#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"

namespace kelmora {

// The text that names the edit state a viewer bitmap was rendered for:
//   "<geometry>|<raw>|<rendered>|<develop>", e.g. "none|asShot|r0|dev0" for an unedited photo,
// where the geometry is "none" or "<crop cache token>|cro3". The last three parts are the develop
// token; two tokens name the same develop state when their develop tokens are equal, so a crop change
// alone does not invalidate a developed bitmap. Pure; any thread.
namespace ShootingViewerEditRevision {

std::string token(const std::optional<PhotoCropGeometry>& crop, const ShootingWhiteBalance& rawBalance,
                  const std::optional<ShootingRenderedWhiteBalance>& renderedBalance,
                  const std::optional<ShootingDevelopSettings>& develop);
std::string geometryToken(const std::optional<PhotoCropGeometry>& crop);
std::string developToken(const ShootingWhiteBalance& rawBalance,
                         const std::optional<ShootingRenderedWhiteBalance>& renderedBalance,
                         const std::optional<ShootingDevelopSettings>& develop);
// The develop token inside a full, bare or size-and-orientation-prefixed token; nothing when the text
// carries none.
std::optional<std::string> developToken(std::string_view fromAny);

}  // namespace ShootingViewerEditRevision

}  // namespace kelmora
