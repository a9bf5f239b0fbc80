#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Why a photo could not be handed to Lightroom: the catalog key of the message the user sees and a short
// text for the log. Some cases are declared for the vocabulary but nothing raises them yet (photoNotFound,
// previewMissing, externalEditInProgress and the Photoshop and render cases); the workspace raises
// sessionNotFound itself. Equal when the case and every payload are equal, the IDs in order.
struct AdobeExternalEditHandoffError {
  enum class Kind {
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
    lightroomVersionAmbiguous,
    metadataEmbedFailed,
  };
  Kind kind = Kind::sessionNotFound;
  std::vector<UUID> candidates;  // lightroomVersionAmbiguous, oldest first
  std::string stage;             // metadataEmbedFailed
  std::string detail;            // metadataEmbedFailed

  static AdobeExternalEditHandoffError of(Kind kind) { return {kind, {}, {}, {}}; }
  static AdobeExternalEditHandoffError ambiguous(std::vector<UUID> candidates) {
    return {Kind::lightroomVersionAmbiguous, std::move(candidates), {}, {}};
  }
  static AdobeExternalEditHandoffError embedFailed(std::string stage, std::string detail) {
    return {Kind::metadataEmbedFailed, {}, std::move(stage), std::move(detail)};
  }

  // "shooting.versions.external.…"; for metadataEmbedFailed a format with the detail as its one text.
  std::string_view descriptionKey() const;
  // The message in the current catalogue; the stage never appears in it.
  std::string errorDescription() const;
  // The case name ("notRAW"); "metadataEmbedFailed stage=… detail=…"; the ambiguous case with its IDs.
  std::string technicalSummary() const;

  bool operator==(const AdobeExternalEditHandoffError&) const = default;
};

std::string_view caseName(AdobeExternalEditHandoffError::Kind kind);

}  // namespace kelmora
