#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Network/NetworkEndpoint.hpp"
#include "Platform/Network/NetworkError.hpp"
#include "Shared/Crypto/Sha256.hpp"
#include "Shared/Foundation/KeyValueStore.hpp"
#include "Shared/Link/FolderBrowsePayloads.hpp"
#include "Shared/Link/FrameParser.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"
#include "Shared/Link/MessageType.hpp"
#include "Shared/LiveMirror/LiveShootingMirror.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"
#include "Shared/LiveShooting/LiveShootingMirrorRecords.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"
#include "Shared/LiveShooting/LiveShootingSessionPayloads.hpp"

namespace kelmora {

class TlsConnection;
struct ShootingSessionWire;
struct ShootingSessionSyncRequestPayload;
struct ShootingCameraRollExclusion;

// The group and attribute values a photo is pinned to at capture; unset members leave the header's
// assignment to the computer (its active group, the device's active capture attributes).
struct LiveCaptureSnapshot {
  std::optional<UUID> groupID;
  bool locksGroup = false;  // true: exactly `groupID`, or no group when it is unset
  std::optional<LiveShootingAssignmentMap> attributes;  // set: locks the attribute assignment
  std::optional<std::int64_t> catalogRevision;
};

// A scripted companion phone for tests and for trying the receiver by hand: one TLS 1.3 link connection
// to a computer, speaking the link frames of Shared/Link. It sends what a phone sends (hello, pair
// request, files as media header + chunks + completion, save-to-folder session messages) and collects
// every frame the computer sends, in arrival order, for a test to take or wait for.
//
// A test tool, not a feature: it trusts whatever certificate the computer presents (it records the
// key's fingerprint) and never stores anything. Its own callbacks run on a private serial queue; every
// member may be called from any thread. Waiting members block the calling thread on a condition with
// the given bound; a test that must keep its main queue running polls `has`/`take` from its own loop
// instead.
class ScriptedPhone : public std::enable_shared_from_this<ScriptedPhone> {
 public:
  struct Options {
    std::string deviceID = "SCRIPTED-PHONE-0001";
    std::string deviceName = "Scripted iPhone";
    // Sent as the person in joins and live photo headers.
    std::optional<std::string> personID;
    // Sent in the hello; a successful pairing replaces it with the token the computer issued.
    std::optional<std::string> pairingToken;
    // Bytes per mediaChunk frame.
    std::size_t chunkSize = 256 * 1024;
    // A file's chunks wait (as `wait` says, up to `sendTimeout`) while more than this many sent bytes
    // are not yet taken by the transport, so a large file is never held in memory whole.
    std::size_t maxQueuedBytes = 8 * 1024 * 1024;
    std::chrono::milliseconds sendTimeout = std::chrono::seconds(60);
    // How the waiting members wait: given a condition and a bound, return once it holds (true) or the
    // bound passed (false). Unset, they block the calling thread on a condition variable. A test whose
    // computer runs on the main queue it drives passes MainQueue::runUntil here, so waiting keeps the
    // computer working.
    std::function<bool(const std::function<bool()>& condition, std::chrono::milliseconds timeout)> wait;
    // Live-shooting pushes (31, 33, 34, 41, 42, 44) always update `liveState`; with this false they are
    // not also kept as pending frames, so a long run with many pushes does not pile them up.
    bool keepLivePushes = true;
    // Where the phone's live mirror keeps what a companion keeps across launches (joined shooting, last
    // group, attribute selection, pending values). Unset, a store in memory that lives with the phone; a
    // test that restarts a phone hands the same store to the next one.
    std::shared_ptr<KeyValueStore> mirrorStore;
    // The connection's I/O on a thread no other connection of the process uses, as a phone is a device
    // of its own: for benches that count both ends of every link, so the phones' sends cost what a
    // plain client's do on its own thread.
    bool ownIoThread = false;
  };

