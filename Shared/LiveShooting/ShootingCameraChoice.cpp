/*
 * Gives the two camera sources their JSON and log texts, and resolves a stored camera choice to
 * one identifier.
 */
#include "Shared/LiveShooting/ShootingCameraChoice.hpp"

#include "Shared/Json/JsonEnumCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {
// Every enumerator needs a row here, because rawValue dereferences the lookup result directly.
constexpr EnumName<ShootingCameraSource> kCameraSourceNames[] = {
    {ShootingCameraSource::kelmoraCamera, "kelmoraCamera"},
    {ShootingCameraSource::otherCamera, "otherCamera"},
};
}  // namespace

std::string_view rawValue(ShootingCameraSource source) {
  return *enumName(kCameraSourceNames, source);
}
std::string_view logToken(ShootingCameraSource source) {
  return source == ShootingCameraSource::kelmoraCamera ? "kelmora" : "other";
}
KELMORA_JSON_ENUM(ShootingCameraSource, kCameraSourceNames)

}  // namespace kelmora

namespace kelmora::ShootingCameraChoice {

ShootingCameraSource source(std::string_view cameraID) {
  return cameraID == kelmoraID ? ShootingCameraSource::kelmoraCamera : ShootingCameraSource::otherCamera;
}

std::string resolveStoredSelection(const std::optional<std::string>& storedID, bool legacyUseKelmoraCamera,
                                   std::string_view lastExternalID) {
  // A blank stored ID counts as none. With storedID "  ", the flag off and lastExternalID " cam2
  // ", the result is "cam2"; with the flag on it is "kelmora".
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
