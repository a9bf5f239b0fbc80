#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Versions/ShootingPhotoVersion.hpp"

namespace kelmora {

// What the workspace hands to the Lightroom hand-off and what comes back. The hand-off works on a copy
// of the shooting and never touches the store; the workspace stores the changed copy itself.
struct ShootingLightroomRequest {
  std::filesystem::path container;  // the shooting's container folder
  LiveShootingSession session;      // a copy the hand-off may change
  LiveShootingPhoto photo;
  bool openInApp = true;
  bool forceCreate = false;
  std::optional<UUID> continueVersionID;
  std::optional<UUID> selectedVersionID;  // the version the edit starts from
};

struct ShootingLightroomResult {
  LiveShootingSession session;                // the shooting as the hand-off left it
  ShootingPhotoVersion version;               // created or continued
  std::vector<std::string> unsupportedNames;  // edits the sidecar could not carry
  std::optional<std::string> openedWith;
  bool usedFallbackApp = false;
  bool missingPreferredApp = false;
};

struct ShootingLightroomError {
  enum class Kind {
    lightroomVersionAmbiguous,
    metadataEmbedFailed,
    sessionNotFound,
    photoNotFound,
    originalMissing,
    notRAW,
    applicationMissing,
    packageFailed,
    versionNotFound,
    previewMissing,
    sidecarIncomplete,
    externalEditInProgress,
    photoshopDocumentMissing,
    photoshopDocumentInvalid,
    lightroomRenderRequired,
    metadataToolMissing,
    other,  // an error from outside the hand-off's own vocabulary (a file error, say)
  };
  Kind kind = Kind::other;
  std::vector<UUID> candidateVersionIDs;      // lightroomVersionAmbiguous
  std::optional<std::string> description;     // the user's text, when the error has one
  std::string technicalSummary;               // for the log
  bool bundledMetadataToolAvailable = false;  // metadataToolMissing
};

// The hand-off itself. Blocking (copies files, runs tools, starts the application); it is called off
// the main queue and without the store's lock.
using ShootingLightroomHandoff = std::function<std::expected<ShootingLightroomResult, ShootingLightroomError>(
    const ShootingLightroomRequest&)>;

// The hand-off while no Lightroom application can be found on this computer: every request answers
// applicationMissing and changes nothing.
ShootingLightroomHandoff lightroomHandoffWithoutApplication();

}  // namespace kelmora