  // What the computer last pushed about live shootings, as this phone mirrors it. Every map is keyed by
  // the shooting's ID. The active group follows the phone's rule: a report older (lower generation) than
  // the copy held for the same shooting is ignored; an attribute catalog of a lower revision likewise.
  struct LiveState {
    std::optional<LiveShootingSessionStatePayload> announcement;            // latest library announcement
    std::map<UUID, LiveShootingSessionStatePayload> shootings;              // 31, shooting form
    std::map<UUID, LiveShootingParticipantStatePayload> participants;       // 33
    std::map<UUID, LiveShootingMirroredGroup> activeGroups;                 // 34
    std::map<UUID, LiveShootingGroupCatalogPayload> groupCatalogs;          // 41
    std::map<UUID, LiveShootingAttributeCatalogPayload> attributeCatalogs;  // 42
    std::map<UUID, LiveShootingActiveAttributesPayload> activeAttributes;   // 44, this device's
    std::map<UUID, std::size_t> participantUpdates;  // participant lists received per shooting
    std::size_t pushes = 0;                          // live pushes that decoded
    std::size_t undecodedPushes = 0;  // live pushes whose body did not decode (kept pending for a look)
  };

  using CaptureSnapshot = LiveCaptureSnapshot;

  // The answer to one file: exactly one of the two is set.
  struct TransferAnswer {
    std::optional<TransferAckPayload> ack;
    std::optional<TransferNackPayload> nack;
  };

  struct Frame {
    MessageType type;
    std::vector<std::uint8_t> payload;
  };

  // Starts connecting to `endpoint` at once; use waitUntilReady to know when the handshake is done.
  static std::shared_ptr<ScriptedPhone> connect(NetworkEndpoint endpoint, Options options);
  static std::shared_ptr<ScriptedPhone> connect(NetworkEndpoint endpoint) {
    return connect(std::move(endpoint), {});
  }

  // The first "_kelmora._tcp" service the mDNS daemon resolves within `timeout` (IPv4 first), or none.
  static std::optional<NetworkEndpoint> discover(std::chrono::milliseconds timeout);

  ~ScriptedPhone();
  ScriptedPhone(const ScriptedPhone&) = delete;
  ScriptedPhone& operator=(const ScriptedPhone&) = delete;

