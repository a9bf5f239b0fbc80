// The coordinator's pushes to the phones, its directory publication, the phones' links and joins, then
// the phones' requests and the operations of the computer's interface. A received photo is not
// committed here: that is the live commit, LiveShootingCommit.cpp.

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "Mac/LiveShooting/LiveShootingCoordinatorPeer.hpp"
#include "Mac/LiveShooting/LiveShootingEncodedPhonePush.hpp"
#include "Mac/LiveShooting/LiveShootingPhonePush.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingImports.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/LiveShooting/LiveShootingProtocol.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// The body the receiver would send for `payload`; none when it does not encode (then nothing is sent).
template <class Payload>
std::optional<std::string> bodyOf(const Payload& payload) {
  // A body that did not encode is kept as absent in the entry's cache: that one message is left
  // out of the pushes until it is encoded again, while the shooting's other messages still go out.
  auto json = encodeJson(payload);
  if (!json) return std::nullopt;
  return std::move(*json);
}

}  // namespace

LiveShootingCoordinator::LiveShootingCoordinator(LiveShootingStore& store) : store_(store) {}

// The first call wins: a later one returns false and changes nothing, so the receivers of the
// pushes cannot be swapped while the coordinator runs. Until then no receiver can be locked, and
// pushes and notices simply go nowhere. The receivers are locked anew for each use, so they may go
// away at any time.
bool LiveShootingCoordinator::attach(Pushes pushes) {
  if (attached_) return false;
  attached_ = true;
  phones_ = std::move(pushes.phones);
  encodedPhones_ = std::move(pushes.encodedPhones);
  peer_ = std::move(pushes.peer);
  return true;
}

// The key under which a phone's capture values are filed. The device ID is trimmed, so " phone-1"
// and "phone-1\n" both give "<session>|phone-1" and meet the same record. Filing and looking up
// must both go through here, or a padded ID would miss its record.
std::string LiveShootingCoordinator::deviceKey(const UUID& sessionID, std::string_view deviceID) {
  return sessionID.string() + "|" + trimmingWhitespaceAndNewlines(deviceID);
}

void LiveShootingCoordinator::notifyChanged() const {
  if (auto told = peer_.lock()) told->liveShootingChanged();
}

LiveShootingLibraryWireContext LiveShootingCoordinator::currentLibraryContext() const {
  auto asked = peer_.lock();
  return asked ? asked->libraryContext() : LiveShootingLibraryWireContext{};
}

// The protocol builds a session state from the shooting alone, without knowing the library. Each
// state sent from here must therefore pass through this step first. It overwrites just the three
// library fields.
void LiveShootingCoordinator::applyLibraryContext(LiveShootingSessionStatePayload& state,
                                                  const LiveShootingLibraryWireContext& context) {
  state.libraryID = context.libraryID;
  // The local default library is named by the phone itself; its display name is not sent.
  state.libraryDisplayName = context.isLocalDefault ? std::nullopt : context.displayName;
  state.libraryIsLocalDefault = context.isLocalDefault;
}

// Asks the peer for the library context at this moment. The form below takes it from the caller,
// so that a publication of many shootings asks once and gives them all the same one.
void LiveShootingCoordinator::push(const LiveShootingSession& session,
                                   const std::optional<std::string>& deviceID) {
  push(session, currentLibraryContext(), deviceID);
}

