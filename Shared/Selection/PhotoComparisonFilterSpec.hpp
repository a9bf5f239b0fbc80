#pragma once

#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Attributes/LiveShootingAttributeFilterChoice.hpp"
#include "Shared/Foundation/UUID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

// The attribute filter that chooses a comparison's photos: for each constrained attribute, the choices
// that let a photo pass. Attributes combine with AND, one attribute's choices with OR.
struct PhotoComparisonFilterSpec {
  using Constraints = std::map<UUID, std::vector<LiveShootingAttributeFilterChoice>>;

  // Stored as read: a decoded spec keeps the file's order and duplicates, so equality is over the
  // lists as they stand; `identityKey` is what compares filters.
  Constraints constraints;

  PhotoComparisonFilterSpec() = default;
  // Normal form: attributes with an empty list dropped, each list sorted (stably) in choice order;
  // duplicates are kept.
  static PhotoComparisonFilterSpec normalized(Constraints constraints);
  // From a browse filter's sets (all of their choices, not only the first): attributes without
  // choices dropped, each set as a sorted list.
  static PhotoComparisonFilterSpec fromBrowseFilter(const LiveShootingAttributeBrowseFilter& filter);

  // The spec as a browse filter: each list turned into a set, attributes without choices dropped.
  LiveShootingAttributeBrowseFilter browseFilter() const;
  // The browse filter's identity key: equal exactly when the same attributes are constrained to the
  // same sets of choices, whatever the order or repetition in the lists; "all" for no constraint.
  std::string identityKey() const;
  bool isAllPhotos() const { return constraints.empty(); }
  // Whether a photo with this attribute map (null: a photo without one) passes.
  bool matches(const LiveShootingPhotoAttributeMap* map) const;

  friend bool operator==(const PhotoComparisonFilterSpec&, const PhotoComparisonFilterSpec&) = default;
};

// JSON: {"constraints": [<attribute UUID>, [<choice>…], <attribute UUID>, [<choice>…], …]}, an array
// that alternates attribute and choice list because its keys are not texts. "constraints" is required;
// an odd length, a repeated attribute or a malformed element fails with invalidValue.
void to_json(nlohmann::json& j, const PhotoComparisonFilterSpec& spec);
void from_json(const nlohmann::json& j, PhotoComparisonFilterSpec& spec);

}  // namespace kelmora
