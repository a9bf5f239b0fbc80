/*
 * Resolves a photo's override and the shooting value into the balance that takes effect,
 * separately for RAW and rendered files, and tells by file extension which of the two applies. An
 * override that is present decides even when it amounts to no change; the shooting value is
 * consulted only without one.
 */
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"

#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora {

ShootingWhiteBalance ShootingWhiteBalanceResolution::effective(
    const std::optional<ShootingWhiteBalance>& shooting,
    const std::optional<ShootingWhiteBalance>& override) {
  // An as-shot override has to return here. Falling through would let a manual shooting value
  // reach a photo that was set to as shot.
  if (override) {
    return override->isManual() ? override->normalized() : ShootingWhiteBalance::asShot();
  }
  if (shooting && shooting->isManual()) return shooting->normalized();
  return ShootingWhiteBalance::asShot();
}

bool ShootingWhiteBalanceResolution::appliesRawDevelopment(const ShootingWhiteBalance& balance,
                                                           std::string_view filename) {
  return balance.isManual() && balance.temperatureKelvin && balance.tint &&
         ShootingMediaRules::isRawFilename(filename);
}

std::optional<ShootingRenderedWhiteBalance> ShootingRenderedWhiteBalanceResolution::correction(
    const std::optional<ShootingRenderedWhiteBalance>& shooting,
    const std::optional<ShootingRenderedWhiteBalance>& override) {
  // The choice is made before clamping and the neutral test, so a neutral override gives nullopt
  // and does not fall back to the shooting value.
  const auto& chosen = override ? override : shooting;
  if (!chosen) return std::nullopt;
  const auto clamped = chosen->normalized();
  if (clamped.isNeutral()) return std::nullopt;
  return clamped;
}

// Trailing slashes go first, so "a/b.JPG/" is judged as "b.JPG", while "/" alone becomes empty and
// gives none.
ShootingWhiteBalanceSurface ShootingWhiteBalanceSurfaces::surface(std::string_view filename) {
  while (!filename.empty() && filename.back() == '/') filename.remove_suffix(1);
  const auto slash = filename.rfind('/');
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  if (filename.empty()) return ShootingWhiteBalanceSurface::none;
  if (ShootingMediaRules::isRawFilename(filename)) return ShootingWhiteBalanceSurface::raw;
  const auto ext = ShootingMediaRules::lowercasedExtension(filename);
  if (ext == "heic" || ext == "heif" || ext == "jpg" || ext == "jpeg")
    return ShootingWhiteBalanceSurface::rendered;
  return ShootingWhiteBalanceSurface::none;
}

}  // namespace kelmora
