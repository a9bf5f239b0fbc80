#pragma once

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Selection/PhotoComparisonDefinition.hpp"
#include "Shared/Selection/PhotoComparisonFilterSpec.hpp"
#include "Shared/Selection/PhotoSelectionCursor.hpp"
#include "Shared/Selection/PortablePhotoSelection.hpp"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>

namespace kelmora {

// The whole culling state of one shooting, as a plain value. The shooting file keeps its three maps as
// "selections", "selectionCursors" and "selectionComparisons".
struct PhotoSelectionWorkspace {
  PhotoSelectionMap selections;                                  // by photo ID
  std::map<std::string, PhotoSelectionCursor> cursors;           // by group or comparison key
  std::map<std::string, PhotoComparisonDefinition> comparisons;  // by comparison key

  // The stored mark, or `untouched` when the photo has none.
  PortablePhotoSelection selection(const std::string& photoID) const;
  // The comparison stored under the key of `comparisonID`.
  std::optional<PhotoComparisonDefinition> comparison(const UUID& comparisonID) const;
  // The first comparison, in key order, whose filter has the identity key of `filter` (origin ignored).
  std::optional<PhotoComparisonDefinition> comparison(const PhotoComparisonFilterSpec& filter) const;
  // The cursor under `key`, or null. The pointer lives as long as `cursors` is not changed.
  const PhotoSelectionCursor* cursor(const std::string& key) const;

  friend bool operator==(const PhotoSelectionWorkspace&, const PhotoSelectionWorkspace&) = default;
};

// The workspace as one record: keys "selections", "cursors", "comparisons", all optional on decode;
// "comparisons" is written only when not empty.
void to_json(nlohmann::json& j, const PhotoSelectionWorkspace& workspace);
void from_json(const nlohmann::json& j, PhotoSelectionWorkspace& workspace);

}  // namespace kelmora