// Sends one shooting as separate messages: state, active group, group catalog, attribute catalog,
// then either the device's capture values or the participants. No `deviceID` means every phone.
// The phones are locked for each message, so if they go away midway the rest is dropped.
// pushEncoded sends the same messages in the same order; a change to one belongs in the other too.
void LiveShootingCoordinator::push(const LiveShootingSession& session,
                                   const LiveShootingLibraryWireContext& context,
                                   const std::optional<std::string>& deviceID) {
  LiveShootingSessionStatePayload state = LiveShootingProtocol::sessionState(session);
  applyLibraryContext(state, context);
  if (auto to = phones_.lock()) to->sendSession(state, deviceID);
  if (auto to = phones_.lock()) to->sendGroup(LiveShootingProtocol::activeGroup(session), deviceID);
  if (auto to = phones_.lock()) to->sendCatalog(LiveShootingProtocol::groupCatalog(session), deviceID);
  if (auto to = phones_.lock())
    to->sendAttributeCatalog(LiveShootingProtocol::attributeCatalog(session), deviceID);

  if (deviceID) {
    // A targeted push hands the device back its own capture values; the participant list is left for
    // the next broadcast.
    auto record = deviceActiveAttributes_.find(deviceKey(session.sessionID, *deviceID));
    // A device without a filed record gets no message about capture values, not an empty one.
    if (record != deviceActiveAttributes_.end()) {
      if (auto to = phones_.lock()) to->sendActiveAttributes(record->second, deviceID);
    }
  } else if (auto to = phones_.lock()) {
    to->sendParticipants(LiveShootingProtocol::participantState(session), std::nullopt);
  }
}

// The same messages as push, but from JSON kept in the directory entry, so an unchanged shooting
// is encoded once however many phones are told of it. The cache needs no check against the
// shooting itself: publishDirectory makes a new entry, without bodies, whenever the revision
// differs. For three phones arriving one after another with nothing changed in between,
// `directoryEncodings_` rises by one per shooting, not by three.
void LiveShootingCoordinator::pushEncoded(DirectoryEntry& entry,
                                          const LiveShootingLibraryWireContext& context,
                                          const std::optional<std::string>& deviceID) {
  const LiveShootingSession& session = entry.head;
  if (!entry.encoded) {
    ++directoryEncodings_;
    EncodedBodies bodies;
    bodies.context = context;
    LiveShootingSessionStatePayload state = LiveShootingProtocol::sessionState(session);
    applyLibraryContext(state, context);
    bodies.state = bodyOf(state);
    bodies.group = bodyOf(LiveShootingProtocol::activeGroup(session));
    bodies.catalog = bodyOf(LiveShootingProtocol::groupCatalog(session));
    bodies.attributeCatalog = bodyOf(LiveShootingProtocol::attributeCatalog(session));
    bodies.participants = bodyOf(LiveShootingProtocol::participantState(session));
    entry.encoded = std::move(bodies);
  } else if (!(entry.encoded->context == context)) {
    // Of the five bodies only the state carries the library context, so a changed context renews
    // that one and the other four stay. The new context is stored with it, or the next push would
    // encode the state again.
    LiveShootingSessionStatePayload state = LiveShootingProtocol::sessionState(session);
    applyLibraryContext(state, context);
    entry.encoded->context = context;
    entry.encoded->state = bodyOf(state);
  }
  const EncodedBodies& bodies = *entry.encoded;
  auto send = [&](MessageType type, const std::optional<std::string>& json,
                  const std::optional<std::string>& to) {
    if (!json) return;
    if (auto encoded = encodedPhones_.lock()) encoded->sendEncoded(type, *json, to);
  };
  send(MessageType::liveShootingSessionState, bodies.state, deviceID);
  send(MessageType::liveShootingActiveGroup, bodies.group, deviceID);
  send(MessageType::liveShootingGroupCatalog, bodies.catalog, deviceID);
  send(MessageType::liveShootingAttributeCatalog, bodies.attributeCatalog, deviceID);
  if (deviceID) {
    // Capture values are not among the cached bodies: they differ by device, and they change
    // without the store giving the shooting a new revision. They are looked up at each targeted
    // push and go out as a payload through `phones_`, not through the encoded path.
    auto record = deviceActiveAttributes_.find(deviceKey(session.sessionID, *deviceID));
    if (record != deviceActiveAttributes_.end()) {
      if (auto to = phones_.lock()) to->sendActiveAttributes(record->second, deviceID);
    }
  } else {
    send(MessageType::liveShootingParticipantState, bodies.participants, std::nullopt);
  }
}

