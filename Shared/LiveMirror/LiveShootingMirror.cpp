/*
 * Keeps the phone's copy of the computer's live shooting sessions: messages enter through the
 * apply overloads, queries read the result, and part of it goes to a key-value store for the next
 * start. Groups are ordered by generation and attribute catalogs by revision, so late arrivals do
 * not undo newer state. Values added on the phone stay pending and are merged into accepted
 * catalogs until the computer's catalog confirms them. Selections are kept per session, with
 * attributeSelection_ as the current copy. The mirror's methods take no lock, so callers must
 * order their calls; the mutex here covers the shared mirror's creation.
 */
#include "Shared/LiveMirror/LiveShootingMirror.hpp"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/MemoryKeyValueStore.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/LiveMirror/LiveShootingLinkCapability.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// Missing text and text that does not parse both give none, so a damaged entry reads as if nothing
// had been stored.
std::optional<UUID> storedUUID(const KeyValueStore& store, std::string_view key) {
  const auto text = store.text(key);
  if (!text) return std::nullopt;
  return UUID::parse(*text);
}

bool isTrue(const std::optional<bool>& flag) {
  return flag.value_or(false);
}

// Stable, so equal names keep the directory's order.
std::vector<LiveShootingSessionStatePayload> sortedByName(std::vector<LiveShootingSessionStatePayload> list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return compareCaseInsensitive(a.name, b.name) < 0; });
  return list;
}

// An empty `kept` set empties the map.
template <class Map>
void keepOnly(Map& map, const std::set<UUID>& kept) {
  std::erase_if(map, [&](const auto& entry) { return !kept.contains(entry.first); });
}

}  // namespace

// Brings back the joined session, the last group and the unconfirmed attribute values. The saved
// selection is not read here; restorePersistedAttributeSelectionIfNeeded does that in a call of
// its own.
LiveShootingMirror::LiveShootingMirror(KeyValueStore& store) : store_(store) {
  joinedSessionID_ = storedUUID(store_, joinedKey);
  // The session ID decides whether there is a group record at all; the other keys may be missing.
  // Restoring the generation keeps the stale checks working across a restart: with 7 restored, a
  // group message of generation 6 for that session is still refused.
  if (const auto sessionID = storedUUID(store_, groupSessionKey)) {
    LiveShootingMirroredGroup group;
    group.sessionID = *sessionID;
    group.generation = store_.integer(groupGenerationKey).value_or(0);
    group.activeGroupID = storedUUID(store_, groupIDKey);
    group.activeGroupName = store_.text(groupNameKey);
    group_ = std::move(group);
  }
  restorePendingAttributeValues();
}

// Picks the session meant by a call without an ID: the joined one goes before the followed one. A
// given ID is returned unchecked, so callers must still expect a session they hold nothing for.
std::optional<UUID> LiveShootingMirror::resolve(const std::optional<UUID>& sessionID) const {
  if (sessionID) return sessionID;
  if (joinedSessionID_) return joinedSessionID_;
  if (available_) return available_->sessionID;
  return std::nullopt;
}

bool LiveShootingMirror::isFollowedOrJoined(const UUID& sessionID) const {
  // An empty joinedSessionID_ compares unequal to an ID, so it needs no presence test.
  return (available_ && available_->sessionID == sessionID) || joinedSessionID_ == sessionID;
}

// Losing the link drops the live picture but keeps the joined session, the group with its
// generation, and the attribute catalogs, selections and pending values. A phone that has joined a
// session can therefore go on choosing and adding attribute values offline.
void LiveShootingMirror::noteLink(bool connected) {
  compatibleMacConnected_ = connected;
  if (connected) return;
  available_.reset();
  participants_.reset();
  groups_.clear();
  directory_.clear();
  catalogs_.clear();
  activeLibrary_.reset();
  activeLibrarySessionIDs_.clear();
}

// Changes memory and store together. Assigning joinedSessionID_ directly would let the next start
// bring back an outdated join.
void LiveShootingMirror::setJoined(const std::optional<UUID>& sessionID) {
  joinedSessionID_ = sessionID;
  if (sessionID) {
    store_.setText(joinedKey, sessionID->string());
  } else {
    store_.remove(joinedKey);
  }
}

