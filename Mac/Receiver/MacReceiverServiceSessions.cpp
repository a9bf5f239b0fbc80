// Client sessions: accepting connections, their states, frame routing, removal and the peer status.

#include <algorithm>
#include <atomic>
#include <memory>

#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/HostInterfaces.hpp"
#include "Mac/Receiver/IncomingFileWriter.hpp"
#include "Mac/Receiver/LiveShootingFrameSink.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Security/KelmoraTLSParameters.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Foundation/MutexLock.hpp"

namespace kelmora {
namespace {

// Takes each inbound connection from acceptance to removal. An accepted connection becomes a
// session in a shared map guarded by sessionsLock_, and its relay then delivers state changes and
// frames. Media and live-photo frames are handled inside the delivering call, while state changes
// and the other messages hop to the main queue. Loops that send or publish work on a copy of the
// map. Removal can be asked for more than once per session, but the connection note and the
// interface refresh follow only when the session was still in the map.
const Logger& sessionLog() {
  static const Logger log("app.kelmora", "receiver.session");
  return log;
}

bool isMediaFrame(MessageType type) {
  return type == MessageType::mediaHeader || type == MessageType::mediaChunk ||
         type == MessageType::mediaComplete;
}

bool isLivePhotoFrame(MessageType type) {
  return type == MessageType::liveShootingPhotoHeader || type == MessageType::liveShootingPhotoChunk ||
         type == MessageType::liveShootingPhotoComplete;
}

}  // namespace

// The lock is held just long enough to copy the pointers, so callers may send, cancel or remove
// sessions while looping. The copy keeps a session alive, so a caller can still meet one that left
// the map a moment ago.
std::vector<std::shared_ptr<ClientSession>> MacReceiverService::sessionsSnapshot() const {
  MutexLock guard(sessionsLock_);
  std::vector<std::shared_ptr<ClientSession>> copy;
  copy.reserve(sessions_.size());
  for (const auto& [id, session] : sessions_) copy.push_back(session);
  return copy;
}

bool MacReceiverService::anySessionAuthorized() const {
  const auto sessions = sessionsSnapshot();
  return std::any_of(sessions.begin(), sessions.end(),
                     [](const auto& session) { return session->authorized(); });
}

// Counts the sessions in the map at this moment. removeSession therefore calls it after its erase:
// before that, a phone closing its only connection could still be counted as connected.
void MacReceiverService::noteMainConnection(const std::string& reason) {
  camera_->noteMainConnection(anySessionAuthorized(), reason);
}

void MacReceiverService::accept(std::shared_ptr<TlsConnection> connection) {
  if (!sessionAllowsAdvertising_) {
    connection->cancel();
    return;
  }
  auto session = std::make_shared<ClientSession>();
  {
    // In the map before the relay is attached, so an early failure finds an entry for
    // removeSession to erase.
    MutexLock guard(sessionsLock_);
    sessions_.emplace(session->id, session);
  }
  applyResolvedFolder(session);
  publishDefaultFolder();

  // The session holds the relay and the relay is given these handlers: strong pointers here would
  // keep the session alive through its own relay.
  std::weak_ptr<MacReceiverService> weakSelf = weak_from_this();
  std::weak_ptr<ClientSession> weakSession = session;
  session->relay->attach(
      std::move(connection),
      [weakSelf, weakSession](const ConnectionState& state) {
        auto session = weakSession.lock();
        if (!session) return;
        if (state.kind == ConnectionState::Kind::ready) {
          // Set before the hop to the main queue, so the refreshPeerUI call for the ready state
          // already shows the link.
          if (auto transport = session->relay->transport())
            session->setLinkKind(classifyInboundLink(*transport));
        }
        DispatchQueue::main().async([weakSelf, weakSession, state] {
          auto self = weakSelf.lock();
          auto session = weakSession.lock();
          if (self && session) self->handleConnectionState(session, state);
        });
      },
      KelmoraConnection::FrameViewHandler(
          [weakSelf, weakSession](MessageType type, std::span<const std::uint8_t> payload) {
            // The payload is only a view, so it is used within this call; routeFrame copies it
            // when a message has to wait for another queue.
            auto self = weakSelf.lock();
            auto session = weakSession.lock();
            if (self && session) self->routeFrame(session, type, payload);
          }));
  sessionLog().info("RECV connection accepted", {logPublic("session", session->shortID())});
  refreshPeerUI();
}

// Runs on the main queue. Failure and cancellation both end in removeSession, and a cancellation
// that follows a failure finds the session gone from the map and stops early there.
void MacReceiverService::handleConnectionState(const std::shared_ptr<ClientSession>& session,
                                               const ConnectionState& state) {
  switch (state.kind) {
    case ConnectionState::Kind::failed:
      // Set before the removal, whose refreshPeerUI comes later and replaces this text if the
      // remaining peers give a status line.
      setStatus(ReceiverStatusKind::error, state.error ? state.error->description() : "");
      removeSession(session);
      break;
    case ConnectionState::Kind::ready:
      takePairingCode(session);
      // Only an empty or listening line gives way, so a second phone connecting does not wipe out
      // a running transfer's text or an error.
      if (statusMessage.value().empty() || statusMessage.value() == receiverListeningText) {
        setStatus(ReceiverStatusKind::connectionReady, std::string(receiverConnectionReadyText));
      }
      refreshPeerUI();
      break;
    case ConnectionState::Kind::cancelled:
      removeSession(session);
      break;
    default:
      break;
  }
}

// Reads the code from the TLS connection some time after ready, not at once. Both the service and
// the session are held weakly, so the task does nothing if either has gone by then.
void MacReceiverService::takePairingCode(const std::shared_ptr<ClientSession>& session) {
  std::weak_ptr<ClientSession> weakSession = session;
  auto take = bindWeak(weak_from_this(), [weakSession](MacReceiverService& self) {
    auto session = weakSession.lock();
    if (!session) return;
    auto transport = session->relay->transport();
    auto snapshot = transport ? std::optional(KelmoraTLS::snapshot(*transport)) : std::nullopt;
    // Two levels to check: no transport leaves the outer optional empty, and with a transport the
    // snapshot itself may hold nothing. Either way an older code is cleared and none is published.
    if (!snapshot || !*snapshot) {
      session->sessionSAS.reset();
      return;
    }
    session->sessionSAS = (*snapshot)->sas;
    self.publishPairingSASIfEligible(session);
  });
  if (options_.schedulePairingCode) {
    options_.schedulePairingCode(std::move(take));
    return;
  }
  DispatchQueue::main().asyncAfter(pairingCodeDelay, std::move(take));
}

// Media frames must stay in this call, because the writer belongs to the connection queue and
// depends on their order. Control messages run later on the main queue, so their order against
// media frames is not kept: a header that arrives after a control message may be handled before
// it.
void MacReceiverService::routeFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                                    std::span<const std::uint8_t> payload) {
  if (isMediaFrame(type)) {
    session->noteTransferFrame(false);
    handleTransferFrame(session, type, payload);
    return;
  }
  if (isLivePhotoFrame(type)) {
    const bool authorized = session->noteTransferFrame(true);
    // Live-photo intake answers unauthorized senders itself; without it nothing is staged at all.
    if (const auto live = options_.liveShooting.lock()) {
      live->liveShootingFrame(session, type, payload);
    } else if (!authorized) {
      sessionLog().notice("RECV live photo frame refused", {logPublic("session", session->shortID())});
    }
    return;
  }
  DispatchQueue::main().async([self = shared_from_this(), session, type,
                               payload = std::vector<std::uint8_t>(payload.begin(), payload.end())] {
    self->handleControl(session, type, payload);
  });
}

