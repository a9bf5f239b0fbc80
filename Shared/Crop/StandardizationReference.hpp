#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Crop/StandardizationAppearanceProfile.hpp"
#include "Shared/Crop/StandardizationReferenceBrushMask.hpp"
#include "Shared/Crop/StandardizationReferenceContour.hpp"
#include "Shared/Crop/StandardizationReferenceGeometry.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// A named template made from one photo: where its reference object lies, the crop meant for photos
// standardized against it and what the object looks like. It is the content of one
// "References/<ID>/reference.json", which the crop editor's reference tools write and the library reads,
// compares and copies.
//
// Reading is strict for the identity, names and source fields (a wrong type rejects the whole object)
// and tolerant for the geometry, crop, brush, profile and origin (an unreadable value is dropped, so a
// damaged outline never hides the reference), and every kept part is put in its stored form.
struct StandardizationReference {
  static constexpr const char* defaultPreviewFileName = "preview.jpg";
  static constexpr double maximumOutlierPercent = 30;
  static constexpr double outlierPercentWhenNotFinite = 10;

  UUID id;
  std::string name;
  Date createdAt;
  Date updatedAt;
  // As read from the file: not checked here. It becomes a path only through the library's
  // `previewPath`, which refuses anything but one plain name.
  std::string previewFileName = defaultPreviewFileName;
  std::optional<std::string> sourceFileName;
  std::optional<StandardizationReferenceEdge> referenceEdge;
  std::optional<StandardizationReferenceRegionGeometry> region;
  std::optional<StandardizationReferenceContour> contour;
  bool centerReferenceHorizontally = false;
  std::optional<PhotoCropGeometry> targetCrop;
  std::optional<UUID> sourceSessionID;
  std::optional<std::string> sourcePhotoID;
  std::optional<StandardizationReferenceBrushMask> referenceBrush;
  std::optional<StandardizationAppearanceProfile> appearanceProfile;
  std::optional<StandardizationContourOrigin> contourOrigin;
  std::optional<double> outlierPercent;
  std::optional<bool> contourStale;

  // A whole number of 0...30, halves away from zero; a value that is not finite counts as 10.
  static double normalizedOutlierPercent(double percent);

  bool operator==(const StandardizationReference&) const = default;
};

// Throws JsonDecodeError for a missing or mistyped strict field; the entry points of
// Shared/Json/JsonDocument.hpp turn that into a refusal of the whole object.
void from_json(const nlohmann::json& j, StandardizationReference& reference);
// Writes every part in its stored form and leaves out what that form drops, so the reader gives back
// the same record; `contourStale` appears only when true.
void to_json(nlohmann::json& j, const StandardizationReference& reference);

}  // namespace kelmora