std::vector<LiveShootingSessionStatePayload> LiveShootingMirror::knownSessions() const {
  std::vector<LiveShootingSessionStatePayload> list;
  for (const auto& [id, state] : directory_) {
    // A session passes when no library is active, when it names no library, or when it belongs to
    // the active one.
    if (!activeLibrary_ || !state.libraryID || *state.libraryID == activeLibrary_->libraryID) {
      list.push_back(state);
    }
  }
  return sortedByName(std::move(list));
}

// Stricter than knownSessions: the session must be listed in the latest library announcement. A
// library merely adopted from a session state brings no such list, so the result is then empty.
std::vector<LiveShootingSessionStatePayload> LiveShootingMirror::manualDestinationSessions() const {
  if (!activeLibrary_) return {};
  std::vector<LiveShootingSessionStatePayload> list;
  for (const auto& [id, state] : directory_) {
    if (activeLibrarySessionIDs_.contains(state.sessionID)) list.push_back(state);
  }
  return sortedByName(std::move(list));
}

std::vector<LiveShootingGroupCatalogEntry> LiveShootingMirror::groups(const UUID& sessionID) const {
  const auto it = catalogs_.find(sessionID);
  return it == catalogs_.end() ? std::vector<LiveShootingGroupCatalogEntry>{} : it->second;
}

bool LiveShootingMirror::isActiveCaptureSession(const std::optional<UUID>& sessionID) const {
  return sessionID && isFollowedOrJoined(*sessionID);
}

void LiveShootingMirror::replaceGroup(LiveShootingMirroredGroup group) {
  group_ = std::move(group);
  persistGroup();
}

// An absent ID or name removes its key; otherwise the store would pair an earlier group's ID or
// name with the new session and generation. An empty name is stored as absent.
void LiveShootingMirror::persistGroup() {
  if (!group_) return;
  store_.setText(groupSessionKey, group_->sessionID.string());
  store_.setInteger(groupGenerationKey, group_->generation);
  if (group_->activeGroupID) {
    store_.setText(groupIDKey, group_->activeGroupID->string());
  } else {
    store_.remove(groupIDKey);
  }
  if (group_->activeGroupName && !group_->activeGroupName->empty()) {
    store_.setText(groupNameKey, *group_->activeGroupName);
  } else {
    store_.remove(groupNameKey);
  }
}

// True means the followed session was set or updated. False covers library announcements, states
// from another library, and ended sessions other than the followed one, although these last still
// update the directory and the join.
bool LiveShootingMirror::apply(const LiveShootingSessionStatePayload& state) {
  if (isTrue(state.announcesActiveLibrary)) {
    applyActiveLibrary(state);
    return false;
  }
  if (state.libraryID && activeLibrary_ && *state.libraryID != activeLibrary_->libraryID) return false;
  // With no library active, the first state that names one decides which library later states must
  // match. States without a library ID pass the check above in any case.
  if (!activeLibrary_ && state.libraryID) {
    activeLibrary_ = LiveShootingLibraryContext{*state.libraryID, state.libraryDisplayName,
                                                isTrue(state.libraryIsLocalDefault)};
  }
  const UUID& id = state.sessionID;
  directory_[id] = state;
  const bool ended = state.state == LiveShootingLifecycle::ended;
  // Done before the adoption test, so a joined session that ends is left even when another one is
  // being followed.
  if (ended && joinedSessionID_ == id) setJoined(std::nullopt);

  // A session that has not ended takes over from whatever is followed; an ended one is taken only
  // when nothing is followed or it is the same session. While A is followed, "B ended" leaves A in
  // place and "B active" switches to B.
  const bool adopt = !available_ || available_->sessionID == id || !ended;
  if (!adopt) return false;
  available_ = state;
  if (ended) groups_.clear();

  // A lower generation counts as stale only within the same session: with 7 held, 6 leaves the
  // group alone, while 7 and 8 replace it. Another session replaces it whatever its number. The
  // state itself is already adopted by now, so the result is true even for a stale group.
  const bool stale = group_ && group_->sessionID == id && state.activeGroupGeneration < group_->generation;
  if (!stale) {
    replaceGroup({id, state.activeGroupID, state.activeGroupName, state.activeGroupGeneration});
  }
  return true;
}

