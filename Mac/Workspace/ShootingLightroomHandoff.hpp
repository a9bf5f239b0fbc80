#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Versions/ShootingPhotoVersion.hpp"

namespace kelmora {

class Defaults;
struct AdobeExternalEditHandoffFailure;

// What the workspace hands to the Lightroom hand-off and what comes back. The hand-off works on a copy
// of the shooting and never touches the store; the workspace registers the version it returns on the
// shooting as it stands then, so changes made meanwhile are kept.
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
  ShootingPhotoVersion version;               // created or continued, for the workspace to register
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

// The hand-off of AdobeExternalEditHandoff, opening the Lightroom the user chose in `defaults` (read at
// each hand-off) and writing DNG settings with the packaged ExifTool.
ShootingLightroomHandoff lightroomHandoffThroughAdobe(std::shared_ptr<Defaults> defaults);
// The workspace's form of a hand-off failure: the case, the candidates, the user's text and the log's.
ShootingLightroomError shootingLightroomError(const AdobeExternalEditHandoffFailure& failure);

}  // namespace kelmora
