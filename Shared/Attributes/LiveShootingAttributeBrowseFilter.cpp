/*
 * Tests photos against the attribute choices wanted of them and edits those choices. The
 * constructor and the editing methods either cut their input with singleChoice or build a
 * one-element set, and they erase an entry instead of storing an empty set. Two forms of matches
 * only fetch a photo's map and pass a pointer to the third, which decides. The catalog plays a
 * part only in sanitize and matchingPhoto, so after a catalog change stale choices keep filtering
 * until sanitize runs.
 */
#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"

#include <unordered_map>
#include <unordered_set>

namespace kelmora {

LiveShootingAttributeBrowseFilter::LiveShootingAttributeBrowseFilter(const std::map<UUID, Choices>& given) {
  for (const auto& [attributeID, choices] : given) {
    if (!choices.empty()) constraints.emplace(attributeID, singleChoice(choices));
  }
}

// An entry count would not do here, because a directly assigned map can hold entries whose sets
// are empty.
bool LiveShootingAttributeBrowseFilter::isActive() const {
  for (const auto& [attributeID, choices] : constraints) {
    if (!choices.empty()) return true;
  }
  return false;
}

bool LiveShootingAttributeBrowseFilter::matches(const LiveShootingPhotoAttributeMap* map) const {
  // Attributes combine with "and", the choices inside one set with "or": {A: {V1, V2}, B: {V3}}
  // passes a photo with A=V2 and B=V3, but not one with A=V2 alone.
  for (const auto& [attributeID, choices] : constraints) {
    if (choices.empty()) continue;
    // A missing map and a map without this attribute both give none, which equals the `unassigned`
    // choice. Such a photo therefore passes {unassigned} and fails {V1}.
    const std::optional<UUID> held = map ? map->valueID(attributeID) : std::nullopt;
    // A choice fits exactly when its optional value equals what the photo holds.
    if (!choices.contains(LiveShootingAttributeFilterChoice{held})) return false;
  }
  return true;
}

bool LiveShootingAttributeBrowseFilter::matches(
    const std::optional<LiveShootingPhotoAttributeMap>& map) const {
  return matches(map ? &*map : nullptr);
}

bool LiveShootingAttributeBrowseFilter::matches(const std::string& photoID,
                                                const PhotoAttributes& photoAttributes) const {
  // A shooting without attribute maps is treated like a photo without values, so `unassigned`
  // choices still pass.
  if (!photoAttributes) return matches(static_cast<const LiveShootingPhotoAttributeMap*>(nullptr));
  const auto it = photoAttributes->find(photoID);
  return matches(it == photoAttributes->end() ? nullptr : &it->second);
}

LiveShootingAttributeBrowseFilter::Choices LiveShootingAttributeBrowseFilter::choices(
    const UUID& attributeID) const {
  const auto it = constraints.find(attributeID);
  return it == constraints.end() ? Choices{} : it->second;
}

// Gives 0 or 1 for entries made by the members; only a directly assigned set can give more.
std::size_t LiveShootingAttributeBrowseFilter::selectedCount(const UUID& attributeID) const {
  const auto it = constraints.find(attributeID);
  return it == constraints.end() ? 0 : it->second.size();
}

// None lifts the restriction here; it does not ask for photos without a value. That takes the
// `unassigned` choice, through the other overload or toggle.
void LiveShootingAttributeBrowseFilter::set(const UUID& attributeID, const std::optional<UUID>& valueID) {
  if (!valueID) {
    constraints.erase(attributeID);
  } else {
    constraints.insert_or_assign(attributeID, Choices{LiveShootingAttributeFilterChoice::value(*valueID)});
  }
}

void LiveShootingAttributeBrowseFilter::set(const UUID& attributeID, const Choices& given) {
  // As `unassigned` sorts first, {unassigned, V1} is cut to `unassigned` and V1 is lost.
  auto cut = singleChoice(given);
  if (cut.empty()) {
    constraints.erase(attributeID);
  } else {
    constraints.insert_or_assign(attributeID, std::move(cut));
  }
}

void LiveShootingAttributeBrowseFilter::toggle(const UUID& attributeID,
                                               const LiveShootingAttributeFilterChoice& choice) {
  const auto it = constraints.find(attributeID);
  // The size test must come before the dereference, since a directly assigned set may be empty. A
  // set {V1, V2} toggled with V1 is first narrowed to {V1}; a second toggle removes the entry.
  if (it != constraints.end() && it->second.size() == 1 && *it->second.begin() == choice) {
    constraints.erase(it);
  } else {
    constraints.insert_or_assign(attributeID, Choices{choice});
  }
}

void LiveShootingAttributeBrowseFilter::sanitize(const std::vector<LiveShootingAttribute>& catalog) {
  std::unordered_map<UUID, std::unordered_set<UUID>> valuesByAttribute;
  for (const auto& attribute : catalog) {
    // The lookup creates an entry even for an attribute without values, which is what lets its
    // `unassigned` choice survive below. Catalog entries sharing an ID pool their values.
    auto& values = valuesByAttribute[attribute.attributeID];
    for (const auto& value : attribute.values) values.insert(value.valueID);
  }
  std::map<UUID, Choices> kept;
  for (const auto& [attributeID, choices] : constraints) {
    const auto attribute = valuesByAttribute.find(attributeID);
    if (attribute == valuesByAttribute.end()) continue;
    Choices survivors;
    for (const auto& choice : choices) {
      // The order of the test matters: `unassigned` has no value ID to dereference.
      if (choice.isUnassigned() || attribute->second.contains(*choice.valueID)) survivors.insert(choice);
    }
    // Cutting after the check lets a later choice step in: of {V1, V2} with V1 gone from the
    // catalog, V2 is kept.
    auto cut = singleChoice(survivors);
    if (!cut.empty()) kept.emplace(attributeID, std::move(cut));
  }
  constraints = std::move(kept);
}

LiveShootingAttributeBrowseFilter LiveShootingAttributeBrowseFilter::matchingPhoto(
    const std::vector<LiveShootingAttribute>& catalog,
    const std::optional<LiveShootingPhotoAttributeMap>& map) {
  std::map<UUID, Choices> wanted;
  for (const auto& attribute : catalog) {
    // The held value is not checked against the attribute's list, so a value deleted from the
    // catalog is still asked for.
    const std::optional<UUID> held = map ? map->valueID(attribute.attributeID) : std::nullopt;
    // Two catalog entries with one ID: both ask for the same choice, so the first insert stands.
    wanted.emplace(attribute.attributeID, Choices{LiveShootingAttributeFilterChoice{held}});
  }
  return LiveShootingAttributeBrowseFilter(wanted);
}

LiveShootingAttributeBrowseFilter::Choices LiveShootingAttributeBrowseFilter::singleChoice(
    const Choices& choices) {
  if (choices.empty()) return {};
  return Choices{*choices.begin()};
}

std::string LiveShootingAttributeBrowseFilter::identityKey() const {
  std::string key;
  // The map is ordered by UUID bytes, which is the order of their upper-case text.
  for (const auto& [attributeID, choices] : constraints) {
    // Skipping empty sets gives a filter with an empty entry the same key as one without it,
    // although operator== tells the two apart.
    if (choices.empty()) continue;
    if (!key.empty()) key += '|';
    key += attributeID.string();
    key += '=';
    bool first = true;
    for (const auto& choice : choices) {
      if (!first) key += ',';
      first = false;
      key += choice.valueID ? choice.valueID->string() : std::string("\u2205");
    }
  }
  return key.empty() ? std::string("all") : key;
}

}  // namespace kelmora