  // ---- connection
  // True once the TLS handshake completed; false when it failed or `timeout` passed.
  bool waitUntilReady(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool isReady() const;
  // True once the computer closed the connection or it failed (after being ready or not).
  bool isClosed() const;
  bool waitUntilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::optional<NetworkError> lastError() const;
  // SHA-256 of the public key the computer presented, once the handshake saw it.
  std::optional<Sha256Digest> serverFingerprint() const;
  // The pairing code "ddd ddd" this phone derives from its own side of the TLS session (the exporter
  // with the link's label and context, then the code rule of Shared/Pairing); none before ready.
  std::optional<std::string> pairingCode() const;
  void close();

  const Options& options() const { return options_; }
  // The token the phone holds now: the one it was given, or the one a successful pairing issued.
  std::optional<std::string> pairingToken() const;

  // ---- sending (each queues its frames after earlier ones; returns false when a frame cannot be built)
  bool sendFrame(MessageType type, std::span<const std::uint8_t> payload);
  bool sendRaw(std::vector<std::uint8_t> bytes);
  // hello with the held token (or none with `withToken` false).
  bool sendHello(bool withToken = true);
  // pairRequest with `pin` as typed; a later successful pairResult stores its token.
  bool sendPairRequest(std::string pin);
  bool sendUnpair();
  bool sendPing();

  // A header for `filename` of `byteCount` bytes; the asset identifier is fresh unless given.
  MediaHeaderPayload makeHeader(std::string filename, MediaKind kind, std::uint64_t byteCount) const;
  // mediaHeader, the bytes in mediaChunk frames of options().chunkSize, then mediaComplete. False when
  // a frame could not be built, or the transport took nothing for `sendTimeout`.
  // With `owner`, the chunks are written from `bytes` where they lie, as a phone's plain client writes
  // from its buffer, rather than copied into frames: the phone holds `owner`, which keeps `bytes`, until
  // the transport has taken them. The same bytes go on the wire, in the same TLS records.
  bool sendFile(const MediaHeaderPayload& header, std::span<const std::uint8_t> bytes,
                const std::shared_ptr<const void>& owner = nullptr);
  bool sendFile(std::string filename, MediaKind kind, std::span<const std::uint8_t> bytes,
                const std::shared_ptr<const void>& owner = nullptr);
  // Reads `path` and sends it under its own name.
  bool sendFile(const std::filesystem::path& path, MediaKind kind);
  // The two halves of a Live Photo, photo first, both with kind livePhoto and one shared pair identifier
  // (fresh unless given). Returns the pair identifier, or none when a frame could not be built.
  std::optional<std::string> sendLivePhotoPair(std::string photoName, std::span<const std::uint8_t> photo,
                                               std::string videoName, std::span<const std::uint8_t> video,
                                               std::optional<std::string> pairID = std::nullopt);
  // Only the header, or only some chunk bytes, or the completion: for tests of broken transfers.
  bool sendMediaHeader(const MediaHeaderPayload& header);
  bool sendMediaChunk(std::span<const std::uint8_t> bytes);
  bool sendMediaComplete();

  // Save-to-folder messages 22, 24, 25 and 30.
  bool startSession(const ShootingSessionWire& session);
  bool endSession(const ShootingSessionWire& session);
  bool requestSessionSync(const ShootingSessionSyncRequestPayload& request);
  bool sendCameraRollExclusion(const ShootingCameraRollExclusion& exclusion);

  // ---- folder browsing: each sends one request and waits for its answer; none when no answer comes or
  // it does not decode. A refusal is an answer with `error` set.
  // folderListRequest (18) for the folders under `parentBrowseID`, or for the roots without one.
  std::optional<FolderListResponsePayload> listFolders(
      std::optional<std::string> parentBrowseID = std::nullopt,
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // folderResolveRequest (20) making a listed folder a destination.
  std::optional<FolderResolveResponsePayload> resolveFolder(
      std::string browseID, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // folderResolveRequest (20) checking a remembered destination.
  std::optional<FolderResolveResponsePayload> resolveDestination(
      std::string destinationID, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // ---- live shooting (each returns false when the frame cannot be built; requests are never answered,
  // their effect shows in the pushes that follow)
  // joinLiveShootingSession with this phone's device ID, person and name.
  bool joinShooting(const UUID& sessionID);
  bool sendJoin(const LiveShootingJoinPayload& join);
  // requestLiveShootingActiveGroup; no group asks for none to be active.
  bool requestActiveGroup(const UUID& sessionID, std::optional<UUID> groupID);
  bool requestCreateGroup(const UUID& sessionID, std::string name);
  bool requestActiveAttributes(const UUID& sessionID, std::int64_t catalogRevision,
                               LiveShootingAssignmentMap assignments);
  // requestLiveShootingAddAttributeValue; returns the value ID the phone proposed (fresh unless given),
  // or none when the frame could not be built.
  std::optional<UUID> requestAddAttributeValue(const UUID& sessionID, const UUID& attributeID,
                                               std::string displayName,
                                               std::optional<UUID> clientValueID = std::nullopt);

  // A still's header as this phone builds it: its device, person, the current whole-second time, media
  // type photo, the crop in its stored form and the capture snapshot applied. The identity is fresh unless
  // given; a resend of a capture reuses it.
  LiveShootingPhotoHeaderPayload makeLiveHeader(const UUID& sessionID, std::string filename,
                                                std::uint64_t byteCount,
                                                std::optional<std::string> sourceIdentity = std::nullopt,
                                                const CaptureSnapshot& capture = {},
                                                std::optional<PhotoCropGeometry> crop = std::nullopt) const;
  // The snapshot a phone takes when it captures: the mirrored active group and this device's active
  // capture attributes for the shooting, both locked; nothing for what was never pushed.
  CaptureSnapshot captureSnapshot(const UUID& sessionID) const;
  static void applyCapture(LiveShootingPhotoHeaderPayload& header, const CaptureSnapshot& capture);

  // liveShootingPhotoHeader as given, the bytes in liveShootingPhotoChunk frames of options().chunkSize,
  // then liveShootingPhotoComplete; waits for the transport as sendFile does.
  bool sendLivePhoto(const LiveShootingPhotoHeaderPayload& header, std::span<const std::uint8_t> bytes);
  // The two resources of a Live Photo under the still's identity and capture: the still (media type
  // livePhoto, role primary, 2 resources, the video's name as its pair), then the video (role
  // pairedVideo, the still's name as its pair, `durationSeconds`). `still.byteCount` is set from the bytes.
  bool sendLivePhotoPair(LiveShootingPhotoHeaderPayload still, std::span<const std::uint8_t> stillBytes,
                         std::string videoName, std::span<const std::uint8_t> videoBytes,
                         std::optional<double> durationSeconds = std::nullopt);
  // Single frames, for tests of broken transfers.
  bool sendLivePhotoHeader(const LiveShootingPhotoHeaderPayload& header);
  bool sendLivePhotoChunk(std::span<const std::uint8_t> bytes);
  bool sendLivePhotoComplete();

  // The oldest pending liveShootingPhotoResult, decoded; none after `timeout`, on close, or when it does
  // not decode (the frame is taken all the same).
  std::optional<LiveShootingPhotoResultPayload> waitForPhotoResult(
      std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // sendLivePhoto, then its result.
  std::optional<LiveShootingPhotoResultPayload> commitLivePhoto(
      const LiveShootingPhotoHeaderPayload& header, std::span<const std::uint8_t> bytes,
      std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // joinShooting, then waits until a participant list of that shooting, received after the join, names
  // this device as connected; that list, or none after `timeout` (a refused join is never answered).
  std::optional<LiveShootingParticipantStatePayload> join(
      const UUID& sessionID, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  LiveState liveState() const;

  // ---- the companion's own live state: every push is also folded into a LiveShootingMirror, the rules
  // the companion application runs, so those rules meet the real computer. The mirror is told the link
  // came up when the connection is ready and went down when it closes.
  // Calls `read` with the mirror under the phone's lock (keep it short; do not call the phone from it).
  template <class F>
  auto readMirror(F&& read) const {
    std::lock_guard lock(mutex_);
    return read(std::as_const(*mirror_));
  }
  // Waits until `condition` holds for the mirror, as waitForLiveState does.
  bool waitForMirror(const std::function<bool(const LiveShootingMirror&)>& condition,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  LiveShootingLinkCapability capability() const;
  // The group controls as the camera screen uses them: the action is sent when it is not `unavailable`.
  LiveShootingCameraGroupAction requestActivation(std::optional<UUID> groupID);
  LiveShootingCameraGroupAction requestCreation(std::string_view name);
  // Creates the value on the phone (pending until the computer's catalog confirms it) and asks the
  // computer to add it under the same ID; the mirror's refusal, or none when the request was not sent.
  std::expected<LiveShootingAttributeValue, LiveShootingAttributeError> addAttributeValueOnPhone(
      const UUID& attributeID, std::string_view displayName, std::optional<UUID> sessionID = std::nullopt);
  // Selects a value on the phone and reports the resulting assignments to the computer (43).
  bool selectAttributeValueOnPhone(const UUID& attributeID, std::optional<UUID> valueID,
                                   std::optional<UUID> sessionID = std::nullopt);
  // Waits until `condition` holds for the mirrored state (checked under the phone's lock: keep it
  // short and do not call the phone from it); false after `timeout` or once the connection closed.
  bool waitForLiveState(const std::function<bool(const LiveState&)>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // ---- what the computer sent
  // Every frame received so far that nobody took, oldest first.
  std::vector<Frame> pending() const;
  bool has(MessageType type) const;
  // The oldest untaken frame of `type`, removed from the pending list.
  std::optional<Frame> take(MessageType type);
  // Waits (blocking) until a frame of `type` is pending and takes it; none after `timeout` or once the
  // connection closed with none pending.
  std::optional<Frame> waitFor(MessageType type,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // How many frames of `type` arrived in all (taken or not).
  std::size_t receivedCount(MessageType type) const;

  // The record in a frame's payload; none when it does not decode. Defined for the records the
  // computer sends: HelloAckPayload, PairResultPayload, TransferAckPayload, TransferNackPayload,
  // SaveDirectoryInfoPayload, SpeedProbeAckPayload, DeviceDisplayNameUpdateAckPayload,
  // ShootingSessionSyncPayload, ShootingPhotoReceivedPayload, ShootingCapabilityPayload,
  // ShootingTransportLease, FolderListResponsePayload, FolderResolveResponsePayload and the live records of
  // kinds 31, 33, 34, 38, 41, 42 and 44; and, for a test server reading the phone, the phone's own records
  // (hello, pair request, headers, folder requests, the live join and requests 39, 40, 43, 45).
  template <class T>
  static std::optional<T> decode(const Frame& frame);

  // The oldest pending transferAck or transferNack, whichever came first; none after `timeout`.
  std::optional<TransferAnswer> waitForTransferAnswer(
      std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Scripts of a whole exchange, each waiting for the computer's answers:
  // hello (with the held token, or without), then the helloAck; none when it does not come or decode.
  std::optional<HelloAckPayload> hello(bool withToken = true,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // hello without token, helloAck, then a pair request with `pin` (by default the code this phone derives
  // from its own TLS session) and the pairResult. The computer offers the code a moment after the
  // connection is ready, and answers a right code only once its user allowed the pairing, so the
  // result may take as long as the user does (up to `timeout`).
  std::optional<PairResultPayload> pair(std::optional<std::string> pin = std::nullopt,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // waitFor and decode in one.
  template <class T>
  std::optional<T> waitForRecord(MessageType type,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto frame = waitFor(type, timeout);
    if (!frame) return std::nullopt;
    return decode<T>(*frame);
  }

 private:
  explicit ScriptedPhone(Options options);
  void start(NetworkEndpoint endpoint);
  void receiveNext();
  void onBytes(std::vector<std::uint8_t> content, bool isComplete, std::optional<NetworkError> error);
  void markClosed(std::optional<NetworkError> error);
  template <class T>
  bool sendRecord(MessageType type, const T& record);
  // Waits as Options::wait says for `condition`, which is checked with the lock held.
  bool waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout);
  std::optional<Frame> takeLocked(MessageType type);
  // Sends the chunks of `bytes` as frames of `chunkType`, waiting for room in the transport.
  // With `owner`, the chunks are sent from `bytes` where they lie, which `owner` keeps.
  bool sendChunks(MessageType chunkType, std::span<const std::uint8_t> bytes,
                  const std::shared_ptr<const void>& owner = nullptr);
  // One chunk frame, built in the memory of a frame already sent; with `owner`, only its first TLS
  // record is built and the rest is sent from the payload.
  bool sendChunkFrame(MessageType type, std::span<const std::uint8_t> payload,
                      const std::shared_ptr<const void>& owner);
  // Queues bytes that `owner` keeps, without copying them.
  bool sendBorrowed(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner);
  // Counts `size` bytes as queued; the returned completion counts them off again.
  std::function<void(std::optional<NetworkError>)> queued(std::size_t size);
  // Folds a live push into `live_`; false when its body does not decode. Lock held.
  bool applyLivePushLocked(MessageType type, std::span<const std::uint8_t> payload);

  Options options_;
  FrameParser parser_;
  std::shared_ptr<TlsConnection> connection_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::deque<Frame> pending_;
  std::vector<std::size_t> receivedCounts_ = std::vector<std::size_t>(256, 0);
  LiveState live_;
  std::optional<std::string> token_;
  std::optional<Sha256Digest> serverFingerprint_;
  std::optional<NetworkError> error_;
  std::size_t queuedBytes_ = 0;  // sent, completion not yet seen
  bool ready_ = false;
  bool closed_ = false;
  std::shared_ptr<KeyValueStore> mirrorStore_;
  std::unique_ptr<LiveShootingMirror> mirror_;  // guarded by mutex_
};

}  // namespace kelmora