// removeSession calls this before it knows whether the session was still listed, so the cleanup
// and sessionRemoved can both come twice for one session. The queued task holds the session, which
// keeps the writer alive until the cleanup has run.
void MacReceiverService::dropWriter(const std::shared_ptr<ClientSession>& session) {
  // The writer belongs to the connection queue: a chunk may be on its way there right now.
  session->relay->queue().async([session] {
    if (session->writer) session->writer->cleanup(false);
  });
  if (const auto live = options_.liveShooting.lock()) live->sessionRemoved(session);
}

void MacReceiverService::removeSession(const std::shared_ptr<ClientSession>& session) {
  // Read before the relay is cancelled, so the steps below work with what the connection was when
  // its removal began.
  const bool wasAuthorized = session->authorized();
  const auto deviceID = session->deviceID();
  bool removed = false;
  {
    MutexLock guard(sessionsLock_);
    // The erase count picks the one call that does the follow-up: the first gets 1 and goes on, a
    // repeated one gets 0 and returns after the cancel and the writer cleanup.
    removed = sessions_.erase(session->id) > 0;
  }
  session->relay->cancel();
  dropWriter(session);
  if (!removed) return;
  noteMainConnection("connectionClosed");
  if (wasAuthorized && deviceID) {
    if (const auto live = options_.liveShooting.lock()) live->peerDisconnected(*deviceID);
  }
  sessionLog().info("RECV session removed", {logPublic("session", session->shortID())});

  // The writers of the device's other sessions are read on their queues; ask there before clearing.
  // The answers come back to the main queue: waiting there for a queue busy writing to disk would
  // freeze the window.
  weakAsync(DispatchQueue::main(), weak_from_this(), [deviceID](MacReceiverService& self) {
    // Progress is kept per device, not per connection: it stays while another session of the same
    // phone has a file under way. Without a device there is no progress to clear, but the peer
    // list is still refreshed.
    const auto finish = [](MacReceiverService& service, const std::optional<std::string>& device,
                           bool otherHasFile) {
      if (device && !otherHasFile) service.clearInboundProgress(device);
      service.refreshPeerUI();
      service.refreshPairingChallengeUI(std::nullopt);
    };
    std::vector<std::shared_ptr<ClientSession>> others;
    if (deviceID) {
      for (auto& other : self.sessionsSnapshot()) {
        if (other->deviceID() == deviceID) others.push_back(std::move(other));
      }
    }
    if (others.empty()) {
      finish(self, deviceID, false);
      return;
    }
    // Shared by the tasks on the other sessions' queues. With two other sessions left goes 2, 1,
    // 0, and only the task that reaches 0 reports back.
    struct Poll {
      std::atomic<std::size_t> left;
      std::atomic<bool> otherHasFile{false};
    };
    auto poll = std::make_shared<Poll>();
    // Must be complete before the first task is posted, since that task may count down at once on
    // its own queue.
    poll->left = others.size();
    const std::weak_ptr<MacReceiverService> weak = self.weak_from_this();
    for (const auto& other : others) {
      other->relay->queue().async([other, poll, weak, deviceID, finish] {
        // The flag is raised before the countdown below, so whichever task comes last sees the
        // answers of them all.
        if (other->writer != nullptr && other->writer->hasHeader()) poll->otherHasFile = true;
        if (--poll->left > 0) return;
        weakAsync(DispatchQueue::main(), weak, [poll, deviceID, finish](MacReceiverService& service) {
          finish(service, deviceID, poll->otherHasFile.load());
        });
      });
    }
  });
}