// Tells the phones which shootings the active library holds, using a session state message as the
// carrier. The meaning lies in the ID list, the library fields and `announcesActiveLibrary`. It is
// sent for an empty list as well, which is how a library without shootings is announced.
void LiveShootingCoordinator::announceActiveLibrary(const std::vector<UUID>& sessionIDs,
                                                    const LiveShootingLibraryWireContext& context,
                                                    const std::optional<std::string>& deviceID) {
  const auto to = phones_.lock();
  if (!to) return;
  LiveShootingSessionStatePayload announcement;
  applyLibraryContext(announcement, context);
  // The message needs a session ID but describes no shooting, so it carries the library's ID, or a
  // default UUID when the context has none. The fields below are fixed filler in the same way: no
  // name, ended, created at second 0, no participants.
  announcement.sessionID = announcement.libraryID.value_or(UUID());
  announcement.name = "";
  announcement.state = LiveShootingLifecycle::ended;
  announcement.createdAt = Date::fromSecondsSince1970(0);
  announcement.activeGroupGeneration = 0;
  announcement.participantCount = 0;
  announcement.activeLibrarySessionIDs = sessionIDs;
  announcement.announcesActiveLibrary = true;
  to->sendSession(announcement, deviceID);
}

// Sends the whole library to one phone, or to all without a `deviceID`: it brings the kept
// directory up to date with the store, orders it, announces the list of IDs and then pushes each
// shooting. The directory outlives the call, which is what lets the next publication reuse its
// copies and encoded bodies.
void LiveShootingCoordinator::publishDirectory(const std::optional<std::string>& deviceID) {
  // Only shootings changed since the last publication are copied, and none with its photos: the
  // directory's messages need none of them.
  std::map<UUID, DirectoryEntry> current;
  for (const auto& [id, revision, createdAt] : store_.libraryShootingRevisions()) {
    // An entry with the same revision is moved over as a map node, so its encoded bodies come
    // along uncopied. Example: with A kept at revision 3 and B at 5, a store listing A at 3 and B
    // at 6 moves A and copies only B.
    if (auto kept = directory_.find(id); kept != directory_.end() && kept->second.revision == revision) {
      current.insert(directory_.extract(kept));
      continue;
    }
    // The shooting can be gone by the time its head is read, and is then left out. The entry takes
    // the revision that came with the head, not the listed one: if a change fell between the two
    // reads, the number still belongs to the copied content and the next comparison holds.
    auto head = store_.sessionHead(id);
    if (!head) continue;
    ++directoryCopies_;
    // The empty third field is the cache of encoded bodies; the first encoded push fills it.
    current.emplace(id, DirectoryEntry{head->revision, std::move(head->session), std::nullopt});
  }
  // Entries the store no longer lists stayed behind in the old map and go with it here. The
  // pointers gathered below point into `directory_`, so this assignment has to come first and the
  // map must not change until the pushes are done.
  directory_ = std::move(current);
  // Latest createdAt first as the store lists them, then stably: ended first, so the live shooting
  // comes last, older first.
  std::vector<DirectoryEntry*> shootings;
  shootings.reserve(directory_.size());
  for (auto& [id, entry] : directory_) shootings.push_back(&entry);
  // Example with an ended shooting created at 10, the live one at 5 and an ended one at 20: this
  // sort gives 20, 10, 5 and the next one 10, 20, 5, with the live one last despite its age. The
  // second sort decides the final order; this one is left to matter only for ties, and equal times
  // keep the map's order by ID.
  std::stable_sort(shootings.begin(), shootings.end(),
                   [](const auto* a, const auto* b) { return b->head.createdAt < a->head.createdAt; });
  std::stable_sort(shootings.begin(), shootings.end(), [](const auto* a, const auto* b) {
    const bool aActive = a->head.state == LiveShootingLifecycle::active;
    const bool bActive = b->head.state == LiveShootingLifecycle::active;
    if (aActive != bActive) return bActive;  // ended first, so the live shooting comes last
    return a->head.createdAt < b->head.createdAt;
  });
  // Only a publication to all phones clears up; one for a single phone leaves the records alone.
  // What counts is whether the store still holds the shooting a record names.
  if (!deviceID) {
    // Records of shootings that were deleted or belong to another library would otherwise pile up.
    const std::set<UUID> held = store_.sessionIDs();
    std::erase_if(deviceActiveAttributes_,
                  [&](const auto& entry) { return !held.contains(entry.second.sessionID); });
  }
  // The announced IDs are in the same order in which the shootings follow.
  std::vector<UUID> ids;
  ids.reserve(shootings.size());
  for (const auto* entry : shootings) ids.push_back(entry->head.sessionID);
  // Asked once for the whole publication: it cannot change while this runs on the main queue.
  const LiveShootingLibraryWireContext context = currentLibraryContext();
  // The announcement goes out before the shootings, so a phone has the list of the library's IDs
  // when the first of them arrives.
  announceActiveLibrary(ids, context, deviceID);
  for (auto* entry : shootings) {
    // Without a receiver for encoded bodies the shooting goes out as payloads. Both ways carry the
    // same messages, so the choice changes the cost and not what the phones learn.
    if (!encodedPhones_.expired()) {
      pushEncoded(*entry, context, deviceID);
    } else {
      push(entry->head, context, deviceID);
    }
  }
}

