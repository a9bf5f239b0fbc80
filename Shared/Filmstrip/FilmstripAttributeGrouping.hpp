#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Filmstrip/FilmstripGroupingMode.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// One section of a grouped filmstrip: the photos carrying one value of the grouping attribute, or
// (no value ID, no title) the photos without a value.
struct FilmstripAttributeGroup {
  std::optional<UUID> valueID;
  std::optional<std::string> title;
  std::vector<std::string> photoIDs;

  // The section's key, also its fold key: the value's upper-case UUID text, or "unassigned".
  std::string id() const { return valueID ? valueID->string() : std::string("unassigned"); }
  friend bool operator==(const FilmstripAttributeGroup&, const FilmstripAttributeGroup&) = default;
};

struct FilmstripAttributeGroupingResult {
  UUID attributeID;
  std::string attributeName;
  std::vector<FilmstripAttributeGroup> groups;

  // Every group's photo IDs, group after group.
  std::vector<std::string> orderedPhotoIDs() const;
  friend bool operator==(const FilmstripAttributeGroupingResult&,
                         const FilmstripAttributeGroupingResult&) = default;
};

// Groups the filmstrip by an attribute's values.
namespace FilmstripAttributeGrouping {

// A photo and its assignments (attribute UUID text -> value UUID), in filmstrip order.
using Photo = std::pair<std::string, const std::map<std::string, UUID>*>;

// The grouping to show, or none: with `none` never; with `attribute` only that attribute; with
// `automatic` the catalog attributes (by sortOrder) the filter does not constrain. The first candidate
// with more than one section wins.
std::optional<FilmstripAttributeGroupingResult> group(const std::vector<Photo>& photos,
                                                      const std::vector<LiveShootingAttribute>& catalog,
                                                      const LiveShootingAttributeBrowseFilter& filter,
                                                      const FilmstripGroupingMode& mode);

// One group per value that has photos (values by sortOrder, photos in the given order), then one
// for the photos without a value when there are any.
std::vector<FilmstripAttributeGroup> sections(const std::vector<Photo>& photos,
                                              const LiveShootingAttribute& attribute);

}  // namespace FilmstripAttributeGrouping

}  // namespace kelmora