// Collects under the lock and removes after it: removeSession takes the same lock and erases from
// the map walked here. A session without a device ID never equals the given one and is left alone.
void MacReceiverService::replaceSessions(const std::string& deviceID,
                                         const std::shared_ptr<ClientSession>& keeping) {
  std::vector<std::shared_ptr<ClientSession>> older;
  {
    MutexLock guard(sessionsLock_);
    for (const auto& [id, session] : sessions_) {
      if (id != keeping->id && session->deviceID() == deviceID) older.push_back(session);
    }
  }
  for (const auto& session : older) removeSession(session);
}

void MacReceiverService::applyResolvedFolder(const std::shared_ptr<ClientSession>& session) {
  const DeviceDirectories directories = folders_->directoriesForDevice(session->deviceID());
  SessionFolderChoice choice;
  choice.usedFallback = directories.resolved.usedFallback;
  choice.effectivePath = directories.resolved.url.string();
  choice.fallbackMessage = directories.resolved.message;
  choice.createdPerDeviceFallback = directories.createdPerDeviceFallback;
  session->setFolderChoice(std::move(choice));
}

// Judged by the interface that owns the connection's local address, not by anything the phone
// says. A missing endpoint or an address without an interface gives unknown, and a wired medium is
// reported as usbThunderbolt.
ConnectionLinkKind MacReceiverService::classifyInboundLink(const TlsConnection& connection) {
  const auto local = connection.localEndpoint();
  if (!local) return ConnectionLinkKind::unknown;
  const auto interfaceName = HostInterfaces::interfaceForAddress(local->host);
  if (!interfaceName) return ConnectionLinkKind::unknown;
  switch (HostInterfaces::medium(*interfaceName)) {
    case HostInterfaces::LinkMedium::wired:
      return ConnectionLinkKind::usbThunderbolt;
    case HostInterfaces::LinkMedium::wifi:
      return ConnectionLinkKind::wifi;
    case HostInterfaces::LinkMedium::unknown:
      return ConnectionLinkKind::unknown;
  }
  return ConnectionLinkKind::unknown;
}

