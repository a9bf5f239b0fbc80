// The hello handshake and the dispatch of control messages on the main queue.

#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Link/KelmoraConnectionJson.hpp"
#include "Mac/Receiver/LiveShootingFrameSink.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"

namespace kelmora {
namespace {

// The function-local static is built on the first call, and the language makes that initialization
// thread-safe.
const Logger& helloLog() {
  static const Logger log("app.kelmora", "receiver.hello");
  return log;
}

// Lists the types handleControl forwards to the live shooting sink. A new live request must be
// added here, or it is dropped without an answer.
bool isLiveRequest(MessageType type) {
  return type == MessageType::joinLiveShootingSession ||
         type == MessageType::requestLiveShootingActiveGroup ||
         type == MessageType::requestLiveShootingCreateGroup ||
         type == MessageType::requestLiveShootingActiveAttributes ||
         type == MessageType::requestLiveShootingAddAttributeValue;
}

}  // namespace

// Routes one message to its handler. Cases in the switch return, so only types without a case
// reach the live check after it; whatever matches neither is ignored.
void MacReceiverService::handleControl(const std::shared_ptr<ClientSession>& session, MessageType type,
                                       const std::vector<std::uint8_t>& payload) {
  switch (type) {
    case MessageType::hello:
      handleHello(session, payload);
      return;
    case MessageType::ping:
      session->relay->send(MessageType::pong, {});
      return;
    case MessageType::pairRequest:
      handlePairRequest(session, payload);
      return;
    case MessageType::speedProbe:
      // Only a session with no purpose yet becomes a speed probe; a probe sent over a control or
      // pairing session leaves its purpose alone.
      if (session->purpose() == ClientSession::Purpose::unknown)
        session->setPurpose(ClientSession::Purpose::speedProbe);
      // The acknowledgement carries the number of payload bytes received: a 4096-byte probe is
      // answered with 4096.
      sendJSON(*session->relay, MessageType::speedProbeAck,
               SpeedProbeAckPayload{static_cast<std::int64_t>(payload.size())});
      return;
    case MessageType::unpair:
      handleUnpair(session, payload);
      return;
    case MessageType::deviceDisplayNameUpdate:
      handleDeviceDisplayNameUpdate(session, payload);
      return;
    case MessageType::folderListRequest:
      handleFolderListRequest(session, payload);
      return;
    case MessageType::folderResolveRequest:
      handleFolderResolveRequest(session, payload);
      return;
    case MessageType::shootingSessionStart:
      handleShootingSessionStart(session, payload);
      return;
    case MessageType::shootingSessionEnd:
      handleShootingSessionEnd(session, payload);
      return;
    case MessageType::shootingSessionSyncRequest:
      handleShootingSessionSyncRequest(session, payload);
      return;
    case MessageType::shootingCameraRollExclusion:
      handleShootingCameraRollExclusion(session, payload);
      return;
    default:
      break;
  }
  // Live requests need an authenticated device ID. The sink is held weakly, so once it is gone the
  // request is dropped silently.
  if (isLiveRequest(type) && session->authenticatedDeviceID()) {
    if (const auto live = options_.liveShooting.lock()) live->liveShootingFrame(session, type, payload);
  }
}

// Negotiates the protocol, decides trust, updates the session and only then builds the
// acknowledgement, which reads state set along the way. A hello that does not decode is ignored
// without a reply.
void MacReceiverService::handleHello(const std::shared_ptr<ClientSession>& session,
                                     std::span<const std::uint8_t> payload) {
  auto decoded = decodeLinkPayload<HelloPayload>(payload);
  if (!decoded) return;
  const HelloPayload& hello = *decoded;

  const auto outcome = ProtocolCompatibility::negotiate(PeerAppInfo::local(), hello.peerAppInfo());
  const auto negotiated = outcome.negotiatedProtocol();
  if (!negotiated) {
    // Incompatible: answer so the phone can explain it, then drop the connection. The hello claims a
    // device identifier but proves nothing, so the session is not named after it.
    std::weak_ptr<MacReceiverService> weakSelf = weak_from_this();
    std::weak_ptr<ClientSession> weakSession = session;
    // Runs as the send's completion, so the delay starts there and not when the message is queued.
    // The error is ignored: a failed send also leads to removal. Weak references keep the pending
    // block from prolonging the life of the service or the session.
    auto removeLater = [weakSelf, weakSession](std::optional<LinkSendError>) {
      DispatchQueue::main().asyncAfter(incompatibleHelloRemovalDelay, [weakSelf, weakSession] {
        auto self = weakSelf.lock();
        auto session = weakSession.lock();
        if (self && session) self->removeSession(session);
      });
    };
    // Sends no negotiated version, does not ask for pairing, since pairing would not cure the
    // mismatch, and leaves out the save directory.
    sendJSON(*session->relay, MessageType::helloAck, makeHelloAck(false, std::nullopt, hello.deviceID, false),
             removeLater);
    helloLog().notice("RECV hello incompatible",
                      {logPublic("session", session->shortID()), logPublic("reason", outcome.reasonCode())});
    return;
  }

  // A hello without a token is untrusted straight away; the store is asked only when there is one
  // to compare.
  const bool trusted = hello.pairingToken && trustStore_->matches(hello.deviceID, *hello.pairingToken);
  // Must be set before the acknowledgement is built below, and the folder handlers check it on
  // later requests.
  session->setNegotiatedProtocol(negotiated);
  // A later hello with a wrong or missing token takes the trust away again.
  session->setDeviceID(hello.deviceID);
  session->setAuthorized(trusted);
  noteMainConnection("hello");

  // Only a trusted hello may change the stored name; an untrusted one merely gets a name resolved
  // for this session.
  const std::string name = trusted ? persistPeerDisplayName(hello.deviceID, hello.deviceName)
                                   : resolvedPeerDisplayName(hello.deviceID, hello.deviceName);
  session->setPeerName(name);

  if (trusted) {
    session->setPurpose(ClientSession::Purpose::control);
    replaceSessions(hello.deviceID, session);
    // Comes before makeHelloAck, which asks the same folders_ object for this device's save
    // directory.
    folders_->ensureDeviceFolders(hello.deviceID, name);
  } else {
    session->setPurpose(ClientSession::Purpose::pairing);
    // Device identifiers are public (the phone's advertisement, live participant lists): a hello that
    // proves nothing must not end the sessions of the device it names. Other sessions that are merely
    // waiting to pair give way as before.
    retireOtherPairingSessions(session);
  }
  applyResolvedFolder(session);
  publishPairingSASIfEligible(session);
  refreshPairingChallengeUI(session->id);

  // Trust drives two opposite flags: a trusted phone gets requiresPairing false plus its save
  // directory, an untrusted one gets requiresPairing true and no directory.
  const HelloAckPayload ack = makeHelloAck(!trusted, session->negotiatedProtocol(), hello.deviceID, trusted);
  sendJSON(*session->relay, MessageType::helloAck, ack);
  helloLog().info(trusted ? "RECV hello authorized" : "RECV hello pairing",
                  {logPublic("session", session->shortID())});

  // Live shooting hears of the peer after the acknowledgement has been handed to the relay, and
  // only for trusted hellos.
  if (trusted) {
    if (const auto live = options_.liveShooting.lock()) live->peerAuthorized(hello.deviceID, name);
  }
  refreshPeerUI();
  rebuildPairedDeviceFolders();
}

// Builds the reply for both compatible and incompatible hellos. It changes no service state; the
// caller decides through the arguments what the phone is told.
HelloAckPayload MacReceiverService::makeHelloAck(bool requiresPairing,
                                                 std::optional<std::uint16_t> negotiated,
                                                 const std::string& deviceID,
                                                 bool includeSaveDirectory) const {
  const PeerAppInfo local = PeerAppInfo::local();
  HelloAckPayload ack;
  ack.deviceName = advertisedDisplayName.value();
  ack.macInstanceID = macInstanceID_;
  // Falls back to the local version when nothing was negotiated. With local version 3 and
  // negotiated 2, both fields say 2; with no agreement this one says 3 and negotiatedProtocol
  // stays empty, which is how the two cases differ.
  ack.protocolVersion = negotiated.value_or(local.protocolVersion);
  ack.requiresPairing = requiresPairing;
  if (includeSaveDirectory) ack.setSaveDirectory(folders_->saveDirectoryInfo(deviceID));
  ack.servicePort = advertisedServicePort_;
  // The advertised port takes precedence; the listener's own port fills in only when none is set
  // and a listener exists.
  if (!ack.servicePort && listener_) ack.servicePort = listener_->port();
  auto [all, wired] = localHostAddresses();
  ack.hostAddresses = std::move(all);
  ack.wiredHostAddresses = std::move(wired);
  ack.appVersion = local.appVersion;
  ack.appBuild = local.appBuild;
  ack.protocolMin = local.protocolMin;
  ack.protocolMax = local.protocolMax;
  ack.platform = local.platform;
  ack.negotiatedProtocol = negotiated;
  return ack;
}

}  // namespace kelmora
