#pragma once

// The comparisons and file checks that more than one of the intake's steps makes (ShootingIntakeInstall,
// ShootingIntakeRecord, ShootingIntakeUpkeep, ShootingIntakeAdoption); not part of the intake's interface.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Mac/Store/ShootingIntakeOutcome.hpp"
#include "Mac/Store/ShootingIntakeRequest.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"

namespace kelmora {

struct LiveShootingSession;

namespace intake_detail {

inline constexpr std::string_view kOriginalsFolder = "Originals";

std::string trimmed(const std::optional<std::string>& text);
// Whether an existing record (or staged still) came from the same device and capture as the request:
// only then is the request a resend. The plain photo key cannot tell, its parts are joined unescaped.
bool sameCapture(std::string_view deviceA, const std::optional<std::string>& identityA,
                 std::string_view deviceB, const std::optional<std::string>& identityB);
// sameCapture of a held photo and the request.
bool sameCaptureAsRequest(const LiveShootingPhoto& photo, const ShootingIntakeRequest& request);
ShootingIntakeOutcome duplicateOutcome(const LiveShootingPhoto& photo);
bool beginsWithFileScheme(const std::optional<std::string>& identity);
// The committed and paired names the shooting's records hold, in NFC.
std::set<std::string> namedOriginals(const LiveShootingSession& session);
// The size of the regular file at `path`, none for anything else there (symbolic links are not followed).
std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& path);
// Whether an entry of any kind (a dangling symbolic link too) holds `path`.
bool pathTaken(const std::filesystem::path& path);
void removeQuietly(const std::filesystem::path& path);

}  // namespace intake_detail

}  // namespace kelmora
