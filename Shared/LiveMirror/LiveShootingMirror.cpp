#include "Shared/LiveMirror/LiveShootingMirror.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

#include "Shared/Foundation/MemoryKeyValueStore.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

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

template <class Map>
void keepOnly(Map& map, const std::set<UUID>& kept) {
  std::erase_if(map, [&](const auto& entry) { return !kept.contains(entry.first); });
}

}  // namespace

LiveShootingMirror::LiveShootingMirror(KeyValueStore& store) : store_(store) {
  joinedSessionID_ = storedUUID(store_, joinedKey);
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

std::optional<UUID> LiveShootingMirror::resolve(const std::optional<UUID>& sessionID) const {
  if (sessionID) return sessionID;
  if (joinedSessionID_) return joinedSessionID_;
  if (available_) return available_->sessionID;
  return std::nullopt;
}

bool LiveShootingMirror::isFollowedOrJoined(const UUID& sessionID) const {
  return (available_ && available_->sessionID == sessionID) || joinedSessionID_ == sessionID;
}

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
    if (!activeLibrary_ || !state.libraryID || *state.libraryID == activeLibrary_->libraryID) {
      list.push_back(state);
    }
  }
  return sortedByName(std::move(list));
}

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

bool LiveShootingMirror::apply(const LiveShootingSessionStatePayload& state) {
  if (isTrue(state.announcesActiveLibrary)) {
    applyActiveLibrary(state);
    return false;
  }
  if (state.libraryID && activeLibrary_ && *state.libraryID != activeLibrary_->libraryID) return false;
  if (!activeLibrary_ && state.libraryID) {
    activeLibrary_ = LiveShootingLibraryContext{*state.libraryID, state.libraryDisplayName,
                                                isTrue(state.libraryIsLocalDefault)};
  }
  const UUID& id = state.sessionID;
  directory_[id] = state;
  const bool ended = state.state == LiveShootingLifecycle::ended;
  if (ended && joinedSessionID_ == id) setJoined(std::nullopt);

  const bool adopt = !available_ || available_->sessionID == id || !ended;
  if (!adopt) return false;
  available_ = state;
  if (ended) groups_.clear();

  const bool stale = group_ && group_->sessionID == id && state.activeGroupGeneration < group_->generation;
  if (!stale) {
    replaceGroup({id, state.activeGroupID, state.activeGroupName, state.activeGroupGeneration});
  }
  return true;
}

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
  if (available_ && available_->state == LiveShootingLifecycle::active && available_->sessionID != id) {
    return false;
  }
  if (group_ && group_->sessionID == id && message.activeGroupGeneration < group_->generation) return false;
  replaceGroup({id, message.activeGroupID, message.activeGroupName, message.activeGroupGeneration});
  syncLegacyGroupSelection(id, message.activeGroupID);
  return true;
}

void LiveShootingMirror::apply(const LiveShootingGroupCatalogPayload& catalog) {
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
  const bool seesItself = std::ranges::any_of(list.participants, [&](const LiveShootingParticipantWire& p) {
    return p.deviceID == localDeviceID && p.connectionState == LiveShootingConnectionState::connected;
  });
  if (seesItself) setJoined(list.sessionID);
}

void LiveShootingMirror::persistPendingAttributeValues() {
  const auto text = encodeJson(pendingAttributeValues_);
  if (!text) return;
  store_.setData(pendingAttributeValuesKey, KeyValueStore::Bytes(text->begin(), text->end()));
}

void LiveShootingMirror::restorePendingAttributeValues() {
  const auto bytes = store_.data(pendingAttributeValuesKey);
  if (!bytes) return;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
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

SharedMirrorSlot& sharedMirrorSlot() {
  static SharedMirrorSlot slot;
  return slot;
}

}  // namespace

bool LiveShootingMirror::installSharedStore(std::shared_ptr<KeyValueStore> store) {
  auto& slot = sharedMirrorSlot();
  std::lock_guard lock(slot.mutex);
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
    slot.made = true;
    if (!slot.store) slot.store = std::make_shared<MemoryKeyValueStore>();
    return new LiveShootingMirror(*slot.store);
  }();
  return *mirror;
}

}  // namespace kelmora
