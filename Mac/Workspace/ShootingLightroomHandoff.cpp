/*
 * Adapts AdobeExternalEditHandoff to the workspace's own request, result and error types. The
 * factory returns a closure that builds an environment, copies the session and calls
 * createLightroomVersion. A success is copied field by field into a result; a failure goes through
 * shootingLightroomError, which maps its case with workspaceKind. Between calls the closure keeps
 * nothing but the shared defaults.
 */
#include "Mac/Workspace/ShootingLightroomHandoff.hpp"

#include <utility>

#include "Mac/Adobe/AdobeExternalEditHandoff.hpp"
#include "Mac/Adobe/AdobeExternalEditorApps.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace {

using Kind = ShootingLightroomError::Kind;

Kind workspaceKind(AdobeExternalEditHandoffError::Kind kind) {
  using A = AdobeExternalEditHandoffError::Kind;
  // Without a default label, a compiler that warns about unhandled enumerators can point at a case
  // newly added to the Adobe enum. Until it is mapped here, such a case reaches the workspace as
  // other.
  switch (kind) {
    case A::sessionNotFound:
      return Kind::sessionNotFound;
    case A::photoNotFound:
      return Kind::photoNotFound;
    case A::originalMissing:
      return Kind::originalMissing;
    case A::notRAW:
      return Kind::notRAW;
    case A::applicationMissing:
      return Kind::applicationMissing;
    case A::packageFailed:
      return Kind::packageFailed;
    case A::versionNotFound:
      return Kind::versionNotFound;
    case A::previewMissing:
      return Kind::previewMissing;
    case A::sidecarIncomplete:
      return Kind::sidecarIncomplete;
    case A::externalEditInProgress:
      return Kind::externalEditInProgress;
    case A::photoshopDocumentMissing:
      return Kind::photoshopDocumentMissing;
    case A::photoshopDocumentInvalid:
      return Kind::photoshopDocumentInvalid;
    case A::lightroomRenderRequired:
      return Kind::lightroomRenderRequired;
    case A::metadataToolMissing:
      return Kind::metadataToolMissing;
    case A::lightroomVersionAmbiguous:
      return Kind::lightroomVersionAmbiguous;
    case A::metadataEmbedFailed:
      return Kind::metadataEmbedFailed;
  }
  return Kind::other;
}

}  // namespace

ShootingLightroomError shootingLightroomError(const AdobeExternalEditHandoffFailure& failure) {
  ShootingLightroomError error;
  error.technicalSummary = failure.technicalSummary();
  // A null pointer means the failure is not one of the hand-off's own. The error then keeps kind
  // other, no candidates and no description, and the technical summary alone tells what happened.
  if (const auto* own = failure.handoffError()) {
    error.kind = workspaceKind(own->kind);
    error.candidateVersionIDs = own->candidates;
    error.description = own->errorDescription();
    // Filled for each hand-off error whatever its case, so the flag does not by itself mean that
    // the tool was the cause; kind decides that.
    error.bundledMetadataToolAvailable = AdobeCameraRawMetadataWriter::isBundledExifToolAvailable();
  }
  return error;
}

ShootingLightroomHandoff lightroomHandoffThroughAdobe(std::shared_ptr<Defaults> defaults) {
  return [defaults = std::move(defaults)](const ShootingLightroomRequest& request)
             -> std::expected<ShootingLightroomResult, ShootingLightroomError> {
    AdobeExternalEditHandoff::Environment environment;
    // Null defaults are accepted and leave the environment's own preference in place.
    if (defaults) environment.preference = AdobeExternalEditorApps::lightroomPreference(*defaults);
    // The request is const, so the hand-off gets a local copy. What it changes there ends with
    // this call; the returned version is what carries the edit back.
    LiveShootingSession session = request.session;
    auto outcome = AdobeExternalEditHandoff::createLightroomVersion(
        request.container, session, request.photo, request.openInApp, request.forceCreate,
        request.continueVersionID, request.selectedVersionID, environment);
    if (!outcome) return std::unexpected(shootingLightroomError(outcome.error()));
    ShootingLightroomResult result;
    result.version = outcome->version;
    result.unsupportedNames = outcome->compatibility.unsupportedNames();
    result.openedWith = outcome->openedWith;
    result.usedFallbackApp = outcome->usedFallbackApp;
    result.missingPreferredApp = outcome->missingPreferredApp;
    return result;
  };
}

}  // namespace kelmora