std::pair<std::vector<std::string>, std::vector<std::string>> MacReceiverService::localHostAddresses() {
  const auto entries = HostInterfaces::currentAddresses();
  auto lists = HostInterfaces::addressLists(entries, HostInterfaces::media(entries));
  // The order matters to callers, as both lists have the same type: first all addresses, then the
  // wired ones.
  return {std::move(lists.all), std::move(lists.wired)};
}

// Rebuilds the peer list from the sessions each time instead of patching it. A connection with
// neither a name nor a device ID is left out, so one that has only just been accepted does not
// show up as a nameless peer.
void MacReceiverService::refreshPeerUI() {
  std::vector<ConnectedPeerInfo> peers;
  for (const auto& session : sessionsSnapshot()) {
    const auto peerName = session->peerName();
    const auto deviceID = session->deviceID();
    if (!peerName && !deviceID) continue;
    ConnectedPeerInfo info;
    info.id = session->id;
    info.deviceName = ConnectedPeers::shownName(peerName, trustStore_->name(deviceID.value_or("")));
    info.deviceID = deviceID;
    info.isPaired = session->authorized();
    info.link = session->linkKind();
    // True only between a request that needs the user's answer and the user's consent.
    info.awaitingAllowance = session->requestAwaitingUser.has_value() && !session->pairingAllowedByUser;
    peers.push_back(std::move(info));
  }
  ConnectedPeers::sortByName(peers);
  // The first name after sorting stands for all peers. This, the paired flag and the status line
  // must be worked out before the list is moved into connectedPeers below.
  connectedPeer.set(peers.empty() ? std::nullopt : std::optional<std::string>(peers.front().deviceName));
  isPairedSession.set(
      std::any_of(peers.begin(), peers.end(), [](const auto& peer) { return peer.isPaired; }));
  const auto line = ConnectedPeers::statusLine(peers);
  connectedPeers.set(std::move(peers));
  if (line) {
    setStatus(ReceiverStatusKind::peers, *line);
  } else if (isListening.value() && statusKind.value() == ReceiverStatusKind::transfer) {
    // With no peer line only a leftover transfer text returns to listening; an error stays
    // readable.
    setStatus(ReceiverStatusKind::listening, std::string(receiverListeningText));
  }
}

// The name in the paired rows wins over the one of a live connection, and a device found in
// neither gets the generic name.
std::string MacReceiverService::displayName(const std::string& deviceID) const {
  for (const auto& row : pairedDeviceFolders.value()) {
    if (row.deviceID == deviceID) return row.name;
  }
  for (const auto& peer : connectedPeers.value()) {
    if (peer.deviceID == deviceID) return peer.deviceName;
  }
  return "iPhone";
}

}  // namespace kelmora
