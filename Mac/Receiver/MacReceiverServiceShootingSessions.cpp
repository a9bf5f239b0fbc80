// Save-to-folder session messages 22 to 30.

#include "Mac/Link/KelmoraConnectionJson.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

// The payload's claimed sender must be the connection's own, authenticated device.
bool sentByOwnDevice(const ClientSession& session, const std::string& sourceDeviceID) {
  const auto deviceID = session.deviceID();
  return session.authorized() && deviceID && *deviceID == sourceDeviceID;
}

}  // namespace

// Makes the sender's session the current one and answers with it. A phone may send the same start
// again: it gets the answer again, but the device is not presented a second time.
void MacReceiverService::handleShootingSessionStart(const std::shared_ptr<ClientSession>& session,
                                                    std::span<const std::uint8_t> payload) {
  if (!session->authorized()) return;
  auto wire = decodeLinkPayload<ShootingSessionWire>(payload);
  if (!wire || !sentByOwnDevice(*session, wire->sourceDeviceID)) return;
  // The state and the destination are set here whatever the payload held, and the answer carries
  // them back to the phone.
  wire->state = ShootingSessionState::active;
  wire->destinationMacID = macInstanceID_;
  // Read before begin, which may replace the current session. With A current, a start for B is
  // new; a repeated start for B is not.
  const auto current = camera_->session();
  const bool isNew = !current || current->sessionID != wire->sessionID;
  camera_->begin(*wire, false);
  const std::string deviceID = trimmingWhitespaceAndNewlines(session->deviceID().value_or(""));
  if (isNew && !deviceID.empty() && options_.onPresentReceiveDevice) {
    weakAsync(DispatchQueue::main(), weak_from_this(), [deviceID](MacReceiverService& self) {
      if (self.options_.onPresentReceiveDevice) self.options_.onPresentReceiveDevice(deviceID);
    });
  }
  ShootingSessionSyncPayload answer;
  answer.session = *wire;
  answer.capability = camera_->capability();
  sendJSON(*session->relay, MessageType::shootingSessionStarted, answer);
}

// The answer is a sync payload, built after the end was requested, so the phone gets the session
// as it stands from then on.
void MacReceiverService::handleShootingSessionEnd(const std::shared_ptr<ClientSession>& session,
                                                  std::span<const std::uint8_t> payload) {
  if (!session->authorized()) return;
  auto wire = decodeLinkPayload<ShootingSessionWire>(payload);
  if (!wire || !sentByOwnDevice(*session, wire->sourceDeviceID)) return;
  // Only the phone that runs the session may end it; another paired phone learns nothing about it.
  if (const auto owner = camera_->sessionOwner(wire->sessionID); owner && *owner != wire->sourceDeviceID)
    return;
  camera_->requestSessionEnd(wire->sessionID);
  sendJSON(*session->relay, MessageType::shootingSessionSync, camera_->syncPayload(wire->sessionID));
}

// Refusals are silent: a phone that is not the owner gets no answer at all. A session ID without a
// known owner is still answered, with what syncPayload gives for it.
void MacReceiverService::handleShootingSessionSyncRequest(const std::shared_ptr<ClientSession>& session,
                                                          std::span<const std::uint8_t> payload) {
  if (!session->authorized()) return;
  auto request = decodeLinkPayload<ShootingSessionSyncRequestPayload>(payload);
  if (!request || !sentByOwnDevice(*session, request->sourceDeviceID)) return;
  // The ledger's records name the files and computer paths of the phone that ran the session: they go
  // to that phone only.
  if (const auto owner = camera_->sessionOwner(request->sessionID);
      owner && *owner != request->sourceDeviceID) {
    return;
  }
  camera_->logCatalogSnapshot("sessionSync");
  sendJSON(*session->relay, MessageType::shootingSessionSync, camera_->syncPayload(request->sessionID));
}

// The owner is compared with the connection's own device ID, not with a sender named in the
// payload. A connection without an ID counts as an empty string here. No answer is sent in any
// case.
void MacReceiverService::handleShootingCameraRollExclusion(const std::shared_ptr<ClientSession>& session,
                                                           std::span<const std::uint8_t> payload) {
  if (!session->authorized()) return;
  auto exclusion = decodeLinkPayload<ShootingCameraRollExclusion>(payload);
  if (!exclusion) return;
  // An excluded name is never downloaded: only the phone that runs the session may hide its files.
  if (const auto owner = camera_->sessionOwner(exclusion->sessionID);
      owner && *owner != session->deviceID().value_or("")) {
    return;
  }
  camera_->noteKelmoraCameraRollFile(exclusion->cameraRollFilename);
}

// The capability is read once before the loop, so the authorized phones all hear the same state.
void MacReceiverService::pushImageCaptureCapability() {
  const auto capability = camera_->capability();
  for (const auto& session : sessionsSnapshot()) {
    if (session->authorized())
      sendJSON(*session->relay, MessageType::backgroundShootingCapability, capability);
  }
}

// Goes to the phone that runs the current session, on each of its authorized connections. Without
// a current session the target is empty, and no connection that has a device ID matches it.
void MacReceiverService::sendShootingPhotoReceived(const ShootingTransferRecord& record) {
  ShootingPhotoReceivedPayload payload{record, camera_->currentProgress()};
  const auto current = camera_->session();
  const std::optional<std::string> target = current ? std::optional(current->sourceDeviceID) : std::nullopt;
  for (const auto& session : sessionsSnapshot()) {
    if (session->authorized() && session->deviceID() == target) {
      sendJSON(*session->relay, MessageType::shootingPhotoReceived, payload);
    }
  }
}

// Unlike a received photo, a lease goes to every authorized connection, whichever phone runs the
// session.
void MacReceiverService::sendShootingTransportLease(const ShootingTransportLease& lease) {
  for (const auto& session : sessionsSnapshot()) {
    if (session->authorized()) sendJSON(*session->relay, MessageType::shootingTransportState, lease);
  }
}

}  // namespace kelmora