// Treats the announced list as complete: sessions outside it lose their state, group catalog,
// attribute catalog and selection. A missing list counts as an empty one and clears them all.
// Pending attribute values are not pruned here.
void LiveShootingMirror::applyActiveLibrary(const LiveShootingSessionStatePayload& announcement) {
  std::set<UUID> announced;
  if (announcement.activeLibrarySessionIDs) {
    announced.insert(announcement.activeLibrarySessionIDs->begin(),
                     announcement.activeLibrarySessionIDs->end());
  }
  keepOnly(directory_, announced);
  keepOnly(catalogs_, announced);
  keepOnly(attributeCatalogs_, announced);
  keepOnly(attributeSelectionsBySession_, announced);
  if (!announcement.libraryID) {
    activeLibrary_.reset();
    activeLibrarySessionIDs_.clear();
  } else {
    activeLibrary_ = LiveShootingLibraryContext{*announcement.libraryID, announcement.libraryDisplayName,
                                                isTrue(announcement.libraryIsLocalDefault)};
    activeLibrarySessionIDs_ = announced;
  }
  // The followed session and the current copies of its groups and attributes go together, so that
  // none of them outlives a withdrawn session.
  if (available_ && !announced.contains(available_->sessionID)) {
    available_.reset();
    groups_.clear();
    attributeCatalog_.reset();
    attributeSelection_.clear();
  }
  if (joinedSessionID_ && !announced.contains(*joinedSessionID_)) setJoined(std::nullopt);
}

bool LiveShootingMirror::apply(const LiveShootingActiveGroupPayload& message) {
  const UUID& id = message.sessionID;
  // While an active session is followed, group messages for another one are refused. With nothing
  // followed, or a followed session that is not active, the message is taken for whichever session
  // it names.
  if (available_ && available_->state == LiveShootingLifecycle::active && available_->sessionID != id) {
    return false;
  }
  if (group_ && group_->sessionID == id && message.activeGroupGeneration < group_->generation) return false;
  replaceGroup({id, message.activeGroupID, message.activeGroupName, message.activeGroupGeneration});
  // The attribute with a role mirrors the active group, so its selection has to move along;
  // otherwise captureSnapshot would go on using the previous group's value.
  syncLegacyGroupSelection(id, message.activeGroupID);
  return true;
}

void LiveShootingMirror::apply(const LiveShootingGroupCatalogPayload& catalog) {
  // Kept for whichever session the catalog names, so groups(sessionID) can answer for it; the
  // current groups_ below change under stricter conditions.
  catalogs_[catalog.sessionID] = catalog.groups;
  if (isFollowedOrJoined(catalog.sessionID) && available_ &&
      available_->state == LiveShootingLifecycle::active) {
    groups_ = catalog.groups;
  }
}

void LiveShootingMirror::apply(const LiveShootingParticipantStatePayload& list,
                               std::string_view localDeviceID) {
  if (!isFollowedOrJoined(list.sessionID)) return;
  participants_ = list;
  // Joining is inferred from the computer's list: the phone has joined once its own device ID
  // appears there as connected. A list without it leaves an existing join as it is.
  const bool seesItself = std::ranges::any_of(list.participants, [&](const LiveShootingParticipantWire& p) {
    return p.deviceID == localDeviceID && p.connectionState == LiveShootingConnectionState::connected;
  });
  if (seesItself) setJoined(list.sessionID);
}

void LiveShootingMirror::persistPendingAttributeValues() {
  const auto text = encodeJson(pendingAttributeValues_);
  // When encoding fails, the store keeps the list saved before.
  if (!text) return;
  store_.setData(pendingAttributeValuesKey, KeyValueStore::Bytes(text->begin(), text->end()));
}

void LiveShootingMirror::restorePendingAttributeValues() {
  const auto bytes = store_.data(pendingAttributeValuesKey);
  if (!bytes) return;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Data that cannot be decoded leaves the list as it was, which is empty during construction.
  if (auto list = decodeJson<std::vector<LiveShootingPendingAttributeValue>>(text)) {
    pendingAttributeValues_ = std::move(*list);
  }
}

