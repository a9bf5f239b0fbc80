/*
 * Splits the filmstrip into sections by the values of one attribute. `group` walks the candidate
 * attributes in sort order and has `sections` build each one's groups, until an attribute yields
 * at least two. Photos keep their input order within a section, and the photos without a listed
 * value form the last one. The catalog is sorted through pointers and stays unchanged, while the
 * results hold their own IDs and titles.
 */
#include "Shared/Filmstrip/FilmstripAttributeGrouping.hpp"

#include <algorithm>
#include <unordered_map>

namespace kelmora {

std::vector<std::string> FilmstripAttributeGroupingResult::orderedPhotoIDs() const {
  std::vector<std::string> ids;
  for (const auto& group : groups) {
    ids.insert(ids.end(), group.photoIDs.begin(), group.photoIDs.end());
  }
  return ids;
}

namespace FilmstripAttributeGrouping {

std::vector<FilmstripAttributeGroup> sections(const std::vector<Photo>& photos,
                                              const LiveShootingAttribute& attribute) {
  std::vector<const LiveShootingAttributeValue*> values;
  for (const auto& value : attribute.values) values.push_back(&value);
  // The stable sort keeps values with equal sortOrder in catalog order.
  std::stable_sort(values.begin(), values.end(),
                   [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });

  // Maps a value ID to its index in `byValue`. An index stays right while the vector grows, where
  // a pointer to an element could dangle.
  std::unordered_map<UUID, std::size_t> slot;
  std::vector<FilmstripAttributeGroup> byValue;
  for (const auto* value : values) {
    // When a value ID occurs twice, the first in sort order supplies the title and position.
    if (slot.contains(value->valueID)) continue;
    slot.emplace(value->valueID, byValue.size());
    byValue.push_back({value->valueID, value->displayName, {}});
  }
  FilmstripAttributeGroup unassigned;
  // Assignments are keyed by UUID text, so the attribute's ID is converted once, before the loop.
  const std::string key = attribute.attributeID.string();
  for (const auto& [id, assignments] : photos) {
    std::optional<UUID> valueID;
    // A photo may come with a null assignments pointer; it then counts as having no value.
    if (assignments) {
      if (auto it = assignments->find(key); it != assignments->end()) valueID = it->second;
    }
    auto found = valueID ? slot.find(*valueID) : slot.end();
    if (found == slot.end()) {
      // A value the catalog no longer lists counts as no value: it has no section to go to.
      unassigned.photoIDs.push_back(id);
    } else {
      byValue[found->second].photoIDs.push_back(id);
    }
  }
  std::vector<FilmstripAttributeGroup> result;
  // Groups are moved out only after all photos are placed, because `slot` refers to positions in
  // `byValue`. With values A, B and C, photos only in B and one photo without a value, the result
  // is B, then unassigned.
  for (auto& group : byValue) {
    if (!group.photoIDs.empty()) result.push_back(std::move(group));
  }
  if (!unassigned.photoIDs.empty()) result.push_back(std::move(unassigned));
  return result;
}

std::optional<FilmstripAttributeGroupingResult> group(const std::vector<Photo>& photos,
                                                      const std::vector<LiveShootingAttribute>& catalog,
                                                      const LiveShootingAttributeBrowseFilter& filter,
                                                      const FilmstripGroupingMode& mode) {
  if (mode.kind == FilmstripGroupingMode::Kind::none) return std::nullopt;
  std::vector<const LiveShootingAttribute*> sorted;
  for (const auto& attribute : catalog) sorted.push_back(&attribute);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });
  for (const auto* attribute : sorted) {
    // In attribute mode, attributes with another ID are passed over, so none replaces a chosen one
    // that gives fewer than two sections. In the other mode a filter entry with an empty set
    // counts as no constraint.
    if (mode.kind == FilmstripGroupingMode::Kind::attribute) {
      if (attribute->attributeID != mode.attributeID) continue;
    } else if (auto it = filter.constraints.find(attribute->attributeID);
               it != filter.constraints.end() && !it->second.empty()) {
      continue;
    }
    auto groups = sections(photos, *attribute);
    // The unassigned section counts as well, so one used value plus some photos without a value is
    // enough.
    if (groups.size() > 1) {
      return FilmstripAttributeGroupingResult{attribute->attributeID, attribute->displayName,
                                              std::move(groups)};
    }
  }
  return std::nullopt;
}

}  // namespace FilmstripAttributeGrouping

}  // namespace kelmora
