/*
 * Computes catalog edits on copies, so the catalog passed in stays as it was and a refused edit
 * costs nothing. Adding, removing and moving an attribute rebuild the list from two parts, the
 * attributes without a role and those with one, and join and number them again. Renames and value
 * edits instead copy the whole catalog and change one record inside the copy. New names pass
 * through one shared check against the names already there. Committing drafts chains the add
 * functions over one growing result and hands that out only when no name collides.
 */
#include "Shared/AttributeEngine/LiveShootingAttributeCatalogEditing.hpp"

#include "Shared/AttributeEngine/LiveShootingAttributeEngineDetail.hpp"
#include "Shared/Text/UnicodeText.hpp"

#include <algorithm>

namespace kelmora::LiveShootingAttributeCatalogEditing {

namespace {

// A role of whatever kind puts an attribute in this group. The records keep their list order and
// are not sorted, unlike those from editable().
Catalog legacyOf(const Catalog& catalog) {
  Catalog legacy;
  for (const auto& attribute : catalog) {
    if (attribute.role) legacy.push_back(attribute);
  }
  return legacy;
}

// List position decides the number and the old sortOrder values are overwritten, so callers must
// pass the attributes already in the wanted order. Two editable attributes and one legacy
// attribute get 0, 1 and 2.
Catalog renumbered(Catalog attributes, const Catalog& legacy) {
  attributes.insert(attributes.end(), legacy.begin(), legacy.end());
  for (std::size_t i = 0; i < attributes.size(); ++i) attributes[i].sortOrder = static_cast<std::int64_t>(i);
  return attributes;
}

// Serves attributes and values alike, as both offer id() and displayName. A collision reports the
// stored spelling, not the typed one: " Red " against a stored "red" gives duplicate with the text
// "red".
template <class Record>
LiveShootingAttributeNameCheck check(std::string_view name, const std::vector<Record>& records,
                                     const std::optional<UUID>& excluding) {
  auto trimmed = trimmingWhitespaceAndNewlines(name);
  if (trimmed.empty()) return {LiveShootingAttributeNameCheck::Kind::empty, {}};
  const auto key = comparisonKey(trimmed);
  for (const auto& record : records) {
    // Skipping the record being renamed lets it take a new spelling of its own name, such as "red"
    // to "Red".
    if (excluding && record.id() == *excluding) continue;
    if (comparisonKey(record.displayName) == key) {
      return {LiveShootingAttributeNameCheck::Kind::duplicate, record.displayName};
    }
  }
  return {LiveShootingAttributeNameCheck::Kind::valid, std::move(trimmed)};
}

// The pointer leads into the catalog's own storage, so it holds only until that vector grows,
// shrinks or goes away.
LiveShootingAttribute* find(Catalog& catalog, const UUID& attributeID) {
  for (auto& attribute : catalog) {
    if (attribute.attributeID == attributeID) return &attribute;
  }
  return nullptr;
}

// Needs a list that is not empty and a position inside it. With 5 records and position 3, an
// offset of 4 exceeds the 1 step left and gives 4, an offset of -5 gives 0, and -2 gives 1.
std::int64_t clampedTarget(std::size_t position, std::int64_t offset, std::size_t count) {
  const auto last = static_cast<std::int64_t>(count) - 1;
  const auto p = static_cast<std::int64_t>(position);
  // Offsets far outside the list must not overflow on the way to the clamp.
  if (offset > last - p) return last;
  if (offset < -p) return 0;
  return p + offset;
}

}  // namespace

// The engine's addValue compares names by this same key, so both sides agree on which names are
// equal.
std::string comparisonKey(std::string_view name) {
  return attribute_detail::nameComparisonKey(name);
}

// Looks at the whole catalog, so the name of an attribute with a role is taken too, although
// editable() leaves that attribute out.
LiveShootingAttributeNameCheck checkAttributeName(std::string_view name, const Catalog& catalog,
                                                  const std::optional<UUID>& excluding) {
  return check(name, catalog, excluding);
}

// Only this attribute's values count, so two attributes may each have a value of the same name.
LiveShootingAttributeNameCheck checkValueName(std::string_view name, const LiveShootingAttribute& attribute,
                                              const std::optional<UUID>& excluding) {
  return check(name, attribute.values, excluding);
}

Catalog editable(const Catalog& catalog) {
  Catalog result;
  for (const auto& attribute : catalog) {
    if (!attribute.role) result.push_back(attribute);
  }
  return inCatalogOrder(std::move(result));
}

std::optional<std::pair<Catalog, UUID>> addingAttribute(std::string_view name, const Catalog& catalog,
                                                        const UUID& attributeID) {
  auto verdict = checkAttributeName(name, catalog);
  if (verdict.kind != LiveShootingAttributeNameCheck::Kind::valid) return std::nullopt;
  auto attributes = editable(catalog);
  // The list is in catalog order by now, so appending puts the new attribute last among the
  // editable ones. The joining step then numbers it again, ahead of the legacy ones.
  attributes.push_back({attributeID,
                        std::move(verdict.text),
                        static_cast<std::int64_t>(attributes.size()),
                        Date::now(),
                        {},
                        std::nullopt});
  return std::pair{renumbered(std::move(attributes), legacyOf(catalog)), attributeID};
}

// An attribute that is not found and a name that is refused give the same empty result. A caller
// who must tell the user why asks checkValueName first, as committingDrafts does.
std::optional<Catalog> addingValue(std::string_view name, const UUID& attributeID, const Catalog& catalog,
                                   const UUID& valueID) {
  auto result = catalog;
  auto* attribute = find(result, attributeID);
  if (!attribute) return std::nullopt;
  auto verdict = checkValueName(name, *attribute);
  if (verdict.kind != LiveShootingAttributeNameCheck::Kind::valid) return std::nullopt;
  attribute->values = inCatalogOrder(std::move(attribute->values));
  attribute->values.push_back({valueID, std::move(verdict.text),
                               static_cast<std::int64_t>(attribute->values.size()), Date::now(),
                               std::nullopt});
  return result;
}

std::optional<Catalog> renamingAttribute(const UUID& attributeID, std::string_view name,
                                         const Catalog& catalog) {
  auto result = catalog;
  auto* attribute = find(result, attributeID);
  if (!attribute) return std::nullopt;
  // Passing the attribute's own ID keeps its present name from counting as a collision. Position
  // and sortOrder stay as they are.
  auto verdict = checkAttributeName(name, catalog, attributeID);
  if (verdict.kind != LiveShootingAttributeNameCheck::Kind::valid) return std::nullopt;
  attribute->displayName = std::move(verdict.text);
  return result;
}

std::optional<Catalog> renamingValue(const UUID& valueID, const UUID& attributeID, std::string_view name,
                                     const Catalog& catalog) {
  auto result = catalog;
  auto* attribute = find(result, attributeID);
  if (!attribute) return std::nullopt;
  auto value = std::find_if(attribute->values.begin(), attribute->values.end(),
                            [&](const auto& v) { return v.valueID == valueID; });
  if (value == attribute->values.end()) return std::nullopt;
  // The check only reads the attribute, so the iterator found above is still good for the write
  // below.
  auto verdict = checkValueName(name, *attribute, valueID);
  if (verdict.kind != LiveShootingAttributeNameCheck::Kind::valid) return std::nullopt;
  value->displayName = std::move(verdict.text);
  return result;
}

// Erases from the editable part alone and takes the legacy part from the input. An ID that matches
// nothing there still gives a sorted and renumbered catalog.
Catalog removingAttribute(const UUID& attributeID, const Catalog& catalog) {
  auto attributes = editable(catalog);
  std::erase_if(attributes, [&](const auto& a) { return a.attributeID == attributeID; });
  return renumbered(std::move(attributes), legacyOf(catalog));
}

Catalog removingValue(const UUID& valueID, const UUID& attributeID, const Catalog& catalog) {
  auto result = catalog;
  auto* attribute = find(result, attributeID);
  if (!attribute) return result;
  auto values = inCatalogOrder(std::move(attribute->values));
  std::erase_if(values, [&](const auto& v) { return v.valueID == valueID; });
  // Closes the gap: orders 0, 1, 2 without the middle one become 0, 1. addingValue numbers by
  // count, so with 0, 2 left standing the next value would get a second 2.
  for (std::size_t i = 0; i < values.size(); ++i) values[i].sortOrder = static_cast<std::int64_t>(i);
  attribute->values = std::move(values);
  return result;
}

// The offset counts places among the editable attributes only. The ID of an attribute with a role
// is not found there, so the catalog comes back as it was.
Catalog movingAttribute(const UUID& attributeID, std::int64_t offset, const Catalog& catalog) {
  auto attributes = editable(catalog);
  const auto it = std::find_if(attributes.begin(), attributes.end(),
                               [&](const auto& a) { return a.attributeID == attributeID; });
  if (it == attributes.end()) return catalog;
  const auto p = static_cast<std::size_t>(it - attributes.begin());
  const auto target = static_cast<std::size_t>(clampedTarget(p, offset, attributes.size()));
  if (target == p) return catalog;
  auto moved = std::move(attributes[p]);
  attributes.erase(attributes.begin() + static_cast<std::ptrdiff_t>(p));
  // The target is the final index and needs no correction after the erase. Moving A by 2 in A, B,
  // C, D leaves B, C, D, and inserting at 2 gives B, C, A, D.
  attributes.insert(attributes.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
  return renumbered(std::move(attributes), legacyOf(catalog));
}

Catalog movingValue(const UUID& valueID, const UUID& attributeID, std::int64_t offset,
                    const Catalog& catalog) {
  auto result = catalog;
  auto* attribute = find(result, attributeID);
  if (!attribute) return catalog;
  // Sorts a copy of the values, so the offset counts places in catalog order, whatever order they
  // are stored in.
  auto values = inCatalogOrder(attribute->values);
  const auto it =
      std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.valueID == valueID; });
  if (it == values.end()) return catalog;
  const auto p = static_cast<std::size_t>(it - values.begin());
  const auto target = static_cast<std::size_t>(clampedTarget(p, offset, values.size()));
  if (target == p) return catalog;
  auto moved = std::move(values[p]);
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(p));
  values.insert(values.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
  for (std::size_t i = 0; i < values.size(); ++i) values[i].sortOrder = static_cast<std::int64_t>(i);
  attribute->values = std::move(values);
  return result;
}

