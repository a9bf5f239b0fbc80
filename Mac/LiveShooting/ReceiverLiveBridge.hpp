#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Mac/LiveShooting/LiveShootingCommit.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinatorPeer.hpp"
#include "Mac/LiveShooting/LiveShootingEncodingPhonePush.hpp"
#include "Mac/LiveShooting/LiveShootingLibraryWireContext.hpp"
#include "Mac/LiveShooting/ReceiverLiveNotices.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatusPublication.hpp"
#include "Mac/Receiver/LiveShootingFrameSink.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/MessageType.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"

namespace kelmora {

class CameraTransferHooks;
class ClientSession;
class LiveCommitLanes;
class LiveShootingCoordinator;
class LiveShootingInbound;
class LiveShootingStore;
class MacReceiverService;
class ShootingLibraryCatalog;

// The live-shooting side of the receiver: the only way between the coordinator and the phones. It is
// the coordinator's pushes (to the authorized sessions, typed and already encoded) and its peer (the
// connection test, the library context, the change notices), routes the phones' joins and requests
// behind one guard, and receives live photos (header, chunks, completion) one at a time per connection,
// hands each finished one to its live commit (LiveShootingCommit, made with the bridge, over the
// coordinator's store) and answers it with the commit's result. What the coordinator and the commit
// tell the computer's interface goes through its notices (ReceiverLiveNotices, the commit's host from
// the start), which never call back into the bridge.
//
// Use: create it, hand it to the receiver's options (`MacReceiverService::Options::liveShooting`, which
// holds it weakly) before `MacReceiverService::make`, then `attach` the made receiver (which also wires
// the coordinator). The coordinator holds the bridge weakly, as the bridge holds the receiver. The
// coordinator, store and catalog are not owned and must outlive the bridge.
//
// Threads: joins and requests on the main queue; photo frames on their connection's serial queue; a
// finished photo's sync and the begin of its commit on the connection's commit lane (LiveCommitLanes:
// threads that may wait for the disk), its answer on the connection's answer queue once its write ended. The
// per-connection photo state has its own lock, held only to find or swap a connection's entry, never across
// file work or a send.
class ReceiverLiveBridge : public LiveShootingFrameSink,
                           public LiveShootingCoordinatorPeer,
                           public LiveShootingEncodingPhonePush,
                           public std::enable_shared_from_this<ReceiverLiveBridge> {
 public:
  // `catalog` may be null (no library catalog yet): the context then rests on library.json alone.
  // `camera` is told that the companion's main connection is up when live photos arrive.
  ReceiverLiveBridge(LiveShootingCoordinator& coordinator, LiveShootingStore& store,
                     const ShootingLibraryCatalog* catalog, std::shared_ptr<CameraTransferHooks> camera);
  ~ReceiverLiveBridge() override;
  ReceiverLiveBridge(const ReceiverLiveBridge&) = delete;
  ReceiverLiveBridge& operator=(const ReceiverLiveBridge&) = delete;

  // Where the interface hears of changes and committed originals: set its `status` (else, at `attach`,
  // each publication republishes the directory to every phone and a refresh does nothing) and its
  // `workspace` (else nobody is shown the originals) before `attach`.
  ReceiverLiveNotices& notices() { return *notices_; }
  // Where photos are staged; default: LiveShootingInbound::defaultDirectory().
  std::optional<std::filesystem::path> stagingDirectory;
  // Kept as long as the bridge: an owner whose coordinator dies with it hands it in here, so a bridge
  // still held by a photo being committed on a commit lane keeps the coordinator it refers to.
  std::shared_ptr<const void> keepAlive;

  // Installs itself as the coordinator's pushes and peer, sending to `receiver`, and publishes once.
  // Main queue; call once.
  void attach(const std::shared_ptr<MacReceiverService>& receiver);
  // The owner is going: no frame, request or peer notice is taken from now on and the catalog is no
  // longer read. A photo already finished by its connection is still committed. Main queue.
  void detach();

  // The context the phones are told of the active library; read anew on every call.
  LiveShootingLibraryWireContext libraryContext() const override;
  // True while some authorized session has exactly this device ID.
  bool isDeviceConnected(const std::string& deviceID) const override;
  // The coordinator's change notices: the status is published, or its attribute part refreshed, on the
  // main queue (through the notices).
  void liveShootingChanged() override;
  void activeAttributesChanged() override;
  // Frames the encoded payload `json` as `type` and sends it to every authorized session (of exactly
  // `deviceID` when given: no trimming, no case folding). A session whose connection is not ready gets
  // nothing; nothing is reported.
  void sendLiveFrame(MessageType type, const std::string& json,
                     const std::optional<std::string>& deviceID) const;
  // The coordinator's pushes (each typed one encoded once, LiveShootingEncodingPhonePush): sendLiveFrame.
  void sendEncoded(MessageType type, const std::string& json,
                   const std::optional<std::string>& deviceID) override;

  // Frames and requests of kinds 31 to 45 as the receiver routes them; nothing once detached.
  void liveShootingFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                         std::span<const std::uint8_t> payload) override;
  // Told to the coordinator (its participants' connection state); nothing once detached.
  void peerAuthorized(const std::string& deviceID, const std::string& name) override;
  void peerDisconnected(const std::string& deviceID) override;
  // Photo frames (35, 36, 37), on the session's connection queue.
  void handleLivePhotoFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                            std::span<const std::uint8_t> payload);
  // One failed result (kind 38) on the session's own connection, behind the answers of its earlier photos.
  void sendLivePhotoFailure(const std::shared_ptr<ClientSession>& session,
                            const std::optional<LiveShootingPhotoHeaderPayload>& header,
                            const std::string& reason) const;
  // The session is gone: its photo in progress is aborted on its queue.
  void sessionRemoved(const std::shared_ptr<ClientSession>& session) override;

 private:
  void handleRequest(const std::shared_ptr<ClientSession>& session, MessageType type,
                     std::span<const std::uint8_t> payload);
  static void sendEncodedFrame(const ClientSession& session, MessageType type, const std::string& json);
  std::vector<std::shared_ptr<ClientSession>> sessions() const;
  // The cases of a photo's frames, on the session's connection queue.
  void noteLivePhotoConnection(const ClientSession& session);
  void receivePhotoHeader(const std::shared_ptr<ClientSession>& session, const std::string& deviceID,
                          std::span<const std::uint8_t> payload);
  void receivePhotoChunk(const std::shared_ptr<ClientSession>& session, LiveShootingInbound& current,
                         std::span<const std::uint8_t> payload);
  void receivePhotoEnd(const std::shared_ptr<ClientSession>& session, const std::string& deviceID);
  // A whole photo: its answer held on the session's answer queue, its sync and commit on its lane.
  void commitPhoto(const std::shared_ptr<ClientSession>& session, const std::string& deviceID,
                   std::unique_ptr<LiveShootingInbound> finished);
  // On the connection's lane: syncs and begins the commits of every photo it finished by now.
  void commitFinishedPhotos(const UUID& sessionID);
  std::unique_ptr<LiveShootingInbound> takeInbound(const UUID& sessionID);
  LiveShootingInbound* inbound(const UUID& sessionID);

  LiveShootingCoordinator& coordinator_;
  LiveShootingStore& store_;
  const ShootingLibraryCatalog* catalog_;  // main queue; none once detached
  std::atomic<bool> detached_{false};
  std::shared_ptr<CameraTransferHooks> camera_;
  std::weak_ptr<MacReceiverService> receiver_;
  std::shared_ptr<ReceiverLiveNotices> notices_ = std::make_shared<ReceiverLiveNotices>();
  // Tells the notices of what it commits, from the first photo on.
  LiveShootingCommit commit_;
  // The publication `attach` installs when none was given: the directory alone.
  std::shared_ptr<ReceiverLiveStatusPublication> directoryOnly_;

  mutable std::mutex inboundLock_;
  std::map<UUID, std::unique_ptr<LiveShootingInbound>> inbounds_;  // guarded by inboundLock_

  struct BegunCommit;
  class AnswerGates;
  struct FinishedPhoto;
  // Whole photos waiting for their lane, per connection, in order; guarded by inboundLock_.
  std::map<UUID, std::vector<FinishedPhoto>> finishedPhotos_;
  // Where finished photos are made durable and committed, a lane per connection. Last, so that it goes
  // first: the jobs it still runs then find the bridge gone.
  std::unique_ptr<LiveCommitLanes> lanes_;
};

}  // namespace kelmora
