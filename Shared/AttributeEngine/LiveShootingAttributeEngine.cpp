/*
 * Changes a session's attribute catalog in place and keeps the photo assignments in step with it.
 * The add, rename, move and remove functions do all their checks before the first write, so an
 * error leaves the session as it was; replaceEditableCatalog writes first and validates last. Each
 * change that goes through raises the catalog revision once. Where a removal is allowed to drop
 * assignments, they are cleared along with the record they point to. An empty catalog or photo map
 * left by a removal is stored as an absent optional.
 */
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"

#include "Shared/AttributeEngine/LiveShootingAttributeEngineDetail.hpp"
#include "Shared/Text/UnicodeText.hpp"

#include <algorithm>
#include <unordered_set>

namespace kelmora {

namespace attribute_detail {

// Gives null both for a session without a catalog and for an ID that is not in it. The pointer
// leads into the session's vector, so it must not be used after an attribute is inserted or
// erased.
LiveShootingAttribute* findAttribute(LiveShootingSession& session, const UUID& attributeID) {
  if (!session.attributes) return nullptr;
  for (auto& attribute : *session.attributes) {
    if (attribute.attributeID == attributeID) return &attribute;
  }
  return nullptr;
}

const LiveShootingAttribute* findAttribute(const std::vector<LiveShootingAttribute>& catalog,
                                           const UUID& attributeID) {
  for (const auto& attribute : catalog) {
    if (attribute.attributeID == attributeID) return &attribute;
  }
  return nullptr;
}

// Composition runs last, on the lower-cased text. "É" as one code point and "E" followed by a
// combining accent both end as the same composed "é", so plain string comparison is enough.
std::string nameComparisonKey(std::string_view name) {
  return normalizedNFC(lowercased(trimmingWhitespaceAndNewlines(name)));
}

// Once the last entry is gone the optional itself is reset, so an empty outer map is not left
// behind.
void dropEmptyPhotoMaps(LiveShootingSession& session) {
  if (!session.photoAttributes) return;
  std::erase_if(*session.photoAttributes, [](const auto& entry) { return entry.second.isEmpty(); });
  if (session.photoAttributes->empty()) session.photoAttributes.reset();
}

}  // namespace attribute_detail

namespace LiveShootingAttributeEngine {

using attribute_detail::findAttribute;

namespace {

// The second field is 0 because these errors carry no photo count; the one that does is built with
// Error::referencedByPhotos.
std::unexpected<Error> fail(Error::Kind kind) {
  return std::unexpected(Error{kind, 0});
}

LiveShootingAttributeValue* findValue(LiveShootingAttribute& attribute, const UUID& valueID) {
  for (auto& value : attribute.values) {
    if (value.valueID == valueID) return &value;
  }
  return nullptr;
}

// Removes the attribute key from every photo map (or only where it holds `valueID`), then drops the
// photo maps left empty, also ones that were empty before. Never bumps the revision.
void clearAssignments(LiveShootingSession& session, const UUID& attributeID,
                      const std::optional<UUID>& valueID) {
  if (!session.photoAttributes) return;
  const auto key = attributeKey(attributeID);
  for (auto& [photoID, map] : *session.photoAttributes) {
    const auto it = map.byAttribute.find(key);
    if (it == map.byAttribute.end()) continue;
    // A photo map holds at most one value under an attribute's key, so one lookup per photo is
    // enough. With a valueID given, a photo that carries another value of the same attribute keeps
    // it.
    if (!valueID || it->second == *valueID) map.byAttribute.erase(it);
  }
  attribute_detail::dropEmptyPhotoMaps(session);
}

// Matches photos by the same condition as clearAssignments, so the photos counted for a refusal
// are the ones that clearing would change. Without a valueID, any value of the attribute counts.
std::vector<std::string> referencing(const LiveShootingSession& session, const UUID& attributeID,
                                     const std::optional<UUID>& valueID) {
  std::vector<std::string> photos;
  if (!session.photoAttributes) return photos;
  const auto key = attributeKey(attributeID);
  for (const auto& [photoID, map] : *session.photoAttributes) {
    const auto it = map.byAttribute.find(key);
    if (it != map.byAttribute.end() && (!valueID || it->second == *valueID)) photos.push_back(photoID);
  }
  // The map's order is byte order, which is code-point order for UTF-8; keys are unique.
  return photos;
}

}  // namespace

void bumpCatalogRevision(LiveShootingSession& session) {
  // An absent revision counts as 0, so the first change stores 1.
  session.attributesCatalogRevision = saturatingIncrement(session.attributesCatalogRevision.value_or(0));
}

// An attribute without a role compares unequal here and so is not protected.
bool isLegacyGroup(const LiveShootingAttribute& attribute) {
  return attribute.role == LiveShootingAttributeRole::legacyGroup;
}

bool allowsCatalogMutation(const LiveShootingAttribute& attribute) {
  return !isLegacyGroup(attribute);
}

// Refuses only a name that is empty after trimming; it does not compare the name with those of
// other attributes. The returned record is a copy, so changing it does not reach the session.
std::expected<LiveShootingAttribute, Error> addAttribute(LiveShootingSession& session,
                                                         std::string_view displayName,
                                                         std::optional<LiveShootingAttributeRole> role) {
  auto name = trimmingWhitespaceAndNewlines(displayName);
  if (name.empty()) return fail(Error::Kind::invalidDisplayName);
  // Creates the catalog only after the name has passed, so a refused call does not leave an empty
  // one behind.
  auto& catalog = session.attributes ? *session.attributes : session.attributes.emplace();
  LiveShootingAttribute attribute{
      UUID::random(), std::move(name), attribute_detail::nextSortOrder(catalog), Date::now(), {}, role};
  catalog.push_back(attribute);
  bumpCatalogRevision(session);
  return attribute;
}

// Adding a name that the attribute already has, compared by key, succeeds and returns the stored
// value. In that case the given valueID and legacyGroupID are not used and the revision stays put,
// so callers must use the ID of the returned value, not the one they passed in.
std::expected<LiveShootingAttributeValue, Error> addValue(LiveShootingSession& session,
                                                          const UUID& attributeID,
                                                          std::string_view displayName,
                                                          const std::optional<UUID>& legacyGroupID,
                                                          const std::optional<UUID>& valueID) {
  auto name = trimmingWhitespaceAndNewlines(displayName);
  if (name.empty()) return fail(Error::Kind::invalidDisplayName);
  auto* attribute = findAttribute(session, attributeID);
  if (!attribute) return fail(Error::Kind::attributeNotFound);
  // The legacy attribute takes new values only when they are tied to a legacy group.
  if (isLegacyGroup(*attribute) && !legacyGroupID) return fail(Error::Kind::legacyAttributeProtected);
  const auto key = attribute_detail::nameComparisonKey(name);
  for (const auto& existing : attribute->values) {
    if (attribute_detail::nameComparisonKey(existing.displayName) == key) return existing;
  }
  // Comes after the name comparison on purpose of order: repeating a call with the same ID and
  // name returns the stored value, and only the same ID under a different name is an error.
  if (valueID && findValue(*attribute, *valueID)) return fail(Error::Kind::duplicateValueForAttribute);
  LiveShootingAttributeValue value{valueID.value_or(UUID::random()), std::move(name),
                                   attribute_detail::nextSortOrder(attribute->values), Date::now(),
                                   legacyGroupID};
  attribute->values.push_back(value);
  bumpCatalogRevision(session);
  return value;
}

// The revision rises even if the new name equals the old one. Other attributes' names are not
// compared.
Outcome renameAttribute(LiveShootingSession& session, const UUID& attributeID, std::string_view displayName) {
  auto name = trimmingWhitespaceAndNewlines(displayName);
  if (name.empty()) return fail(Error::Kind::invalidDisplayName);
  auto* attribute = findAttribute(session, attributeID);
  if (!attribute) return fail(Error::Kind::attributeNotFound);
  if (isLegacyGroup(*attribute)) return fail(Error::Kind::legacyAttributeProtected);
  attribute->displayName = std::move(name);
  bumpCatalogRevision(session);
  return {};
}

Outcome renameValue(LiveShootingSession& session, const UUID& attributeID, const UUID& valueID,
                    std::string_view displayName) {
  auto name = trimmingWhitespaceAndNewlines(displayName);
  if (name.empty()) return fail(Error::Kind::invalidDisplayName);
  auto* attribute = findAttribute(session, attributeID);
  if (!attribute) return fail(Error::Kind::attributeNotFound);
  if (isLegacyGroup(*attribute)) return fail(Error::Kind::legacyAttributeProtected);
  auto* value = findValue(*attribute, valueID);
  if (!value) return fail(Error::Kind::valueNotFound);
  // Photos refer to values by ID, so a rename leaves their assignments alone.
  value->displayName = std::move(name);
  bumpCatalogRevision(session);
  return {};
}

namespace {

// Takes the element at `from` out and inserts it at `to` (counted without it), then numbers the list
// in its new list order.
template <class Record>
void moveAndNumber(std::vector<Record>& records, std::size_t from, std::size_t to) {
  auto moved = std::move(records[from]);
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(from));
  // The erase has shortened the list by one, so the highest allowed `to` is now its end. Moving A
  // from 0 to 2 in A, B, C leaves B, C, and the insert at 2 gives B, C, A.
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  for (std::size_t i = 0; i < records.size(); ++i) records[i].sortOrder = static_cast<std::int64_t>(i);
}

// The record must be an element of this very vector, and the index must be taken before the vector
// changes.
template <class Record>
std::size_t indexOf(const std::vector<Record>& records, const Record* record) {
  return static_cast<std::size_t>(record - records.data());
}

}  // namespace

// The position is an index into the whole stored list, legacy attributes included, and not a
// sortOrder or an offset. With 3 attributes, 0 to 2 are valid and 3 is refused.
Outcome moveAttribute(LiveShootingSession& session, const UUID& attributeID, std::int64_t position) {
  auto* attribute = findAttribute(session, attributeID);
  if (!attribute) return fail(Error::Kind::attributeNotFound);
  if (isLegacyGroup(*attribute)) return fail(Error::Kind::legacyAttributeProtected);
  auto& catalog = *session.attributes;
  if (position < 0 || static_cast<std::uint64_t>(position) >= catalog.size())
    return fail(Error::Kind::invalidIndex);
  moveAndNumber(catalog, indexOf(catalog, attribute), static_cast<std::size_t>(position));
  bumpCatalogRevision(session);
  return {};
}

Outcome moveValue(LiveShootingSession& session, const UUID& attributeID, const UUID& valueID,
                  std::int64_t position) {
  auto* attribute = findAttribute(session, attributeID);
  if (!attribute) return fail(Error::Kind::attributeNotFound);
  if (isLegacyGroup(*attribute)) return fail(Error::Kind::legacyAttributeProtected);
  auto* value = findValue(*attribute, valueID);
  if (!value) return fail(Error::Kind::valueNotFound);
  auto& values = attribute->values;
  // Valid positions end at the last value, since the moved value is itself one of those counted.
  if (position < 0 || static_cast<std::uint64_t>(position) >= values.size())
    return fail(Error::Kind::invalidIndex);
  moveAndNumber(values, indexOf(values, static_cast<const LiveShootingAttributeValue*>(value)),
                static_cast<std::size_t>(position));
  bumpCatalogRevision(session);
  return {};
}

// Under rejectIfReferenced a single photo with any value of the attribute stops the removal, and
// the error carries the number of such photos. Under the other policy those assignments are
// cleared first.
Outcome removeAttribute(LiveShootingSession& session, const UUID& attributeID,
                        LiveShootingAttributeDeletePolicy policy) {
  auto* attribute = findAttribute(session, attributeID);
  if (!attribute) return fail(Error::Kind::attributeNotFound);
  if (isLegacyGroup(*attribute)) return fail(Error::Kind::legacyAttributeProtected);
  if (policy == LiveShootingAttributeDeletePolicy::rejectIfReferenced) {
    const auto photos = referencing(session, attributeID, std::nullopt);
    if (!photos.empty())
      return std::unexpected(Error::referencedByPhotos(static_cast<std::int64_t>(photos.size())));
  } else {
    clearAssignments(session, attributeID, std::nullopt);
  }
  auto& catalog = *session.attributes;
  // The erase shifts or destroys elements, so the `attribute` pointer from above must not be used
  // from here on.
  std::erase_if(catalog, [&](const auto& a) { return a.attributeID == attributeID; });
  if (catalog.empty()) {
    session.attributes.reset();
  } else {
    attribute_detail::renumberInCatalogOrder(catalog);
  }
  bumpCatalogRevision(session);
  return {};
}

Outcome removeValue(LiveShootingSession& session, const UUID& attributeID, const UUID& valueID,
                    LiveShootingAttributeDeletePolicy policy) {
  auto* attribute = findAttribute(session, attributeID);
  if (!attribute) return fail(Error::Kind::attributeNotFound);
  if (isLegacyGroup(*attribute)) return fail(Error::Kind::legacyAttributeProtected);
  if (!findValue(*attribute, valueID)) return fail(Error::Kind::valueNotFound);
  if (policy == LiveShootingAttributeDeletePolicy::rejectIfReferenced) {
    const auto photos = referencing(session, attributeID, valueID);
    if (!photos.empty())
      return std::unexpected(Error::referencedByPhotos(static_cast<std::int64_t>(photos.size())));
  } else {
    // Touches only the photo maps, so `attribute` still points at its record for the erase below.
    clearAssignments(session, attributeID, valueID);
  }
  std::erase_if(attribute->values, [&](const auto& v) { return v.valueID == valueID; });
  // The attribute stays in the catalog even when its last value has gone.
  attribute_detail::renumberInCatalogOrder(attribute->values);
  bumpCatalogRevision(session);
  return {};
}

// Lists photos that hold any value of the attribute, each once. An ID no photo uses gives an empty
// list, not an error.
std::vector<std::string> photosReferencing(const LiveShootingSession& session, const UUID& attributeID) {
  return referencing(session, attributeID, std::nullopt);
}

std::vector<std::string> photosReferencing(const LiveShootingSession& session, const UUID& attributeID,
                                           const UUID& valueID) {
  return referencing(session, attributeID, valueID);
}

// Takes the edited list as the full new set of editable attributes: whatever it leaves out is
// deleted, together with its photo assignments. Assignments to records whose IDs remain are kept,
// so an edit must carry the IDs over. The legacy attributes come from the session itself.
Outcome replaceEditableCatalog(LiveShootingSession& session,
                               const std::vector<LiveShootingAttribute>& edited) {
  std::vector<LiveShootingAttribute> legacy;
  std::vector<LiveShootingAttribute> editable;
  if (session.attributes) {
    for (const auto& attribute : *session.attributes) {
      (isLegacyGroup(attribute) ? legacy : editable).push_back(attribute);
    }
  }
  std::unordered_set<UUID> editedIDs;
  for (const auto& attribute : edited) editedIDs.insert(attribute.attributeID);

  // An attribute missing from the edited list loses its assignments in every photo, whatever their
  // value.
  for (const auto& current : editable) {
    if (!editedIDs.contains(current.attributeID))
      clearAssignments(session, current.attributeID, std::nullopt);
  }
  // For attributes that stay, only dropped values are cleared. With stored values 1, 2 and edited
  // values 2, 3, photos holding 1 lose it and photos holding 2 keep it. A newly added attribute
  // has no stored values to compare.
  for (const auto& attribute : edited) {
    const auto* current = findAttribute(editable, attribute.attributeID);
    if (!current) continue;
    std::unordered_set<UUID> keptValues;
    for (const auto& value : attribute.values) keptValues.insert(value.valueID);
    for (const auto& value : current->values) {
      if (!keptValues.contains(value.valueID))
        clearAssignments(session, attribute.attributeID, value.valueID);
    }
  }

  std::vector<LiveShootingAttribute> result;
  for (const auto& attribute : edited) {
    // Entries with a role are passed over, so the edited list cannot change or double the legacy
    // attributes added below.
    if (attribute.role) continue;
    auto normalised = attribute;
    // Attributes are numbered by their place in the edited list, so the caller must pass them in
    // the wanted order; their values are numbered in catalog order instead.
    normalised.sortOrder = static_cast<std::int64_t>(result.size());
    attribute_detail::renumberInCatalogOrder(normalised.values);
    for (auto& value : normalised.values) value.legacyGroupID.reset();
    result.push_back(std::move(normalised));
  }
  // Taken before the loop, because result grows with each legacy attribute. With 2 editable
  // attributes the legacy ones get 2, 3 and so on.
  const auto keptCount = result.size();
  for (std::size_t i = 0; i < legacy.size(); ++i) {
    legacy[i].sortOrder = static_cast<std::int64_t>(keptCount + i);
    result.push_back(std::move(legacy[i]));
  }
  if (result.empty()) {
    session.attributes.reset();
  } else {
    session.attributes = std::move(result);
  }
  bumpCatalogRevision(session);

  // Checks the session with the new catalog, cleared assignments and raised revision already in
  // place. An error does not restore the earlier state, so a caller who needs that state must keep
  // a copy.
  if (!validate(session).isClean()) return fail(Error::Kind::catalogValidationFailed);
  return {};
}

}  // namespace LiveShootingAttributeEngine
}  // namespace kelmora