// Called for a phone that has just been authorized. If it is already listed in the live shooting
// it is joined again without having to ask; any other phone has to send a join, see handleJoin.
// Either way it then gets the directory.
void LiveShootingCoordinator::noteAuthorizedPeer(const std::string& deviceID,
                                                 const std::string& displayName) {
  if (auto active = store_.currentActive()) {
    const bool participates = std::any_of(active->participants.begin(), active->participants.end(),
                                          [&](const auto& p) { return p.deviceID == deviceID; });
    if (participates) {
      store_.lifecycle().joinAuthenticated(active->sessionID, deviceID, "", std::nullopt, displayName);
    }
  }
  // This comes after the join, so that the directory is read from a store that already contains
  // it.
  publishDirectory(deviceID);
}

// A phone's own request to join a shooting. The device ID from the link is passed beside the one
// the payload claims, and the store decides on both. A payload that does not decode, or a decision
// without a session, ends the request with nothing sent and nobody notified.
void LiveShootingCoordinator::handleJoin(const std::string& authenticatedDeviceID,
                                         const std::string& displayName,
                                         std::span<const std::uint8_t> payload) {
  auto join = decodeLinkPayload<LiveShootingJoinPayload>(payload);
  if (!join) return;
  // The name known from the link wins; the one in the payload serves only when the link has none.
  const std::string& name = displayName.empty() ? join->displayName : displayName;
  StoreJoinOutcome outcome = store_.lifecycle().joinAuthenticated(join->sessionID, authenticatedDeviceID,
                                                                  join->sourceDeviceID, join->personID, name);
  if (!outcome.decision.session) return;
  // Broadcast, so the new participant list reaches every phone, the joining one included.
  push(*outcome.decision.session, std::nullopt);
  notifyChanged();
}

void LiveShootingCoordinator::notePeerDisconnected(const std::string& deviceID) {
  // The end of one connection need not mean the device is gone: while the peer still reports it
  // connected, it stays marked as present. With no peer to ask, it counts as disconnected.
  if (auto asked = peer_.lock(); asked && asked->isDeviceConnected(deviceID)) return;
  auto active = store_.currentActive();
  if (!active) return;
  const bool participates = std::any_of(active->participants.begin(), active->participants.end(),
                                        [&](const auto& p) { return p.deviceID == deviceID; });
  if (!participates) return;
  store_.lifecycle().markDisconnected(active->sessionID, deviceID);
  // `active` was read before the mark, so the shooting is read again; the old copy would send the
  // participants as they were. Only the participant list changed, hence no full push.
  auto after = store_.session(active->sessionID);
  if (!after) return;
  if (auto to = phones_.lock())
    to->sendParticipants(LiveShootingProtocol::participantState(*after), std::nullopt);
  notifyChanged();
}

