#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

enum class ShootingCameraSource { kelmoraCamera, otherCamera };

// "kelmoraCamera" / "otherCamera"; JSON as that text, any other text fails.
std::string_view rawValue(ShootingCameraSource source);
// "kelmora" / "other", for log lines.
std::string_view logToken(ShootingCameraSource source);
void to_json(nlohmann::json& j, const ShootingCameraSource& source);
void from_json(const nlohmann::json& j, ShootingCameraSource& source);

// Which camera app the companion uses for a shooting. Pure; the computer never calls it.
namespace ShootingCameraChoice {

// The identifier of the companion's own camera.
inline constexpr std::string_view kelmoraID = "kelmora";

// kelmoraCamera only for exactly "kelmora" (no trimming, case counts).
ShootingCameraSource source(std::string_view cameraID);

// The stored identifier when not blank (trimmed); else, unless the legacy flag asks for the own camera,
// the last external identifier when not blank (trimmed); else "kelmora".
std::string resolveStoredSelection(const std::optional<std::string>& storedID, bool legacyUseKelmoraCamera,
                                   std::string_view lastExternalID);

}  // namespace ShootingCameraChoice

}  // namespace kelmora
