#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Mac/Adobe/AdobeCameraRawMetadataWriter.hpp"
#include "Mac/Adobe/AdobeExternalEditHandoffError.hpp"
#include "Mac/Adobe/AdobeExternalEditorApps.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Adobe/AdobeCameraRawXMP.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Versions/ShootingPhotoVersion.hpp"
#include "Shared/Versions/ShootingPhotoVersionError.hpp"

namespace kelmora {

// What a hand-off transferred and what it did not.
struct AdobeExternalEditCompatibilityReport {
  std::vector<AdobeCameraRawXMP::CompatibilityItem> items;
  std::vector<std::string> unsupportedNames() const;  // the rows not transferred, in order
  bool operator==(const AdobeExternalEditCompatibilityReport&) const = default;
};

struct LightroomCreateResult {
  ShootingPhotoVersion version;  // as registered in the record
  AdobeExternalEditCompatibilityReport compatibility;
  std::optional<std::string> openedWith;  // the application's name; none when nothing was opened
  bool usedFallbackApp = false;
  bool missingPreferredApp = false;
  bool operator==(const LightroomCreateResult&) const = default;
};

// A failed hand-off: its own error, a refusal of the version engine, or a file error, unchanged.
struct AdobeExternalEditHandoffFailure {
  std::variant<AdobeExternalEditHandoffError, ShootingPhotoVersionError, FileSystemError> error;
  const AdobeExternalEditHandoffError* handoffError() const {
    return std::get_if<AdobeExternalEditHandoffError>(&error);
  }
  std::string technicalSummary() const;
  bool operator==(const AdobeExternalEditHandoffFailure&) const = default;
};

// Hands one RAW photo of a shooting to Lightroom Classic or Lightroom: continues a Lightroom version it
// has, or derives a new one, a copy of the original in the shooting's "Versions" folder with the
// program's white balance, crop and develop settings as Camera Raw settings (an XMP sidecar beside the
// copy, or, for DNG, tags ExifTool writes into the copy) and a provisional preview, then records the
// version in the record and opens the copy in the Lightroom the user prefers.
//
// A new version's package is built in a hidden folder beside its place and renamed into it only when
// every file is written, the rename made durable before anything opens it (a folder that cannot be
// synced fails the hand-off), so a failure (no Lightroom among them) leaves nothing behind, not even the
// folders made for the package (the record is changed only on success anyway: the caller keeps it only
// then). A DNG copy's settings are read back after the write; a white balance or develop value that did
// not land makes its compatibility row `notTransferred`. The preview comes from the RAW's embedded
// preview.
//
// Synchronous and blocking (copies, an image decode, an ExifTool run, the launcher); any thread but the
// main queue. It touches no store: the caller registers the version it returns.
namespace AdobeExternalEditHandoff {

inline constexpr std::int32_t previewMaxPixel = 1600;
inline constexpr double previewQuality = 0.85;
inline constexpr std::size_t maxStemCharacters = 180;

struct Environment {
  AdobeLightroomPreference preference = AdobeLightroomPreference::automatic;
  AdobeCameraRawMetadataWriter::ToolSetup exifTool;
};

// `session` is changed in place (migration, registration); `container` holds "Originals" and
// "shooting.json". With `openInApp` and no Lightroom: applicationMissing. A launcher that refuses to
// start the application leaves the version registered, idle and unopened (`openedWith` none).
std::expected<LightroomCreateResult, AdobeExternalEditHandoffFailure> createLightroomVersion(
    const std::filesystem::path& container, LiveShootingSession& session, const LiveShootingPhoto& photo,
    bool openInApp, bool forceCreate, const std::optional<UUID>& continueVersionID,
    const std::optional<UUID>& selectedVersionID, const Environment& environment = {});

// A JPEG of the original, upright, at most 1600 pixels on its long side, quality 0.85; none when the
// file has no preview that can be read.
std::optional<std::vector<std::uint8_t>> provisionalPreviewJPEG(const std::filesystem::path& original);

}  // namespace AdobeExternalEditHandoff

}  // namespace kelmora
