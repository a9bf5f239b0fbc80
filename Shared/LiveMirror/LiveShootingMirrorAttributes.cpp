// The phone's attribute selection and the values it creates before the computer confirms them.
#include "Shared/LiveMirror/LiveShootingMirror.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// `name` is already trimmed (the phone trims what it creates), so only the catalog's side is.
bool nameMatches(const LiveShootingAttributeValueWire& value, std::string_view name) {
  // Both sides are lowercased, so a catalog value " Ring" matches the name "ring".
  return lowercased(trimmingWhitespaceAndNewlines(value.displayName)) == lowercased(name);
}

// The returned pointer aims into `catalog.attributes`, so it holds only while that vector stays
// unchanged and the catalog lives. Null means the catalog has no such attribute, and callers test
// for it.
const LiveShootingAttributeWire* findAttribute(const LiveShootingAttributeCatalogPayload& catalog,
                                               const UUID& attributeID) {
  const auto it = std::ranges::find(catalog.attributes, attributeID, &LiveShootingAttributeWire::attributeID);
  return it == catalog.attributes.end() ? nullptr : &*it;
}

LiveShootingAttributeWire* findAttribute(LiveShootingAttributeCatalogPayload& catalog,
                                         const UUID& attributeID) {
  const auto it = std::ranges::find(catalog.attributes, attributeID, &LiveShootingAttributeWire::attributeID);
  return it == catalog.attributes.end() ? nullptr : &*it;
}

// Takes the highest sort order plus one instead of the number of values, because the orders may
// have gaps: 0, 2 and 7 give 8, which puts the new value last. The first value of an attribute
// gets 0.
std::int64_t nextSortOrder(const LiveShootingAttributeWire& attribute) {
  if (attribute.values.empty()) return 0;
  return std::ranges::max(attribute.values, {}, &LiveShootingAttributeValueWire::sortOrder).sortOrder + 1;
}

// A pending value counts as confirmed by its ID or by its name. The name alone is enough because
// the catalog may hold the same value under another ID, and keeping both would show it twice.
bool confirms(const LiveShootingAttributeWire& attribute, const LiveShootingPendingAttributeValue& pending) {
  return std::ranges::any_of(attribute.values, [&](const LiveShootingAttributeValueWire& v) {
    return v.valueID == pending.valueID || nameMatches(v, pending.displayName);
  });
}

LiveShootingAttributeValue model(const LiveShootingAttributeValueWire& wire, Date now) {
  return {wire.valueID, wire.displayName, wire.sortOrder, now, wire.legacyGroupID};
}

// The wire carries no creation dates, so the models get the time they were built.
std::vector<LiveShootingAttribute> models(const LiveShootingAttributeCatalogPayload& catalog) {
  // Read once, so that all attributes and values of one result carry the same time.
  const Date now = Date::now();
  std::vector<LiveShootingAttribute> out;
  out.reserve(catalog.attributes.size());
  for (const auto& wire : catalog.attributes) {
    LiveShootingAttribute attribute{wire.attributeID, wire.displayName, wire.sortOrder, now, {}, wire.role};
    for (const auto& value : wire.values) attribute.values.push_back(model(value, now));
    out.push_back(std::move(attribute));
  }
  return out;
}

}  // namespace

// Works on its own copy and adds the still unconfirmed values of that shooting, so that a catalog
// from the computer doesn't make them vanish from the phone. Each one is numbered after the
// previous was added: with a highest order of 3, two pending values get 4 and 5. A value whose
// attribute is absent is left out here but stays pending.
LiveShootingAttributeCatalogPayload LiveShootingMirror::mergePendingAttributeValues(
    LiveShootingAttributeCatalogPayload catalog) const {
  for (const auto& pending : pendingAttributeValues_) {
    if (pending.sessionID != catalog.sessionID) continue;
    LiveShootingAttributeWire* attribute = findAttribute(catalog, pending.attributeID);
    if (attribute == nullptr || confirms(*attribute, pending)) continue;
    attribute->values.push_back(
        {pending.valueID, pending.displayName, nextSortOrder(*attribute), std::nullopt});
  }
  return catalog;
}

// Expects the catalog as the computer sent it. A merged one already contains the pending values,
// so it would confirm all of those it took in and they would be dropped too early. Values of other
// shootings, and those whose attribute is absent, are kept.
void LiveShootingMirror::reconcilePendingAttributeValues(const LiveShootingAttributeCatalogPayload& catalog) {
  auto kept = pendingAttributeValues_;
  std::erase_if(kept, [&](const LiveShootingPendingAttributeValue& pending) {
    if (pending.sessionID != catalog.sessionID) return false;
    const LiveShootingAttributeWire* attribute = findAttribute(catalog, pending.attributeID);
    return attribute != nullptr && confirms(*attribute, pending);
  });
  // Saves a write to the store when nothing was confirmed.
  if (kept == pendingAttributeValues_) return;
  pendingAttributeValues_ = std::move(kept);
  persistPendingAttributeValues();
}