// Reads the shooting afresh, so callers use it after changing the store and need not worry that
// their own copy is out of date. False means the shooting is gone and nothing was sent.
bool LiveShootingCoordinator::pushStoredToAll(const UUID& sessionID) {
  auto session = store_.session(sessionID);
  if (!session) return false;
  push(*session, std::nullopt);
  return true;
}

// Matches the shooting named in each record instead of taking the key apart, so it does not depend
// on how deviceKey builds its string.
void LiveShootingCoordinator::forgetActiveAttributes(const UUID& sessionID) {
  std::erase_if(deviceActiveAttributes_,
                [&](const auto& entry) { return entry.second.sessionID == sessionID; });
}

void LiveShootingCoordinator::forgetAllActiveAttributes() {
  deviceActiveAttributes_.clear();
}

// The coordinator's handlers of the phones' requests (kinds 39, 40, 43 and 45). Each decodes, decides
// with the pure rule on a copy of the stored shooting, carries the decision out on the store and pushes
// what changed. A malformed or refused request leaves no trace: requests are never answered.

void LiveShootingCoordinator::handleActiveGroupRequest(const std::string& authenticatedDeviceID,
                                                       std::span<const std::uint8_t> payload) {
  auto request = decodeLinkPayload<LiveShootingActiveGroupRequestPayload>(payload);
  if (!request) return;
  const auto session = store_.session(request->sessionID);
  const auto decision = LiveShootingProtocol::decideActiveGroupRequest(
      session, authenticatedDeviceID, request->sessionID, request->activeGroupID);
  // Past this line `session` is dereferenced, so the rule may answer `activate` only for a
  // shooting that was found. Example for the check that follows: if G1 is active at generation 4
  // and a phone asks for G1, the request ends there, the generation stays 4 and nothing is pushed.
  if (decision.kind != LiveShootingActiveGroupDecision::Kind::activate) return;
  // Asking for the group that is already active must not raise the generation the phones compare.
  if (decision.groupID == session->activeGroupID) return;
  store_.lifecycle().activateGroup(request->sessionID, decision.groupID);
  if (!pushStoredToAll(request->sessionID)) return;
  notifyChanged();
}

void LiveShootingCoordinator::handleCreateGroupRequest(const std::string& authenticatedDeviceID,
                                                       std::span<const std::uint8_t> payload) {
  auto request = decodeLinkPayload<LiveShootingCreateGroupRequestPayload>(payload);
  if (!request) return;
  const auto session = store_.session(request->sessionID);
  const auto decision = LiveShootingProtocol::decideCreateGroupRequest(session, authenticatedDeviceID,
                                                                       request->sessionID, request->name);
  if (decision.kind != LiveShootingCreateGroupDecision::Kind::create) return;
  // A group asked for by a phone becomes the active one at once, which is the `true` here; in
  // createGroup, for the interface, the caller chooses. The store can still refuse what the rule
  // allowed, and then nothing is sent.
  if (!store_.lifecycle().createGroup(request->sessionID, decision.name, true)) return;
  if (!pushStoredToAll(request->sessionID)) return;
  notifyChanged();
}

void LiveShootingCoordinator::handleAddAttributeValueRequest(const std::string& authenticatedDeviceID,
                                                             std::span<const std::uint8_t> payload) {
  auto request = decodeLinkPayload<LiveShootingAddAttributeValueRequestPayload>(payload);
  if (!request) return;
  const auto session = store_.session(request->sessionID);
  const auto decision = LiveShootingProtocol::decideAddAttributeValueRequest(
      session, authenticatedDeviceID, request->sessionID, request->attributeID, request->displayName,
      request->clientValueID);
  if (decision.kind != LiveShootingAddAttributeValueDecision::Kind::add) return;
  // The decision's display name and value ID are stored, not the ones in the request, so whatever
  // the rule settled on is what counts.
  if (!store_.attributes().addAttributeValue(request->sessionID, request->attributeID, decision.displayName,
                                             decision.clientValueID)) {
    return;
  }
  // Also when the name resolved to an existing value: the phone that asked learns that value's ID.
  publishAttributeCatalog(request->sessionID);
  notifyChanged();
}

