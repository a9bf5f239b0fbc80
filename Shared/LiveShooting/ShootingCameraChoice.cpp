#include "Shared/LiveShooting/ShootingCameraChoice.hpp"

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ShootingCameraChoice {

ShootingCameraSource source(std::string_view cameraID) {
  return cameraID == kelmoraID ? ShootingCameraSource::kelmoraCamera : ShootingCameraSource::otherCamera;
}

std::string resolveStoredSelection(const std::optional<std::string>& storedID, bool legacyUseKelmoraCamera,
                                   std::string_view lastExternalID) {
  if (storedID) {
    std::string trimmed = trimmingWhitespaceAndNewlines(*storedID);
    if (!trimmed.empty()) return trimmed;
  }
  if (!legacyUseKelmoraCamera) {
    std::string trimmed = trimmingWhitespaceAndNewlines(lastExternalID);
    if (!trimmed.empty()) return trimmed;
  }
  return std::string(kelmoraID);
}

}  // namespace kelmora::ShootingCameraChoice
