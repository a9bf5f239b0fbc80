#pragma once

#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"

#include <optional>
#include <string_view>

namespace kelmora {

namespace ShootingWhiteBalanceResolution {
// The RAW white balance in force for one photo: a manual override wins, an as-shot override forces as
// shot, else a manual shooting value, else as shot. Manual results are normalised.
ShootingWhiteBalance effective(const std::optional<ShootingWhiteBalance>& shooting,
                               const std::optional<ShootingWhiteBalance>& override);
// True only for a manual balance with both values present, on a RAW file name.
bool appliesRawDevelopment(const ShootingWhiteBalance& balance, std::string_view filename);
}  // namespace ShootingWhiteBalanceResolution

namespace ShootingRenderedWhiteBalanceResolution {
// The override, else the shooting value, clamped; none when there is neither or both shifts clamp to 0.
std::optional<ShootingRenderedWhiteBalance> correction(
    const std::optional<ShootingRenderedWhiteBalance>& shooting,
    const std::optional<ShootingRenderedWhiteBalance>& override);
}  // namespace ShootingRenderedWhiteBalanceResolution

// Which white-balance control applies to a file, chosen by its extension.
enum class ShootingWhiteBalanceSurface { raw, rendered, none };

namespace ShootingWhiteBalanceSurfaces {
// raw for RAW extensions, rendered for heic/heif/jpg/jpeg (any letter case), none otherwise or for an
// empty last path component.
ShootingWhiteBalanceSurface surface(std::string_view filename);
}  // namespace ShootingWhiteBalanceSurfaces

}  // namespace kelmora