bool LiveShootingMirror::apply(const LiveShootingAttributeCatalogPayload& catalog) {
  const UUID& id = catalog.sessionID;
  if (const auto stored = attributeCatalogs_.find(id); stored != attributeCatalogs_.end()) {
    // Only a lower revision is stale. An equal revision with other content goes on and replaces
    // the stored catalog.
    if (catalog.revision < stored->second.revision) return false;
    // The stored catalog includes merged pending values, so equality means the computer now lists
    // them too and they can be reconciled. While one is missing from the incoming catalog, a
    // repeat of it differs from the stored one and takes the full path below.
    if (stored->second == catalog) {
      reconcilePendingAttributeValues(catalog);
      return false;
    }
  }
  const auto merged = mergePendingAttributeValues(catalog);
  // Stored before the checks below, so catalogs of other shootings are kept for later as well; for
  // those the result is still false and no selection changes.
  attributeCatalogs_[id] = merged;
  if (!isFollowedOrJoined(id)) return false;
  if (!available_ || available_->state == LiveShootingLifecycle::ended) return false;

  attributeCatalog_ = merged;
  // Gets `catalog`, not `merged`, since only the computer's own list may confirm a value.
  reconcilePendingAttributeValues(catalog);

  const auto mergedModels = models(merged);
  const auto existing = attributeSelectionsBySession_.find(id);
  // Starts empty when the shooting has no selection yet, so choices made for another shooting
  // don't carry over.
  const Selection before = existing == attributeSelectionsBySession_.end() ? Selection{} : existing->second;
  const Selection sanitized = LiveShootingAttributeEngine::sanitizeSelection(before, mergedModels);
  attributeSelectionsBySession_[id] = sanitized;
  attributeSelection_ = sanitized;
  persistAttributeSelection(id);

  // The attribute with a role follows the active group. If the group has a value there, that value
  // is selected; if the catalog doesn't know the group, the selection stays; without an active
  // group it is cleared. This runs after the sanitized selection is stored, because
  // `setAttributeSelection` builds on that entry.
  const auto legacy = std::ranges::find_if(mergedModels, [](const auto& a) { return a.role.has_value(); });
  if (legacy != mergedModels.end()) {
    if (group_ && group_->activeGroupID) {
      if (const auto* value = legacy->valueForLegacyGroup(*group_->activeGroupID)) {
        setAttributeSelection(legacy->attributeID, value->valueID, id);
      }
    } else {
      setAttributeSelection(legacy->attributeID, std::nullopt, id);
    }
  }
  return true;
}

bool LiveShootingMirror::setAttributeSelection(const UUID& attributeID, const std::optional<UUID>& valueID,
                                               const std::optional<UUID>& sessionID) {
  const auto id = resolve(sessionID);
  if (!id) return false;
  const auto existing = attributeSelectionsBySession_.find(*id);
  // Without an entry of its own, the shooting starts from the current selection.
  const Selection before =
      existing == attributeSelectionsBySession_.end() ? attributeSelection_ : existing->second;
  Selection after = before;
  after[attributeID] = valueID;
  // Checked against the stored catalog when there is one; before a catalog arrives the choice is
  // kept as given.
  if (const auto catalog = attributeCatalogs_.find(*id); catalog != attributeCatalogs_.end()) {
    after = LiveShootingAttributeEngine::sanitizeSelection(after, models(catalog->second));
  }
  // An entry without value differs from a missing entry, so clearing an unset attribute is a change.
  if (before == after) return false;
  attributeSelectionsBySession_[*id] = after;
  // `attributeSelection_` mirrors the entry of the followed or joined shooting, so both must
  // change together.
  if (isFollowedOrJoined(*id)) attributeSelection_ = after;
  persistAttributeSelection(*id);
  return true;
}