namespace {

struct SharedMirrorSlot {
  std::mutex mutex;
  std::shared_ptr<KeyValueStore> store;
  bool made = false;
};

// A function-local static is built on first use and under the language's own locking, so the slot
// is ready whichever of its two callers comes first.
SharedMirrorSlot& sharedMirrorSlot() {
  static SharedMirrorSlot slot;
  return slot;
}

}  // namespace

bool LiveShootingMirror::installSharedStore(std::shared_ptr<KeyValueStore> store) {
  auto& slot = sharedMirrorSlot();
  std::lock_guard lock(slot.mutex);
  // Refused once shared() has begun building the mirror, because that mirror's store is already
  // chosen. Until then a second install replaces the first.
  if (slot.made || !store) return false;
  slot.store = std::move(store);
  return true;
}

LiveShootingMirror& LiveShootingMirror::shared() {
  // Never destroyed: the phone's process keeps its mirror to the end, and nothing may see it half gone
  // during exit.
  static LiveShootingMirror* const mirror = [] {
    auto& slot = sharedMirrorSlot();
    std::lock_guard lock(slot.mutex);
    // Set under the lock that installSharedStore takes, so an install either comes earlier and is
    // used, or comes later and returns false.
    slot.made = true;
    if (!slot.store) slot.store = std::make_shared<MemoryKeyValueStore>();
    return new LiveShootingMirror(*slot.store);
  }();
  return *mirror;
}

LiveShootingLinkCapability LiveShootingMirror::capability() const {
  LiveShootingLinkCapability c;
  c.compatibleMacConnected = compatibleMacConnected_;
  c.liveShootingAvailable = compatibleMacConnected_;
  const bool running = available_ && available_->state == LiveShootingLifecycle::active;
  c.runningSessionAvailable = compatibleMacConnected_ && running;
  if (running) {
    c.availableSessionID = available_->sessionID;
    c.sessionName = available_->name;
  }
  c.joinedSessionID = joinedSessionID_;
  // The group fields do not depend on the link, so a group restored from the store shows up here
  // before a message has arrived.
  if (group_) {
    c.activeGroupID = group_->activeGroupID;
    c.activeGroupName = group_->activeGroupName;
    c.activeGroupGeneration = group_->generation;
  }
  if (participants_) {
    c.participantCount = participants_->participantCount;
  } else if (available_) {
    c.participantCount = available_->participantCount;
  }
  return c;
}

namespace LiveShootingCameraGroupControl {

// A true result guarantees that joinedSessionID holds a value, which both request functions rely
// on when they dereference it.
bool canRequest(const LiveShootingLinkCapability& c, bool connected) {
  return connected && c.compatibleMacConnected && c.runningSessionAvailable && c.joinedSessionID &&
         c.joinedSessionID == c.availableSessionID;
}

LiveShootingCameraGroupAction requestActivation(const LiveShootingLinkCapability& capability, bool connected,
                                                const std::optional<UUID>& groupID) {
  if (!canRequest(capability, connected)) return {};
  LiveShootingCameraGroupAction action;
  action.kind = LiveShootingCameraGroupAction::Kind::activate;
  action.activateRequest = LiveShootingActiveGroupRequestPayload{*capability.joinedSessionID, groupID};
  return action;
}

LiveShootingCameraGroupAction requestCreation(const LiveShootingLinkCapability& capability, bool connected,
                                              std::string_view name) {
  if (!canRequest(capability, connected)) return {};
  std::string trimmed = trimmingWhitespaceAndNewlines(name);
  if (trimmed.empty()) return {};
  LiveShootingCameraGroupAction action;
  action.kind = LiveShootingCameraGroupAction::Kind::create;
  action.createRequest =
      LiveShootingCreateGroupRequestPayload{*capability.joinedSessionID, std::move(trimmed)};
  return action;
}

}  // namespace LiveShootingCameraGroupControl

// The phone's attribute selection and the values it creates before the computer confirms them.

