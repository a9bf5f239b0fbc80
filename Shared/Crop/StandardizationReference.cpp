/*
 * Converts a reference record to and from JSON. Both directions pass the geometry, brush and
 * appearance profile through the same small helpers, so a part that its stored form rejects is
 * dropped on reading as well as on writing. Reading has two levels: fields read directly through
 * the reader are strict, while those read through `tolerant` fall back to absent. A new field has
 * to be added to both functions under the same key.
 */
#include "Shared/Crop/StandardizationReference.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {

// A member that cannot be decoded counts as absent; the rest of the record is still read.
template <typename T>
std::optional<T> tolerant(const JsonObjectReader& r, std::string_view key) {
  const nlohmann::json* value = r.find(key);
  if (value == nullptr) return std::nullopt;
  // Decoding into a separate result keeps a failure local: it yields no value here, and the reader
  // goes on to the next key.
  auto decoded = decodeJsonValue<T>(*value);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

// Applies a part's own conversion only when the part is present, so the helpers below need no
// check for an empty value.
template <typename T, typename Stored>
std::optional<T> storedForm(const std::optional<T>& value, Stored stored) {
  if (!value) return std::nullopt;
  return stored(*value);
}

std::optional<StandardizationReferenceEdge> storedEdge(const std::optional<StandardizationReferenceEdge>& e) {
  return storedForm(e, [](const auto& v) { return v.stored(); });
}
std::optional<StandardizationReferenceRegionGeometry> storedRegion(
    const std::optional<StandardizationReferenceRegionGeometry>& g) {
  return storedForm(g, [](const auto& v) { return v.stored(); });
}
std::optional<StandardizationReferenceContour> storedContour(
    const std::optional<StandardizationReferenceContour>& c) {
  return storedForm(c, [](const auto& v) { return v.stored(); });
}
std::optional<StandardizationReferenceBrushMask> validatedBrush(
    const std::optional<StandardizationReferenceBrushMask>& m) {
  return storedForm(m, [](const auto& v) { return v.validated(); });
}
std::optional<StandardizationAppearanceProfile> usableProfile(
    const std::optional<StandardizationAppearanceProfile>& p) {
  // A profile is kept whole or dropped whole; unlike the other parts it is not converted.
  if (!p || !p->isUsable()) return std::nullopt;
  return p;
}

}  // namespace

double StandardizationReference::normalizedOutlierPercent(double percent) {
  // Must come first, since rounding and clamping would pass a NaN through.
  if (!std::isfinite(percent)) return outlierPercentWhenNotFinite;
  // 12.5 becomes 13, 45 becomes 30 and -4 becomes 0.
  return std::clamp(std::round(percent), 0.0, maximumOutlierPercent);
}

void from_json(const nlohmann::json& j, StandardizationReference& ref) {
  JsonObjectReader r(j);
  r.required("id", ref.id);
  r.required("name", ref.name);
  r.required("createdAt", ref.createdAt);
  r.required("updatedAt", ref.updatedAt);
  // Set before the read, so a record that is being reused does not carry its earlier preview name
  // into it.
  ref.previewFileName = StandardizationReference::defaultPreviewFileName;
  r.optional("previewFileName", ref.previewFileName);
  r.optional("sourceFileName", ref.sourceFileName);
  // Two filters in a row: an undecodable value becomes absent, then the stored form is taken of
  // what was decoded.
  ref.referenceEdge = storedEdge(tolerant<StandardizationReferenceEdge>(r, "referenceEdge"));
  ref.region = storedRegion(tolerant<StandardizationReferenceRegionGeometry>(r, "region"));
  ref.contour = storedContour(tolerant<StandardizationReferenceContour>(r, "contour"));
  // Absent and unreadable both count as false.
  ref.centerReferenceHorizontally = tolerant<bool>(r, "centerReferenceHorizontally").value_or(false);
  ref.targetCrop = PhotoCropGeometry::stored(tolerant<PhotoCropGeometry>(r, "targetCrop"));
  r.optional("sourceSessionID", ref.sourceSessionID);
  r.optional("sourcePhotoID", ref.sourcePhotoID);
  ref.referenceBrush = validatedBrush(tolerant<StandardizationReferenceBrushMask>(r, "referenceBrush"));
  ref.appearanceProfile = usableProfile(tolerant<StandardizationAppearanceProfile>(r, "appearanceProfile"));
  ref.contourOrigin = tolerant<StandardizationContourOrigin>(r, "contourOrigin");
  r.optional("outlierPercent", ref.outlierPercent);
  // Normalized on reading, so a file holding 45 gives 30 and one holding 7.6 gives 8, while an
  // absent value stays absent and is not replaced by a default.
  if (ref.outlierPercent)
    ref.outlierPercent = StandardizationReference::normalizedOutlierPercent(*ref.outlierPercent);
  r.optional("contourStale", ref.contourStale);
}

void to_json(nlohmann::json& j, const StandardizationReference& ref) {
  JsonObjectWriter w(j);
  w.field("id", ref.id);
  w.field("name", ref.name);
  w.field("createdAt", ref.createdAt);
  w.field("updatedAt", ref.updatedAt);
  w.field("previewFileName", ref.previewFileName);
  w.optional("sourceFileName", ref.sourceFileName);
  w.optional("referenceEdge", storedEdge(ref.referenceEdge));
  w.optional("region", storedRegion(ref.region));
  w.optional("contour", storedContour(ref.contour));
  w.field("centerReferenceHorizontally", ref.centerReferenceHorizontally);
  w.optional("targetCrop", PhotoCropGeometry::stored(ref.targetCrop));
  w.optional("sourceSessionID", ref.sourceSessionID);
  w.optional("sourcePhotoID", ref.sourcePhotoID);
  w.optional("referenceBrush", validatedBrush(ref.referenceBrush));
  w.optional("appearanceProfile", usableProfile(ref.appearanceProfile));
  w.optional("contourOrigin", ref.contourOrigin);
  w.optional("outlierPercent", ref.outlierPercent);
  // Comparing the optional itself with true leaves the key out both for false and for no value.
  if (ref.contourStale == true) w.field("contourStale", true);
}

}  // namespace kelmora