// All checks come before the first change to a member, so a failure leaves the mirror and the
// store as they were.
std::expected<LiveShootingAttributeValue, LiveShootingAttributeError>
LiveShootingMirror::addLocalAttributeValue(const UUID& attributeID, std::string_view displayName,
                                           const UUID& valueID, const std::optional<UUID>& sessionID) {
  using Kind = LiveShootingAttributeError::Kind;
  const auto id = resolve(sessionID);
  if (!id) return std::unexpected(LiveShootingAttributeError{Kind::attributeNotFound});
  const auto stored = attributeCatalogs_.find(*id);
  if (stored == attributeCatalogs_.end())
    return std::unexpected(LiveShootingAttributeError{Kind::attributeNotFound});
  // Trimmed here because `nameMatches` trims only the catalog's side.
  const std::string name = trimmingWhitespaceAndNewlines(displayName);
  if (name.empty()) return std::unexpected(LiveShootingAttributeError{Kind::invalidDisplayName});

  // A copy, written back only once the value has been added.
  LiveShootingAttributeCatalogPayload catalog = stored->second;
  LiveShootingAttributeWire* attribute = findAttribute(catalog, attributeID);
  if (attribute == nullptr) return std::unexpected(LiveShootingAttributeError{Kind::attributeNotFound});
  // The selection of an attribute with a role is driven by the active group, so the phone may not
  // add values to it.
  if (attribute->role) return std::unexpected(LiveShootingAttributeError{Kind::legacyAttributeProtected});

  // The name is compared before the ID. Adding "ring" when "Ring" exists selects and returns the
  // existing value with its own ID, and `valueID` goes unused; callers must go by the returned
  // value.
  const auto match =
      std::ranges::find_if(attribute->values, [&](const auto& v) { return nameMatches(v, name); });
  if (match != attribute->values.end()) {
    const auto value = model(*match, Date::now());
    setAttributeSelection(attributeID, value.valueID, id);
    return value;
  }
  // Reached only when the name is new, so here the same ID would stand for two different names.
  if (std::ranges::any_of(attribute->values, [&](const auto& v) { return v.valueID == valueID; })) {
    return std::unexpected(LiveShootingAttributeError{Kind::duplicateValueForAttribute});
  }

  const LiveShootingAttributeValueWire added{valueID, name, nextSortOrder(*attribute), std::nullopt};
  attribute->values.push_back(added);
  // Must precede `setAttributeSelection`, which sanitizes against the stored catalog and has to
  // find the new value there. The revision stays as it was, so the computer's next catalog isn't
  // taken for stale.
  attributeCatalogs_[*id] = catalog;
  if (isFollowedOrJoined(*id)) attributeCatalog_ = catalog;

  // Keeps a single pending entry for each combination of shooting, attribute and value ID.
  std::erase_if(pendingAttributeValues_, [&](const LiveShootingPendingAttributeValue& p) {
    return p.sessionID == *id && p.attributeID == attributeID && p.valueID == valueID;
  });
  pendingAttributeValues_.push_back({*id, attributeID, valueID, name});
  persistPendingAttributeValues();

  setAttributeSelection(attributeID, valueID, id);
  return model(added, Date::now());
}

std::vector<LiveShootingPendingAttributeValue> LiveShootingMirror::pendingAttributeValueAdds(
    const std::optional<UUID>& sessionID) const {
  const auto id = resolve(sessionID);
  if (!id) return {};
  std::vector<LiveShootingPendingAttributeValue> out;
  for (const auto& pending : pendingAttributeValues_) {
    if (pending.sessionID == *id) out.push_back(pending);
  }
  return out;
}

// Includes values that are still pending, as they are merged into the stored catalog.
std::vector<LiveShootingAttributeWire> LiveShootingMirror::attributes(const UUID& sessionID) const {
  const auto it = attributeCatalogs_.find(sessionID);
  return it == attributeCatalogs_.end() ? std::vector<LiveShootingAttributeWire>{} : it->second.attributes;
}

std::vector<LiveShootingAttribute> LiveShootingMirror::attributeModels(
    const std::optional<UUID>& sessionID) const {
  const auto id = resolve(sessionID);
  if (!id) return {};
  const auto it = attributeCatalogs_.find(*id);
  if (it == attributeCatalogs_.end()) return {};
  auto out = models(it->second);
  std::ranges::stable_sort(out, {}, &LiveShootingAttribute::sortOrder);
  for (auto& attribute : out)
    std::ranges::stable_sort(attribute.values, {}, &LiveShootingAttributeValue::sortOrder);
  return out;
}

// Returns an empty selection when the shooting has no entry, without falling back to the current
// one as `captureSnapshot` does.
LiveShootingMirror::Selection LiveShootingMirror::attributeSelection(
    const std::optional<UUID>& sessionID) const {
  const auto id = resolve(sessionID);
  if (!id) return {};
  const auto it = attributeSelectionsBySession_.find(*id);
  return it == attributeSelectionsBySession_.end() ? Selection{} : it->second;
}