namespace {

// `name` is already trimmed (the phone trims what it creates), so only the catalog's side is.
bool nameMatches(const LiveShootingAttributeValueWire& value, std::string_view name) {
  return lowercased(trimmingWhitespaceAndNewlines(value.displayName)) == lowercased(name);
}

// The pointer leads into the caller's catalog and holds only while its attribute list is not
// changed; an unknown ID gives null.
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

// One past the highest order, not the number of values: orders 0, 1 and 5 give 6, so a new value
// sorts last despite gaps.
std::int64_t nextSortOrder(const LiveShootingAttributeWire& attribute) {
  if (attribute.values.empty()) return 0;
  return std::ranges::max(attribute.values, {}, &LiveShootingAttributeValueWire::sortOrder).sortOrder + 1;
}

// A matching name is enough, because the computer may hold the same name under an ID of its own.
// Waiting for the phone's ID would leave the pending value beside its twin in each merge.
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

// Works on its own copy, so the caller still has the catalog as received. The sort order is worked
// out anew after each append: with a highest order of 2, two pending values get 3 and 4. A value
// whose attribute is missing is passed over but stays pending.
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

// Drops pending values that the computer's catalog now contains. It must be given the catalog as
// received: a merged one already includes the pending values and would confirm them by itself.
void LiveShootingMirror::reconcilePendingAttributeValues(const LiveShootingAttributeCatalogPayload& catalog) {
  auto kept = pendingAttributeValues_;
  std::erase_if(kept, [&](const LiveShootingPendingAttributeValue& pending) {
    if (pending.sessionID != catalog.sessionID) return false;
    const LiveShootingAttributeWire* attribute = findAttribute(catalog, pending.attributeID);
    return attribute != nullptr && confirms(*attribute, pending);
  });
  // Comparing with a copy avoids a store write when nothing was confirmed.
  if (kept == pendingAttributeValues_) return;
  pendingAttributeValues_ = std::move(kept);
  persistPendingAttributeValues();
}

// True means the current catalog and selection were refreshed. A catalog for a session neither
// followed nor joined is still stored, but gives false.
bool LiveShootingMirror::apply(const LiveShootingAttributeCatalogPayload& catalog) {
  const UUID& id = catalog.sessionID;
  if (const auto stored = attributeCatalogs_.find(id); stored != attributeCatalogs_.end()) {
    if (catalog.revision < stored->second.revision) return false;
    // The stored copy includes merged pending values, so equality means the computer now lists
    // them too and only the pending list needs work. An equal revision with other content goes on:
    // with 5 stored, 4 is refused and a different 5 is accepted.
    if (stored->second == catalog) {
      reconcilePendingAttributeValues(catalog);
      return false;
    }
  }
  const auto merged = mergePendingAttributeValues(catalog);
  attributeCatalogs_[id] = merged;
  if (!isFollowedOrJoined(id)) return false;
  if (!available_ || available_->state == LiveShootingLifecycle::ended) return false;

  attributeCatalog_ = merged;
  reconcilePendingAttributeValues(catalog);

  const auto mergedModels = models(merged);
  const auto existing = attributeSelectionsBySession_.find(id);
  const Selection before = existing == attributeSelectionsBySession_.end() ? Selection{} : existing->second;
  // Checked against the merged models, so that a chosen value still awaiting confirmation is among
  // the known ones.
  const Selection sanitized = LiveShootingAttributeEngine::sanitizeSelection(before, mergedModels);
  attributeSelectionsBySession_[id] = sanitized;
  attributeSelection_ = sanitized;
  persistAttributeSelection(id);

  const auto legacy = std::ranges::find_if(mergedModels, [](const auto& a) { return a.role.has_value(); });
  if (legacy != mergedModels.end()) {
    // An active group without a matching value leaves the selection untouched; having no active
    // group clears it.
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

// Sets one attribute's value, or clears it when `valueID` is absent. The comparison comes after
// sanitizing, so a choice that sanitizing undoes is no change and is not saved. False also covers
// the case where no session can be resolved.
bool LiveShootingMirror::setAttributeSelection(const UUID& attributeID, const std::optional<UUID>& valueID,
                                               const std::optional<UUID>& sessionID) {
  const auto id = resolve(sessionID);
  if (!id) return false;
  const auto existing = attributeSelectionsBySession_.find(*id);
  // A session without a selection of its own starts from the current one instead of an empty one.
  const Selection before =
      existing == attributeSelectionsBySession_.end() ? attributeSelection_ : existing->second;
  Selection after = before;
  after[attributeID] = valueID;
  if (const auto catalog = attributeCatalogs_.find(*id); catalog != attributeCatalogs_.end()) {
    after = LiveShootingAttributeEngine::sanitizeSelection(after, models(catalog->second));
  }
  // An entry without value differs from a missing entry, so clearing an unset attribute is a change.
  if (before == after) return false;
  attributeSelectionsBySession_[*id] = after;
  if (isFollowedOrJoined(*id)) attributeSelection_ = after;
  persistAttributeSelection(*id);
  return true;
}

// Edits a copy of the catalog and stores it after the last check, so a returned error leaves
// catalog, selection and pending list unchanged.
std::expected<LiveShootingAttributeValue, LiveShootingAttributeError>
LiveShootingMirror::addLocalAttributeValue(const UUID& attributeID, std::string_view displayName,
                                           const UUID& valueID, const std::optional<UUID>& sessionID) {
  using Kind = LiveShootingAttributeError::Kind;
  const auto id = resolve(sessionID);
  if (!id) return std::unexpected(LiveShootingAttributeError{Kind::attributeNotFound});
  const auto stored = attributeCatalogs_.find(*id);
  if (stored == attributeCatalogs_.end())
    return std::unexpected(LiveShootingAttributeError{Kind::attributeNotFound});
  const std::string name = trimmingWhitespaceAndNewlines(displayName);
  if (name.empty()) return std::unexpected(LiveShootingAttributeError{Kind::invalidDisplayName});

  LiveShootingAttributeCatalogPayload catalog = stored->second;
  LiveShootingAttributeWire* attribute = findAttribute(catalog, attributeID);
  if (attribute == nullptr) return std::unexpected(LiveShootingAttributeError{Kind::attributeNotFound});
  // An attribute with a role follows the active group, so the phone may not add values to it.
  if (attribute->role) return std::unexpected(LiveShootingAttributeError{Kind::legacyAttributeProtected});

  const auto match =
      std::ranges::find_if(attribute->values, [&](const auto& v) { return nameMatches(v, name); });
  // An existing name is selected instead of added twice: " red " finds "Red". The returned value
  // then carries the existing ID, which can differ from `valueID`, so callers must go on with the
  // returned one.
  if (match != attribute->values.end()) {
    const auto value = model(*match, Date::now());
    setAttributeSelection(attributeID, value.valueID, id);
    return value;
  }
  // Reached only when no name matched, so the ID here belongs to a value with another name.
  if (std::ranges::any_of(attribute->values, [&](const auto& v) { return v.valueID == valueID; })) {
    return std::unexpected(LiveShootingAttributeError{Kind::duplicateValueForAttribute});
  }

  const LiveShootingAttributeValueWire added{valueID, name, nextSortOrder(*attribute), std::nullopt};
  attribute->values.push_back(added);
  attributeCatalogs_[*id] = catalog;
  if (isFollowedOrJoined(*id)) attributeCatalog_ = catalog;

  // Removing an equal entry first keeps one pending record per session, attribute and value, with
  // the latest name.
  std::erase_if(pendingAttributeValues_, [&](const LiveShootingPendingAttributeValue& p) {
    return p.sessionID == *id && p.attributeID == attributeID && p.valueID == valueID;
  });
  pendingAttributeValues_.push_back({*id, attributeID, valueID, name});
  persistPendingAttributeValues();

  // Must follow the storing of the catalog, because setAttributeSelection sanitizes against the
  // stored one and the new value has to be in it.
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
  // Pending values are appended to the stored lists, so sorting happens on reading; stable sorts
  // keep the stored order for equal numbers.
  std::ranges::stable_sort(out, {}, &LiveShootingAttribute::sortOrder);
  for (auto& attribute : out)
    std::ranges::stable_sort(attribute.values, {}, &LiveShootingAttributeValue::sortOrder);
  return out;
}

// Gives an empty selection for a session without its own; captureSnapshot and
// setAttributeSelection fall back to the current one instead.
LiveShootingMirror::Selection LiveShootingMirror::attributeSelection(
    const std::optional<UUID>& sessionID) const {
  const auto id = resolve(sessionID);
  if (!id) return {};
  const auto it = attributeSelectionsBySession_.find(*id);
  return it == attributeSelectionsBySession_.end() ? Selection{} : it->second;
}

// None when no session resolves or its catalog is unknown, since a snapshot needs both the models
// and the revision they belong to.
std::optional<LiveShootingAttributeCaptureSnapshot> LiveShootingMirror::captureSnapshot(
    const std::optional<UUID>& sessionID) const {
  const auto id = resolve(sessionID);
  if (!id) return std::nullopt;
  const auto catalog = attributeCatalogs_.find(*id);
  if (catalog == attributeCatalogs_.end()) return std::nullopt;
  const auto own = attributeSelectionsBySession_.find(*id);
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
      // Cleared attributes are left out, as the map has no form for an entry without value. A
      // known catalog with nothing selected still gives its revision and an empty map.
      if (valueID) assignments[attributeKey(attributeID)] = *valueID;
    }
  }
  return std::pair{catalog->second.revision, std::move(assignments)};
}

// The store holds one selection record, so saving for another session replaces it.
void LiveShootingMirror::persistAttributeSelection(const UUID& sessionID) {
  nlohmann::json values = nlohmann::json::object();
  if (const auto it = attributeSelectionsBySession_.find(sessionID);
      it != attributeSelectionsBySession_.end()) {
    for (const auto& [attributeID, valueID] : it->second) {
      // Empty text marks an attribute that was cleared, which setAttributeSelection tells apart
      // from one that was never set.
      values[attributeID.string()] = valueID ? valueID->string() : std::string();
    }
  }
  store_.setDictionary(attributeSelectionKey,
                       nlohmann::json{{"sessionID", sessionID.string()}, {"values", values}});
}

// Overwrites the in-memory selection of the recorded session, so it belongs before new choices are
// made. Without a well-formed record nothing changes.
void LiveShootingMirror::restorePersistedAttributeSelectionIfNeeded() {
  const auto record = store_.dictionary(attributeSelectionKey);
  if (!record) return;
  const auto sessionText = record->find("sessionID");
  if (sessionText == record->end() || !sessionText->is_string()) return;
  const auto sessionID = UUID::parse(sessionText->get<std::string>());
  if (!sessionID) return;
  const auto values = record->find("values");
  if (values == record->end() || !values->is_object()) return;
  // One value that is not text rejects the whole record; get_ref below would throw on it.
  if (!std::ranges::all_of(values->items(), [](const auto& item) { return item.value().is_string(); }))
    return;

  Selection selection;
  for (const auto& [key, value] : values->items()) {
    const auto attributeID = UUID::parse(key);
    if (!attributeID) continue;
    const auto& text = value.template get_ref<const std::string&>();
    // Text that is not a UUID becomes a cleared entry, just as empty text does, while an
    // unreadable key above is skipped altogether.
    selection[*attributeID] = text.empty() ? std::nullopt : UUID::parse(text);
  }
  attributeSelectionsBySession_[*sessionID] = selection;
  if (isFollowedOrJoined(*sessionID)) attributeSelection_ = std::move(selection);
}

// Carries the active group over to the first attribute with a role. No group, or a group that none
// of its values refers to, clears the selection. False means no such attribute is known or nothing
// changed.
bool LiveShootingMirror::syncLegacyGroupSelection(const UUID& sessionID,
                                                  const std::optional<UUID>& activeGroupID) {
  const auto catalog = attributeCatalogs_.find(sessionID);
  if (catalog == attributeCatalogs_.end()) return false;
  const auto legacy =
      std::ranges::find_if(catalog->second.attributes, [](const auto& a) { return a.role.has_value(); });
  if (legacy == catalog->second.attributes.end()) return false;
  std::optional<UUID> valueID;
  if (activeGroupID) {
    const auto value =
        std::ranges::find(legacy->values, activeGroupID, &LiveShootingAttributeValueWire::legacyGroupID);
    if (value != legacy->values.end()) valueID = value->valueID;
  }
  return setAttributeSelection(legacy->attributeID, valueID, sessionID);
}

}  // namespace kelmora
