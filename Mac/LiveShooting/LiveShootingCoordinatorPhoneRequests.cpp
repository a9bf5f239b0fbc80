// The coordinator's handlers of the phones' requests (kinds 39, 40, 43 and 45). Each decodes, decides
// with the pure rule on a copy of the stored shooting, carries the decision out on the store and pushes
// what changed. A malformed or refused request leaves no trace: requests are never answered.

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinatorPeer.hpp"
#include "Mac/LiveShooting/LiveShootingPhonePush.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/LiveShooting/LiveShootingProtocol.hpp"

namespace kelmora {

void LiveShootingCoordinator::handleActiveGroupRequest(const std::string& authenticatedDeviceID,
                                                       std::span<const std::uint8_t> payload) {
  auto request = decodeLinkPayload<LiveShootingActiveGroupRequestPayload>(payload);
  if (!request) return;
  const auto session = store_.session(request->sessionID);
  const auto decision = LiveShootingProtocol::decideActiveGroupRequest(
      session, authenticatedDeviceID, request->sessionID, request->activeGroupID);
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
  if (!store_.attributes().addAttributeValue(request->sessionID, request->attributeID, decision.displayName,
                                             decision.clientValueID)) {
    return;
  }
  // Also when the name resolved to an existing value: the phone that asked learns that value's ID.
  publishAttributeCatalog(request->sessionID);
  notifyChanged();
}

void LiveShootingCoordinator::handleActiveAttributesRequest(const std::string& authenticatedDeviceID,
                                                            std::span<const std::uint8_t> payload) {
  auto request = decodeLinkPayload<LiveShootingActiveAttributesRequestPayload>(payload);
  if (!request) return;
  const std::string key = deviceKey(request->sessionID, authenticatedDeviceID);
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
  if (decision.kind != LiveShootingActiveAttributesDecision::Kind::accept || !decision.record) return;
  // The phone's capture values live here only; they travel with each photo header.
  const LiveShootingActiveAttributesPayload& record =
      deviceActiveAttributes_.insert_or_assign(key, std::move(*decision.record)).first->second;
  if (auto to = phones_.lock()) to->sendActiveAttributes(record, std::nullopt);
  if (auto told = peer_.lock()) told->activeAttributesChanged();
}

void LiveShootingCoordinator::publishAttributeCatalog(const UUID& sessionID) {
  auto session = store_.session(sessionID);
  if (!session) return;
  if (auto to = phones_.lock())
    to->sendAttributeCatalog(LiveShootingProtocol::attributeCatalog(*session), std::nullopt);
}

}  // namespace kelmora
