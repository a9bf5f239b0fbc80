// Pairing, the trust store's user actions and the names of paired phones.

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Link/KelmoraConnectionJson.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/LiveShootingFrameSink.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Receiver/PairingChallengeDisplay.hpp"
#include "Mac/Receiver/ReceivedHistoryJournal.hpp"
#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Mac/Receiver/TLSKeyAccessRepair.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Crypto/ConstantTime.hpp"
#include "Shared/Identity/DeviceDisplayName.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Pairing/KelmoraTLS.hpp"

namespace kelmora {
namespace {

const Logger& pairingLog() {
  static const Logger log("app.kelmora", "receiver.pairing");
  return log;
}

void sendPairResult(ClientSession& session, const PairResultPayload& result,
                    KelmoraConnection::SendCompletion completion = {}) {
  sendJSON(*session.relay, MessageType::pairResult, result, std::move(completion));
}

// Runs `body(service, session)` on the main queue when the send completed, if both still exist.
template <class Body>
KelmoraConnection::SendCompletion onMainAfterSend(std::weak_ptr<MacReceiverService> weakSelf,
                                                  std::weak_ptr<ClientSession> weakSession, Body body) {
  // The send error is ignored, so the body also runs after a failed send. Both pointers stay weak
  // until the block runs on the main queue, so a waiting completion keeps neither the service nor
  // the session alive.
  return [weakSelf, weakSession, body](std::optional<LinkSendError>) mutable {
    DispatchQueue::main().async([weakSelf, weakSession, body]() mutable {
      auto self = weakSelf.lock();
      auto session = weakSession.lock();
      if (self && session) body(*self, session);
    });
  };
}

}  // namespace

// A session counts as pairing only while all four conditions hold, so changing one of them takes
// it out at once. Callers set pairingRejectionSent, pairingRefused or the purpose before they
// refresh the challenge, so that its code is no longer a live candidate.
bool MacReceiverService::isActivePairing(const ClientSession& session) const {
  return session.purpose() == ClientSession::Purpose::pairing && !session.authorized() &&
         !session.pairingRejectionSent && !session.pairingRefused;
}

void MacReceiverService::handlePairRequest(const std::shared_ptr<ClientSession>& session,
                                           std::span<const std::uint8_t> payload) {
  auto request = decodeLinkPayload<PairRequestPayload>(payload);
  // A payload that cannot be decoded is dropped without an answer.
  if (!request) return;
  // This check has to come before the switch. After too many wrong codes the purpose is set back
  // to unknown, and the first case would otherwise turn the session into a pairing one again.
  if (session->pairingRefused) {
    sendPairResult(*session, PairResultPayload::failed(PairResultReason::pairingRejected));
    return;
  }
  switch (session->purpose()) {
    case ClientSession::Purpose::unknown:
      session->setPurpose(ClientSession::Purpose::pairing);
      break;
    case ClientSession::Purpose::pairing:
      break;
    // A session already used for something else, such as one that has paired and become a control
    // session, cannot start pairing again and is answered with busy.
    default:
      sendPairResult(*session, PairResultPayload::failed(PairResultReason::pairingBusy));
      return;
  }
  // The code is derived a moment after the connection is ready; wait for it up to 2 s.
  auto attempt = std::make_shared<std::function<void(int)>>();
  std::weak_ptr<MacReceiverService> weakSelf = weak_from_this();
  std::weak_ptr<ClientSession> weakSession = session;
  *attempt = [weakSelf, weakSession, request = *request, weakAttempt = std::weak_ptr(attempt)](int waited) {
    auto self = weakSelf.lock();
    auto session = weakSession.lock();
    if (!self || !session) return;
    // When the steps run out without a code, the request still goes on to finishPairRequest. The
    // expected code is then empty, and the request is refused as a mismatch instead of staying
    // unanswered.
    if (!session->sessionSAS && waited < pairCodeWaitSteps) {
      // The function holds only a weak pointer to itself, because a strong one would form a cycle
      // and never be freed. The scheduled block holds the strong one, so the function lives
      // exactly as long as a step is running or waiting.
      if (auto next = weakAttempt.lock()) {
        DispatchQueue::main().asyncAfter(pairCodeWaitStep, [next, waited] { (*next)(waited + 1); });
      }
      return;
    }
    self->finishPairRequest(session, request);
  };
  // The first step holds the function; each later step is handed the same one.
  DispatchQueue::main().async([attempt] { (*attempt)(0); });
}

void MacReceiverService::finishPairRequest(const std::shared_ptr<ClientSession>& session,
                                           const PairRequestPayload& request) {
  // The state is checked again because the wait for the code may have lasted several steps, and an
  // earlier request on the same session may have used up the tries or finished the pairing
  // meanwhile.
  if (session->pairingRefused) {
    sendPairResult(*session, PairResultPayload::failed(PairResultReason::pairingRejected));
    return;
  }
  if (session->purpose() != ClientSession::Purpose::pairing) {
    sendPairResult(*session, PairResultPayload::failed(PairResultReason::pairingBusy));
    return;
  }
  const std::string presented = KelmoraTLS::normalizeSAS(request.pin);
  const std::string expected = KelmoraTLS::normalizeSAS(session->sessionSAS.value_or(""));
  // An empty expected code matches nothing, so a session without a code cannot pair. The presented
  // code must be six characters long after normalizing, and the comparison takes the same time
  // however many of them are right.
  const bool accepted = !expected.empty() && presented.size() == 6 && constantTimeEquals(presented, expected);
  if (!accepted) {
    // A wrong code also withdraws an earlier right one that was waiting for the user. The flag is
    // read before the reset, so that the peer display is refreshed only if something was
    // withdrawn.
    const bool wasAwaitingUser = session->requestAwaitingUser.has_value();
    session->requestAwaitingUser.reset();
    if (wasAwaitingUser) refreshPeerUI();
    sendPairResult(*session, PairResultPayload::failed(PairResultReason::codeMismatch));
    const std::string name = resolvedPeerDisplayName(request.deviceID, request.deviceName);
    setStatus(ReceiverStatusKind::wrongCode, L::format("mac.status.wrong_code", {name}));
    pairingLog().notice("PAIR wrong code", {logPublic("session", session->shortID()),
                                            logPublic("attempt", session->codeMismatches + 1)});
    // A six-digit code can be guessed given enough tries: after a few wrong ones this connection may
    // not pair any more, and its code leaves the screen.
    if (++session->codeMismatches >= maximumCodeMismatches) {
      // The counter is raised before it is compared, so with a limit of 3 the third wrong code
      // refuses the connection. That attempt has already been answered with a mismatch; later
      // requests on the same connection get pairingRejected.
      session->pairingRefused = true;
      // Leaving the pairing purpose, together with the flag, ends the active pairing before the
      // refresh below looks for a code to show.
      session->setPurpose(ClientSession::Purpose::unknown);
      pairingLog().notice("PAIR refused after wrong codes", {logPublic("session", session->shortID())});
      refreshPairingChallengeUI(std::nullopt);
    }
    return;
  }
  // A phone can derive the code from its own side of the connection, so the code alone proves nothing
  // about the user at the computer: the pairing also waits for their allowance.
  if (!session->pairingAllowedByUser) {
    // A phone may repeat its request while the user decides. The newest request replaces the
    // stored one, but the log entry and the refresh happen only for the first.
    const bool first = !session->requestAwaitingUser;
    session->requestAwaitingUser = request;
    if (first) {
      pairingLog().notice("PAIR code right, waiting for the user",
                          {logPublic("session", session->shortID())});
      // The dashboard's tile says the phone now waits for Allow, not for its code.
      refreshPeerUI();
    }
    // Nothing is sent to the phone yet. Its answer comes when allowPendingPairing passes the
    // stored request on, or when the pairing is refused or expires.
    return;
  }
  acceptPairRequest(session, request);
}

// Reached once the code is right and the user has allowed the pairing, in either order: from
// finishPairRequest when the allowance came first, from allowPendingPairing when the code did.
void MacReceiverService::acceptPairRequest(const std::shared_ptr<ClientSession>& session,
                                           const PairRequestPayload& request) {
  // The request passed in must not be the session's own stored one, since this reset would destroy
  // it while it is still being read. That is why allowPendingPairing moves it into a local first.
  session->requestAwaitingUser.reset();
  // A device names its own identifier, so a stored token is never handed out again: every pairing
  // gets a fresh one, and the old one stops working.
  const bool firstPairing = !trustStore_->isPaired(request.deviceID);
  // Whether the device was paired is asked before this call, so the answer describes the time
  // before the new token. It decides later whether default folder permissions are applied.
  const auto token = trustStore_->issueToken(request.deviceID);
  if (!token) {
    // No token that could not be guessed: no pairing now. The phone may ask again, as after a busy
    // computer.
    pairingLog().error("PAIR no token, the random source failed", {logPublic("session", session->shortID())});
    sendPairResult(*session, PairResultPayload::failed(PairResultReason::pairingBusy));
    refreshPeerUI();
    return;
  }
  const std::string name = persistPeerDisplayName(request.deviceID, request.deviceName);
  session->setDeviceID(request.deviceID);
  session->setPeerName(name);
  pairingLog().notice("PAIR accepted",
                      {logPublic("session", session->shortID()), logPublic("first", firstPairing)});
  // The phone may send its first file or folder request the moment the result arrives: the session is
  // trusted before the result goes out, so nothing the phone sends next can overtake it. The frames
  // still leave in order: the result first, then the save-folder details.
  sendPairResult(*session, PairResultPayload::succeeded(*token));
  completePairing(session, request.deviceID, name, firstPairing);
}

// Turns a pairing session into the device's control session. The order matters: authorization and
// purpose change before the challenge is refreshed, so the used code no longer counts as active,
// and the device's folders are ensured before one is applied to the session.
void MacReceiverService::completePairing(const std::shared_ptr<ClientSession>& session,
                                         const std::string& deviceID, const std::string& name,
                                         bool firstPairing) {
  session->setAuthorized(true);
  noteMainConnection("paired");
  session->setPurpose(ClientSession::Purpose::control);
  replaceSessions(deviceID, session);
  folders_->ensureDeviceFolders(deviceID, name);
  applyResolvedFolder(session);
  setStatus(ReceiverStatusKind::pairing, L::format("mac.status.paired", {name}));
  refreshPairingChallengeUI(std::nullopt);
  sendJSON(*session->relay, MessageType::saveDirectoryInfo, folders_->saveDirectoryInfo(deviceID));
  // Live shooting is held weakly, so if it is gone this step is skipped and the pairing still
  // completes.
  if (const auto live = options_.liveShooting.lock()) live->peerAuthorized(deviceID, name);
  refreshPeerUI();
  rebuildPairedDeviceFolders();
  // A device that pairs again keeps the folder permissions it has; the defaults below would
  // otherwise replace the user's choices.
  if (!firstPairing) return;
  locationPermissions_->applyDefaultForNewPairing(deviceID, transferLocations_->allLocationIDs(),
                                                  transferLocations_->primaryID());
  folderAccessRevision.set(folderAccessRevision.value() + 1);
  // The pending device is set in a later turn of the main queue, after this pairing has run to its
  // end. The weak reference drops the step if the service is gone by then.
  weakAsync(DispatchQueue::main(), weak_from_this(), [deviceID](MacReceiverService& self) {
    if (!deviceID.empty()) self.pendingFolderAccessDeviceID.set(deviceID);
  });
}

// The caller passes the code the user was looking at. If another code has taken its place on
// screen meanwhile, the call returns false, so the allowance cannot go to a phone the user did not
// mean.
bool MacReceiverService::allowPendingPairing(const std::string& shownCode) {
  if (shownCode.empty() || pairingSAS.value() != shownCode) return false;
  for (const auto& session : sessionsSnapshot()) {
    if (!isActivePairing(*session) || session->sessionSAS != shownCode) continue;
    session->pairingAllowedByUser = true;
    pairingLog().notice("PAIR allowed by the user",
                        {logPublic("session", session->shortID()),
                         logPublic("codeArrived", session->requestAwaitingUser.has_value())});
    // Moving from an optional leaves it holding a moved-from value, not empty, so the reset on the
    // next line is needed for requestAwaitingUser to read as none.
    if (auto request = std::move(session->requestAwaitingUser)) {
      session->requestAwaitingUser.reset();
      acceptPairRequest(session, *request);
    } else {
      // The user was quicker than the phone. The session remembers the allowance, and
      // finishPairRequest accepts the right code as soon as it arrives.
      pairingAllowed.set(true);
    }
    return true;
  }
  return false;
}

bool MacReceiverService::hasActivePairing() const {
  for (const auto& session : sessionsSnapshot()) {
    if (isActivePairing(*session)) return true;
  }
  return false;
}

void MacReceiverService::refusePairing(const std::shared_ptr<ClientSession>& session) {
  // Set before sending, so the session stops being an active pairing at once and cannot be allowed
  // or shown while the refusal is on its way.
  session->pairingRejectionSent = true;
  session->requestAwaitingUser.reset();
  std::weak_ptr<ClientSession> weakSession = session;
  // The session is removed only after the send has completed, so that the phone can learn the
  // reason before its connection goes.
  sendPairResult(*session, PairResultPayload::failed(PairResultReason::pairingRejected),
                 onMainAfterSend(weak_from_this(), session,
                                 [](MacReceiverService& self, const std::shared_ptr<ClientSession>& session) {
                                   self.removeSession(session);
                                 }));
  // Covers a send whose completion does not come in time: the session is then removed after the
  // delay. If it no longer exists, the weak pointer is empty and nothing happens.
  weakAsyncAfter(DispatchQueue::main(), rejectionRemovalDelay, weak_from_this(),
                 [weakSession](MacReceiverService& self) {
                   if (auto session = weakSession.lock()) self.removeSession(session);
                 });
}

// Refuses each active pairing, not just the one whose code is on screen. Otherwise the refresh at
// the end could put the code of another waiting phone in its place.
void MacReceiverService::rejectPendingPairing() {
  for (const auto& session : sessionsSnapshot()) {
    if (!isActivePairing(*session)) continue;
    pairingLog().notice("PAIR refused by the user", {logPublic("session", session->shortID())});
    refusePairing(session);
  }
  pairingSAS.set(std::nullopt);
  pairingPeerHint.set(std::nullopt);
  refreshPairingChallengeUI(std::nullopt);
}

// Ends the other active pairings in favour of the one given. They are told busy instead of
// rejected, because the user has not turned them down.
void MacReceiverService::retireOtherPairingSessions(const std::shared_ptr<ClientSession>& keeping) {
  for (const auto& session : sessionsSnapshot()) {
    if (session->id == keeping->id || !isActivePairing(*session)) continue;
    session->pairingRejectionSent = true;
    sendPairResult(
        *session, PairResultPayload::failed(PairResultReason::pairingBusy),
        onMainAfterSend(weak_from_this(), session,
                        [](MacReceiverService& self, const std::shared_ptr<ClientSession>& session) {
                          self.removeSession(session);
                        }));
  }
}

void MacReceiverService::publishPairingSASIfEligible(const std::shared_ptr<ClientSession>& session) {
  if (!isActivePairing(*session)) return;
  // A device that already has an authorized session gets no new code on screen. The check needs a
  // device ID, so a session without one goes straight on.
  if (const auto deviceID = session->deviceID()) {
    for (const auto& other : sessionsSnapshot()) {
      if (other->id != session->id && other->deviceID() == deviceID && other->authorized()) return;
    }
  }
  if (!session->sessionSAS || session->sessionSAS->empty()) return;
  // The flag starts the expiry timer once per session. Later calls only refresh the display, so
  // the lifetime counts from the first publication and cannot be extended by publishing again.
  if (!session->didPublishPairingSAS) {
    session->didPublishPairingSAS = true;
    // A code nobody allows does not wait for ever: the phone is told the pairing was refused.
    std::weak_ptr<ClientSession> weakSession = session;
    weakAsyncAfter(DispatchQueue::main(), options_.pairingConsentLifetime, weak_from_this(),
                   [weakSession](MacReceiverService& self) {
                     auto session = weakSession.lock();
                     // A session that has paired or been refused meanwhile is left alone. One the
                     // user has allowed but whose phone has not sent its code is still active, so
                     // it expires too.
                     if (!session || !self.isActivePairing(*session)) return;
                     pairingLog().notice("PAIR code expired", {logPublic("session", session->shortID())});
                     self.refusePairing(session);
                     self.refreshPairingChallengeUI(std::nullopt);
                   });
  }
  refreshPairingChallengeUI(session->id);
}

// Works the shown code out afresh from all sessions, so callers change session state first and
// then call this. The preferred session is passed on to visibleCode, which makes the choice;
// nullopt states no preference.
void MacReceiverService::refreshPairingChallengeUI(std::optional<UUID> preferredSessionID) {
  const auto sessions = sessionsSnapshot();
  std::vector<PairingChallengeCandidate> candidates;
  for (const auto& session : sessions) {
    candidates.push_back({session->id.string(), session->sessionSAS, isActivePairing(*session)});
  }
  const auto code = PairingChallengeDisplay::visibleCode(
      candidates,
      preferredSessionID ? std::optional<std::string>(preferredSessionID->string()) : std::nullopt);
  bool allowed = false;
  const ClientSession* shown = nullptr;
  if (code) {
    // Finds the session behind the chosen code, to read its allowance and peer name. The raw
    // pointer stays valid because the snapshot above holds the sessions until the function
    // returns.
    for (const auto& session : sessions) {
      if (isActivePairing(*session) && session->sessionSAS == code) {
        shown = session.get();
        allowed = session->pairingAllowedByUser;
        break;
      }
    }
  }
  // Updated before the early return below, because the allowance can change while the code stays
  // the same. Both values are set only when they differ, which spares observers needless updates.
  if (pairingAllowed.value() != allowed) pairingAllowed.set(allowed);
  if (code == pairingSAS.value()) return;
  pairingSAS.set(code);
  pairingPeerHint.set(shown ? shown->peerName() : std::nullopt);
}

// ---- the trust store's actions

void MacReceiverService::handleUnpair(const std::shared_ptr<ClientSession>& session,
                                      std::span<const std::uint8_t> payload) {
  // Only an authorized session may unpair, and further down only for its own device ID, so one
  // phone cannot unpair another. A request that fails these checks is dropped without an answer.
  if (!session->authorized()) return;
  auto decoded = decodeLinkPayload<UnpairPayload>(payload);
  if (!decoded) return;
  const auto deviceID = session->deviceID();
  if (!deviceID || *deviceID != decoded->deviceID) return;
  // Withdraws the token and the folder permissions. Unlike forgetDevice, this leaves the device's
  // save-folder settings in place.
  trustStore_->removeToken(*deviceID);
  locationPermissions_->removeDevice(*deviceID);
  if (pendingFolderAccessDeviceID.value() == deviceID) pendingFolderAccessDeviceID.set(std::nullopt);
  folderAccessRevision.set(folderAccessRevision.value() + 1);
  // Closes each session of this device, including the one that sent the request. The device ID was
  // copied into a local above, so it does not depend on that session.
  for (const auto& other : sessionsSnapshot()) {
    if (other->deviceID() == deviceID) removeSession(other);
  }
  refreshPairingChallengeUI(std::nullopt);
  refreshPeerUI();
  rebuildPairedDeviceFolders();
}

// The user's own removal of a phone, which goes further than handleUnpair: the folder settings and
// the inbound progress go as well. The trust entry is dropped before the sessions are closed.
void MacReceiverService::forgetDevice(const std::string& deviceID) {
  if (deviceID.empty()) return;
  trustStore_->forget(deviceID);
  folders_->removeDevice(deviceID);
  for (const auto& session : sessionsSnapshot()) {
    if (session->deviceID() == deviceID) removeSession(session);
  }
  clearInboundProgress(deviceID);
  refreshPeerUI();
  rebuildPairedDeviceFolders();
  locationPermissions_->removeDevice(deviceID);
  if (pendingFolderAccessDeviceID.value() == deviceID) pendingFolderAccessDeviceID.set(std::nullopt);
  folderAccessRevision.set(folderAccessRevision.value() + 1);
}

void MacReceiverService::clearPairings() {
  trustStore_->clearAll();
  folders_->removeAllDevices();
  transferHistoryByDevice.set({});
  historyStore_->clear();
  historyJournal_->clear();
  // Files noted before, whose save was left to a later file, are gone with the history and the journal.
  historyUnsaved_ = false;
  unsettledRecordIDs_.clear();
  settleDeferred_ = false;
  pairingSAS.set(std::nullopt);
  pairingPeerHint.set(std::nullopt);
  pairingAllowed.set(false);
  inboundProgressByDevice.set({});
  locationPermissions_->removeAllDevices();
  pendingFolderAccessDeviceID.set(std::nullopt);
  folderAccessRevision.set(folderAccessRevision.value() + 1);
  for (const auto& session : sessionsSnapshot()) {
    // Only authorized sessions are closed; a connection that has not paired holds no trust to
    // withdraw.
    if (session->authorized()) removeSession(session);
  }
  refreshPeerUI();
}

void MacReceiverService::migrateTLSPrivateKeyAccessControl() {
  // The qualified name calls the free function. Without it the call would find this member of the
  // same name and recurse.
  const auto outcome = kelmora::migrateTLSPrivateKeyAccessControl();
  // The restart clears the status line, so the outcome is shown after it.
  if (isListening.value()) start();
  // Only a failed repair is shown as an error. Other outcomes appear as an idle status with their
  // own text.
  setStatus(
      outcome == TLSKeyAccessRepairOutcome::failed ? ReceiverStatusKind::error : ReceiverStatusKind::idle,
      L::text(statusKey(outcome)));
}

// ---- names of paired phones

std::string MacReceiverService::resolvedPeerDisplayName(const std::string& deviceID,
                                                        const std::string& advertised) const {
  // The name the phone sends now wins, then the stored one, then the default. A name that is not
  // fit to show is skipped at either step, so the result is always something to display.
  if (DeviceDisplayName::isUserFacing(advertised)) return DeviceDisplayName::cleaned(advertised);
  if (const auto stored = trustStore_->name(deviceID); stored && DeviceDisplayName::isUserFacing(*stored)) {
    return DeviceDisplayName::cleaned(*stored);
  }
  return std::string(DeviceDisplayName::defaultName);
}

std::string MacReceiverService::persistPeerDisplayName(const std::string& deviceID,
                                                       const std::string& advertised) {
  const std::string resolved = resolvedPeerDisplayName(deviceID, advertised);
  const auto stored = trustStore_->name(deviceID);
  // A usable advertised name is stored if it differs from the stored one. An unusable one never
  // overwrites a good stored name: with "Studio phone" stored, that name is returned and nothing
  // is written. The default is written only when no usable name is stored.
  if (DeviceDisplayName::isUserFacing(advertised)) {
    if (stored != resolved) trustStore_->setName(deviceID, resolved);
  } else if (!(stored && DeviceDisplayName::isUserFacing(*stored)) && stored != resolved) {
    trustStore_->setName(deviceID, resolved);
  }
  return resolved;
}

void MacReceiverService::handleDeviceDisplayNameUpdate(const std::shared_ptr<ClientSession>& session,
                                                       std::span<const std::uint8_t> payload) {
  const auto deviceID = session->deviceID();
  // Used for both outcomes. A session without a device ID is answered with an empty one.
  auto answer = [&](std::string_view status) {
    sendJSON(*session->relay, MessageType::deviceDisplayNameUpdateAck,
             DeviceDisplayNameUpdateAckPayload::make(status, deviceID.value_or("")));
  };
  auto decoded = decodeLinkPayload<DeviceDisplayNameUpdatePayload>(payload);
  // Unlike an unpair request, a failed name update is answered: a session that is not authorized,
  // a payload that cannot be decoded and a foreign device ID all get the same error.
  if (!session->authorized() || !decoded || !deviceID || *deviceID != decoded->deviceID) {
    answer(DeviceDisplayNameUpdateAckPayload::error);
    return;
  }
  const std::string name = DeviceDisplayName::sanitized(std::string_view(decoded->name));
  // If the sanitized name is not usable, the stored name or the default comes back and the answer
  // is still ok. The sessions get this resolved name, not the one that was sent.
  const std::string resolved = persistPeerDisplayName(*deviceID, name);
  for (const auto& other : sessionsSnapshot()) {
    if (other->deviceID() == deviceID) other->setPeerName(resolved);
  }
  refreshPeerUI();
  rebuildPairedDeviceFolders();
  // Sent last, so the phone hears ok only after the name has been stored and given to its
  // sessions.
  answer(DeviceDisplayNameUpdateAckPayload::ok);
}

}  // namespace kelmora
