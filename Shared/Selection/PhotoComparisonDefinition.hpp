#pragma once

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonEnum.hpp"
#include "Shared/Selection/PhotoComparisonFilterSpec.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace kelmora {

// How a comparison came about; stored as the case name.
enum class PhotoComparisonOrigin {
  attributeFilter,    // opened from an attribute filter
  filmstripSnapshot,  // its photos were taken from the filmstrip as it stood
};

inline constexpr EnumName<PhotoComparisonOrigin> kPhotoComparisonOriginNames[] = {
    {PhotoComparisonOrigin::attributeFilter, "attributeFilter"},
    {PhotoComparisonOrigin::filmstripSnapshot, "filmstripSnapshot"}};

KELMORA_JSON_ENUM_DECLARE(PhotoComparisonOrigin)

// A saved comparison: a culling whose photos come from an attribute filter rather than a group. Kept in
// the selection workspace's `comparisons` under `cursorKey()`, its culling under the same key in
// `cursors`.
struct PhotoComparisonDefinition {
  UUID comparisonID;
  PhotoComparisonFilterSpec filter;
  // Photos recorded as taking part, in recording order (appended by the round operations).
  std::vector<std::string> participantIDs;
  Date createdAt;
  Date updatedAt;  // set at creation and whenever participants are recorded
  PhotoComparisonOrigin origin = PhotoComparisonOrigin::attributeFilter;

  // The comparison ID as upper-case UUID text, the same as PhotoSelectionEngine::comparisonKey.
  std::string cursorKey() const { return comparisonID.string(); }

  friend bool operator==(const PhotoComparisonDefinition&, const PhotoComparisonDefinition&) = default;
};

// JSON keys are the field names. Required: "comparisonID", "filter", "createdAt", "updatedAt". An absent
// "participantIDs" is empty (always written); an absent "origin" is attributeFilter, and "origin" is
// written only for another origin.
void to_json(nlohmann::json& j, const PhotoComparisonDefinition& definition);
void from_json(const nlohmann::json& j, PhotoComparisonDefinition& definition);

}  // namespace kelmora