// Drafts are looked up per editable attribute, so an entry under another ID is ignored. On a
// collision the returned catalog is empty and the edits gathered so far are dropped, so callers
// must look at the kind before they use the catalog.
DraftCommit committingDrafts(std::string_view newAttributeName,
                             const std::map<UUID, std::string>& valueDrafts, const Catalog& catalog) {
  using Check = LiveShootingAttributeNameCheck::Kind;
  auto result = catalog;
  for (const auto& attribute : editable(catalog)) {
    const auto draft = valueDrafts.find(attribute.attributeID);
    const std::string_view text =
        draft == valueDrafts.end() ? std::string_view{} : std::string_view(draft->second);
    // Checking against the attribute from the input is enough, since each attribute takes at most
    // one draft and the drafts of others don't touch its values.
    const auto verdict = checkValueName(text, attribute);
    if (verdict.kind == Check::empty) continue;
    if (verdict.kind == Check::duplicate) {
      return {DraftCommit::Kind::duplicateValue, {}, attribute.attributeID, verdict.text};
    }
    if (auto added = addingValue(text, attribute.attributeID, result, UUID::random()))
      result = std::move(*added);
  }
  // An empty name is no error here: no attribute is added and the value drafts are still
  // committed.
  const auto verdict = checkAttributeName(newAttributeName, result);
  if (verdict.kind == Check::duplicate) return {DraftCommit::Kind::duplicateAttribute, {}, {}, verdict.text};
  if (verdict.kind == Check::valid) {
    if (auto added = addingAttribute(newAttributeName, result, UUID::random()))
      result = std::move(added->first);
  }
  return {DraftCommit::Kind::committed, std::move(result), {}, {}};
}

}  // namespace kelmora::LiveShootingAttributeCatalogEditing