// Files the capture values a phone has chosen and tells all phones of them. Nothing is written to
// the store. The rule compares the request with what is already filed for this device and
// shooting, so the old values and their generation are looked up first.
void LiveShootingCoordinator::handleActiveAttributesRequest(const std::string& authenticatedDeviceID,
                                                            std::span<const std::uint8_t> payload) {
  auto request = decodeLinkPayload<LiveShootingActiveAttributesRequestPayload>(payload);
  if (!request) return;
  const std::string key = deviceKey(request->sessionID, authenticatedDeviceID);
  // A device with nothing filed yet is judged with no assignments and generation 0.
  std::optional<LiveShootingAssignmentMap> currentAssignments;
  std::int64_t currentGeneration = 0;
  if (auto filed = deviceActiveAttributes_.find(key); filed != deviceActiveAttributes_.end()) {
    currentAssignments = filed->second.assignments;
    currentGeneration = filed->second.generation;
  }
  const auto session = store_.session(request->sessionID);
  auto decision = LiveShootingProtocol::decideActiveAttributesRequest(
      session, authenticatedDeviceID, request->sessionID, request->catalogRevision, request->assignments,
      currentAssignments, currentGeneration);
  // An accepted decision must also bring its record, since that record is moved into the map just
  // below.
  if (decision.kind != LiveShootingActiveAttributesDecision::Kind::accept || !decision.record) return;
  // The phone's capture values live here only; they travel with each photo header.
  const LiveShootingActiveAttributesPayload& record =
      deviceActiveAttributes_.insert_or_assign(key, std::move(*decision.record)).first->second;
  // Goes to every phone, the asking one included, which sees from it what was accepted.
  if (auto to = phones_.lock()) to->sendActiveAttributes(record, std::nullopt);
  // The shooting in the store did not change, so the peer gets the narrower notice and not
  // liveShootingChanged.
  if (auto told = peer_.lock()) told->activeAttributesChanged();
}

// Sends just the attribute catalog of the stored shooting to all phones, for changes that touch
// nothing else. It reads the store itself, so it has to be called after the change.
void LiveShootingCoordinator::publishAttributeCatalog(const UUID& sessionID) {
  auto session = store_.session(sessionID);
  if (!session) return;
  if (auto to = phones_.lock())
    to->sendAttributeCatalog(LiveShootingProtocol::attributeCatalog(*session), std::nullopt);
}

// The coordinator's operations that the computer's own interface starts on the live side: each changes
// the store, pushes the shooting to the phones where they must learn of it, and tells the interface. A
// refusal of the store sends and notifies nothing.

std::optional<LiveShootingSession> LiveShootingCoordinator::createDormantSession(std::string_view name,
                                                                                 Date date) {
  // Not live, so nothing is pushed: the phones see it in the next directory.
  LiveShootingSession created = store_.lifecycle().createDormant(name, date);
  notifyChanged();
  return created;
}

std::optional<LiveShootingGroup> LiveShootingCoordinator::createGroup(const UUID& sessionID,
                                                                      std::string_view name,
                                                                      bool makeActive) {
  auto group = store_.lifecycle().createGroup(sessionID, name, makeActive);
  if (!group) return std::nullopt;
  auto session = store_.session(sessionID);
  if (!session) return std::nullopt;
  // Phones are told at once only if the shooting is live. For any other, the new group reaches
  // them with the next directory, while the interface is notified in both cases.
  if (session->state == LiveShootingLifecycle::active) push(*session, std::nullopt);
  notifyChanged();
  return group;
}

std::optional<LiveShootingSession> LiveShootingCoordinator::reactivateSession(const UUID& sessionID) {
  auto session = store_.lifecycle().reactivate(sessionID);
  if (!session) return std::nullopt;
  // The store hands back the reactivated shooting itself, so it can be pushed without reading it
  // again.
  push(*session, std::nullopt);
  notifyChanged();
  return session;
}

