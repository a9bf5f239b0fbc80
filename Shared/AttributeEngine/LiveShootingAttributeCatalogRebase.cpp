/*
 * Merges three catalogs by UUID in two passes. The first walks the edited attributes and adds to
 * each the values that only its stored counterpart has; the second appends stored attributes that
 * neither other list knows. Positions in the merged list become the new sortOrder.
 */
#include "Shared/AttributeEngine/LiveShootingAttributeCatalogRebase.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "Shared/AttributeEngine/LiveShootingAttributeCatalogEditing.hpp"

namespace kelmora::LiveShootingAttributeCatalogRebase {

namespace {

const LiveShootingAttribute* find(const std::vector<LiveShootingAttribute>& catalog, const UUID& id) {
  auto it = std::find_if(catalog.begin(), catalog.end(), [&](const auto& a) { return a.attributeID == id; });
  return it == catalog.end() ? nullptr : &*it;
}

}  // namespace

std::vector<LiveShootingAttribute> rebased(const std::vector<LiveShootingAttribute>& original,
                                           const std::vector<LiveShootingAttribute>& edited,
                                           const std::vector<LiveShootingAttribute>& current) {
  using LiveShootingAttributeCatalogEditing::comparisonKey;
  std::vector<LiveShootingAttribute> result;
  for (const auto& attribute : inCatalogOrder(edited)) {
    if (attribute.role) continue;
    LiveShootingAttribute merged = attribute;
    merged.values = inCatalogOrder(merged.values);
    const auto* stored = find(current, attribute.attributeID);
    if (stored != nullptr) {
      const auto* opened = find(original, attribute.attributeID);
      // Holds the IDs from the opened and the edited attribute, so a value the editor deleted
      // counts as known and does not return. Opened 1, 2, edited 1, 3 and stored 1, 2, 4 leave
      // only 4 as gained.
      std::set<UUID> known;
      if (opened != nullptr) {
        for (const auto& value : opened->values) known.insert(value.valueID);
      }
      for (const auto& value : attribute.values) known.insert(value.valueID);
      std::vector<LiveShootingAttributeValue> gained;
      std::set<std::string> gainedNames;
      for (const auto& value : inCatalogOrder(stored->values)) {
        if (known.contains(value.valueID)) continue;
        gained.push_back(value);
        gainedNames.insert(comparisonKey(value.displayName));
      }
      std::erase_if(merged.values, [&](const LiveShootingAttributeValue& value) {
        // A value that was there at opening stays even if a gained one has the same name; only the
        // editor's own additions give way.
        const bool addedByEditor = opened == nullptr || opened->value(value.valueID) == nullptr;
        return addedByEditor && gainedNames.contains(comparisonKey(value.displayName));
      });
      for (auto& value : gained) merged.values.push_back(std::move(value));
      // Gained values bring their stored sortOrder, which may clash with the edited ones.
      for (std::size_t i = 0; i < merged.values.size(); ++i) merged.values[i].sortOrder = std::int64_t(i);
    }
    merged.sortOrder = std::int64_t(result.size());
    result.push_back(std::move(merged));
  }
  for (const auto& attribute : inCatalogOrder(current)) {
    // An attribute in the original but not in the edited list was deleted by the editor and must
    // not come back.
    if (attribute.role || find(original, attribute.attributeID) != nullptr ||
        find(edited, attribute.attributeID) != nullptr) {
      continue;
    }
    result.push_back(attribute);
    result.back().sortOrder = std::int64_t(result.size() - 1);
  }
  return result;
}

}  // namespace kelmora::LiveShootingAttributeCatalogRebase
