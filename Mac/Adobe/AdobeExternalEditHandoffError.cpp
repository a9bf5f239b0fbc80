/*
 * Turns a failed hand-off into text for two readers: a catalogue message for the user and a plain
 * line for the log. The user's text goes from the case through descriptionKey to the catalogue
 * lookup in errorDescription, while technicalSummary bypasses the catalogue and falls back to
 * caseName for cases that carry no payload. Nothing here holds state, and a new case needs an
 * entry in both full switches.
 */
#include "Mac/Adobe/AdobeExternalEditHandoffError.hpp"

#include "Mac/Foundation/L.hpp"

namespace kelmora {

// Returns views of string literals, so the result stays valid for the life of the program and
// needs no copy.
std::string_view caseName(AdobeExternalEditHandoffError::Kind kind) {
  using K = AdobeExternalEditHandoffError::Kind;
  switch (kind) {
    case K::sessionNotFound:
      return "sessionNotFound";
    case K::photoNotFound:
      return "photoNotFound";
    case K::originalMissing:
      return "originalMissing";
    case K::notRAW:
      return "notRAW";
    case K::applicationMissing:
      return "applicationMissing";
    case K::packageFailed:
      return "packageFailed";
    case K::versionNotFound:
      return "versionNotFound";
    case K::previewMissing:
      return "previewMissing";
    case K::sidecarIncomplete:
      return "sidecarIncomplete";
    case K::externalEditInProgress:
      return "externalEditInProgress";
    case K::photoshopDocumentMissing:
      return "photoshopDocumentMissing";
    case K::photoshopDocumentInvalid:
      return "photoshopDocumentInvalid";
    case K::lightroomRenderRequired:
      return "lightroomRenderRequired";
    case K::metadataToolMissing:
      return "metadataToolMissing";
    case K::lightroomVersionAmbiguous:
      return "lightroomVersionAmbiguous";
    case K::metadataEmbedFailed:
      return "metadataEmbedFailed";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer. With no
  // default in the switch, a compiler that checks enum switches can point out a case left out.
  return "unknown";
}

// Cases may share a key: a missing session, photo or version all read as the general failure to
// the user, and only technicalSummary tells them apart.
std::string_view AdobeExternalEditHandoffError::descriptionKey() const {
  switch (kind) {
    case Kind::sessionNotFound:
    case Kind::photoNotFound:
    case Kind::versionNotFound:
      return "shooting.versions.external.failed";
    case Kind::originalMissing:
      return "shooting.versions.external.originalMissing";
    case Kind::notRAW:
      return "shooting.versions.external.needsRAW";
    case Kind::applicationMissing:
      return "shooting.versions.external.lightroomMissing";
    case Kind::packageFailed:
      return "shooting.versions.external.packageFailed";
    case Kind::previewMissing:
      return "shooting.versions.external.previewRequired";
    case Kind::sidecarIncomplete:
      return "shooting.versions.external.saveXMPFirst";
    case Kind::externalEditInProgress:
      return "shooting.versions.external.inProgress";
    case Kind::photoshopDocumentMissing:
      return "shooting.versions.external.photoshopSavePSD";
    case Kind::photoshopDocumentInvalid:
      return "shooting.versions.external.photoshopInvalid";
    case Kind::lightroomRenderRequired:
      return "shooting.versions.external.lightroomRenderRequired";
    case Kind::metadataToolMissing:
      return "shooting.versions.external.metadataToolMissing";
    case Kind::lightroomVersionAmbiguous:
      return "shooting.versions.external.lightroomPick.message";
    case Kind::metadataEmbedFailed:
      return "shooting.versions.external.metadataEmbedFailed";
  }
  return "shooting.versions.external.failed";
}

std::string AdobeExternalEditHandoffError::errorDescription() const {
  // This is the one message with a placeholder, so it goes through format; the other keys are
  // looked up as they are.
  if (kind == Kind::metadataEmbedFailed) return L::format(descriptionKey(), {CatalogArgument(detail)});
  return L::text(descriptionKey());
}

std::string AdobeExternalEditHandoffError::technicalSummary() const {
  switch (kind) {
    case Kind::metadataEmbedFailed:
      return "metadataEmbedFailed stage=" + stage + " detail=" + detail;
    case Kind::lightroomVersionAmbiguous: {
      std::string out = "lightroomVersionAmbiguous(candidates: [";
      // The separator goes before every ID but the first: IDs A and B give "[A, B]", and an empty
      // list gives "[]".
      for (std::size_t i = 0; i < candidates.size(); ++i) out += (i ? ", " : "") + candidates[i].string();
      return out + "])";
    }
    default:
      return std::string(caseName(kind));
  }
}

}  // namespace kelmora
