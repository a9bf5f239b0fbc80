#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The photo key (`photoID`) that every per-photo map of a shooting is keyed by, and by which a capture
// sent again is recognised as a duplicate. Pure.
namespace LiveShootingPhotoIdentity {

// Keys never exceed this many bytes, so a committed file name built from one stays within NAME_MAX.
inline constexpr std::size_t maxPhotoIDBytes = 200;

// "<lower-case shooting UUID>-<trimmed device>-<trimmed identity>", nothing escaped (stored photos and
// phones rely on this form). A key longer than `maxPhotoIDBytes` keeps its leading part, cut on a
// character boundary, followed by "-" and 16 hex digits of the SHA-256 of the whole key.
std::string photoID(const UUID& sessionID, std::string_view sourceDeviceID, std::string_view sourceIdentity);

// The key of a photo whose `photoID` is already held by a photo of another device or identity (the
// plain form joins the parts with "-" unescaped, so "dev" + "x-1" and "dev-x" + "1" meet). It derives
// from the exact trimmed parts, so a true resend gets the same key again; `attempt` (1, 2, ...) gives
// further keys for the unlikely case that this one is taken too. Bounded like `photoID`.
std::string distinctPhotoID(const UUID& sessionID, std::string_view sourceDeviceID,
                            std::string_view sourceIdentity, int attempt = 1);

}  // namespace LiveShootingPhotoIdentity

}  // namespace kelmora