std::optional<LiveShootingAttributeCaptureSnapshot> LiveShootingMirror::captureSnapshot(
    const std::optional<UUID>& sessionID) const {
  const auto id = resolve(sessionID);
  if (!id) return std::nullopt;
  const auto catalog = attributeCatalogs_.find(*id);
  if (catalog == attributeCatalogs_.end()) return std::nullopt;
  const auto own = attributeSelectionsBySession_.find(*id);
  // Falls back to the current selection, as `setAttributeSelection` does, when the shooting has no
  // entry of its own.
  const Selection& selection = own == attributeSelectionsBySession_.end() ? attributeSelection_ : own->second;
  return LiveShootingAttributeCaptureSnapshot::make(selection, models(catalog->second),
                                                    catalog->second.revision);
}

std::optional<std::pair<std::int64_t, LiveShootingAssignmentMap>> LiveShootingMirror::activeAssignmentsWire(
    const std::optional<UUID>& sessionID) const {
  const auto id = resolve(sessionID);
  if (!id) return std::nullopt;
  const auto catalog = attributeCatalogs_.find(*id);
  if (catalog == attributeCatalogs_.end()) return std::nullopt;
  LiveShootingAssignmentMap assignments;
  if (const auto own = attributeSelectionsBySession_.find(*id); own != attributeSelectionsBySession_.end()) {
    for (const auto& [attributeID, valueID] : own->second) {
      // Attributes without a value are left out: a selection of A with a value and B without one
      // yields an assignment for A only. With nothing selected, the map is empty but the revision
      // is still returned.
      if (valueID) assignments[attributeKey(attributeID)] = *valueID;
    }
  }
  return std::pair{catalog->second.revision, std::move(assignments)};
}

// The key holds one shooting at a time, so saving a second shooting replaces the record of the
// first. An attribute without value is written as empty text, which keeps it distinct from one
// that has no entry.
void LiveShootingMirror::persistAttributeSelection(const UUID& sessionID) {
  nlohmann::json values = nlohmann::json::object();
  if (const auto it = attributeSelectionsBySession_.find(sessionID);
      it != attributeSelectionsBySession_.end()) {
    for (const auto& [attributeID, valueID] : it->second) {
      values[attributeID.string()] = valueID ? valueID->string() : std::string();
    }
  }
  store_.setDictionary(attributeSelectionKey,
                       nlohmann::json{{"sessionID", sessionID.string()}, {"values", values}});
}

void LiveShootingMirror::restorePersistedAttributeSelectionIfNeeded() {
  const auto record = store_.dictionary(attributeSelectionKey);
  if (!record) return;
  const auto sessionText = record->find("sessionID");
  if (sessionText == record->end() || !sessionText->is_string()) return;
  const auto sessionID = UUID::parse(sessionText->get<std::string>());
  if (!sessionID) return;
  const auto values = record->find("values");
  if (values == record->end() || !values->is_object()) return;
  // One value that isn't text rejects the whole record; `get_ref` below would throw on it.
  if (!std::ranges::all_of(values->items(), [](const auto& item) { return item.value().is_string(); }))
    return;

  Selection selection;
  for (const auto& [key, value] : values->items()) {
    const auto attributeID = UUID::parse(key);
    // A key that doesn't parse drops that entry alone, and the others are still restored.
    if (!attributeID) continue;
    const auto& text = value.template get_ref<const std::string&>();
    selection[*attributeID] = text.empty() ? std::nullopt : UUID::parse(text);
  }
  // Not sanitized here; `apply` does so when it takes the catalog of this shooting.
  attributeSelectionsBySession_[*sessionID] = selection;
  if (isFollowedOrJoined(*sessionID)) attributeSelection_ = std::move(selection);
}

// Returns true only if the selection changed. Unlike `apply`, a group that has no value in the
// catalog clears the selection here.
bool LiveShootingMirror::syncLegacyGroupSelection(const UUID& sessionID,
                                                  const std::optional<UUID>& activeGroupID) {
  const auto catalog = attributeCatalogs_.find(sessionID);
  if (catalog == attributeCatalogs_.end()) return false;
  const auto legacy =
      std::ranges::find_if(catalog->second.attributes, [](const auto& a) { return a.role.has_value(); });
  if (legacy == catalog->second.attributes.end()) return false;
  std::optional<UUID> valueID;
  // The check is needed because an absent group ID would compare equal to the first value that has
  // no `legacyGroupID` and select it.
  if (activeGroupID) {
    const auto value =
        std::ranges::find(legacy->values, activeGroupID, &LiveShootingAttributeValueWire::legacyGroupID);
    if (value != legacy->values.end()) valueID = value->valueID;
  }
  return setAttributeSelection(legacy->attributeID, valueID, sessionID);
}

}  // namespace kelmora