bool LiveShootingCoordinator::setActiveCaptureAttribute(const UUID& sessionID, const UUID& attributeID,
                                                        const std::optional<UUID>& valueID) {
  // When the store refuses, the call ends here with false. An accepted change to a shooting that
  // is not live still notifies the interface but pushes nothing.
  if (!store_.attributes().setActiveCaptureAttribute(sessionID, attributeID, valueID)) return false;
  if (auto session = store_.session(sessionID); session && session->state == LiveShootingLifecycle::active) {
    push(*session, std::nullopt);
  }
  notifyChanged();
  return true;
}

void LiveShootingCoordinator::endSession() {
  auto active = store_.currentActive();
  if (!active) return;
  // The ID is taken from the copy read before the end, because an ended shooting can no longer be
  // found as the active one. The push has to follow the end, so that the phones receive the
  // shooting in its ended state. Capture values filed for it are not dropped here.
  store_.lifecycle().end(active->sessionID);
  pushStoredToAll(active->sessionID);
  notifyChanged();
}

std::optional<std::filesystem::path> LiveShootingCoordinator::originalURL(
    const UUID& sessionID, std::string_view committedName) const {
  return store_.places().originalURL(sessionID, committedName);
}

// Collects the filed capture values of one shooting from all devices by walking through every
// record. The result is sorted by the device ID in the record, so its order does not depend on how
// the records are filed.
std::vector<LiveShootingActiveAttributesPayload> LiveShootingCoordinator::activeAttributes(
    const UUID& sessionID) const {
  std::vector<LiveShootingActiveAttributesPayload> records;
  for (const auto& [key, record] : deviceActiveAttributes_) {
    if (record.sessionID == sessionID) records.push_back(record);
  }
  // std::string compares bytes, which for UTF-8 is code-point order.
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.sourceDeviceID < b.sourceDeviceID; });
  return records;
}

std::shared_ptr<ShootingImportCancellation> LiveShootingCoordinator::startImageImport(
    const UUID& sessionID, std::vector<std::filesystem::path> fileURLs, std::optional<UUID> groupID,
    std::function<void(const ShootingImportProgress&)> onProgress,
    std::function<void(const LiveShootingPhoto&)> onImported,
    std::function<void(const ShootingFileImportReport&)> completion) {
  // The import can finish after the coordinator is gone, so the callback captures this weak token
  // instead of `this`. If the token no longer locks, the notice is skipped, but the caller's
  // completion still runs.
  std::weak_ptr<LiveShootingCoordinator*> alive = alive_;
  return store_.imports().startImageImport(
      sessionID, std::move(fileURLs), groupID, std::move(onProgress), std::move(onImported),
      [alive, completion = std::move(completion)](const ShootingFileImportReport& report) {
        // The interface is notified before the completion runs, whatever the report says. Nothing
        // is pushed to the phones here.
        if (auto self = alive.lock()) (*self)->notifyChanged();
        if (completion) completion(report);
      });
}

std::shared_ptr<ShootingImportCancellation> LiveShootingCoordinator::startShootingTransfer(
    const UUID& from, const UUID& to, std::vector<std::string> photoIDs,
    std::function<void(const LibraryShootTransferProgress&)> onProgress,
    std::function<void(const LibraryShootTransferReport&)> completion) {
  // The same token as in startImageImport, for the same reason: a transfer may outlast the
  // coordinator. The returned object lets the caller cancel it.
  std::weak_ptr<LiveShootingCoordinator*> alive = alive_;
  return store_.imports().startShootingTransfer(
      from, to, std::move(photoIDs), std::move(onProgress),
      [alive, completion = std::move(completion)](const LibraryShootTransferReport& report) {
        // Nothing copied, nothing for the interface to refresh.
        if (!report.transferred.empty()) {
          if (auto self = alive.lock()) (*self)->notifyChanged();
        }
        if (completion) completion(report);
      });
}

}  // namespace kelmora
