// The receiver's live bridge: the coordinator's pushes, the request guard and live-photo intake, each
// finished photo handed to the live commit.

#include "Mac/LiveShooting/ReceiverLiveBridge.hpp"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/LiveCommitLanes.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/LiveShootingInbound.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/ClientSession.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/TransferAnswerQueue.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Library/KelmoraLibraryManifest.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"

namespace kelmora {
namespace {

// Authorized under its lock, with a device ID that is present and not empty (used exactly as stored).
std::optional<std::string> authenticatedDevice(const ClientSession& session) {
  if (!session.authorized()) return std::nullopt;
  auto deviceID = session.deviceID();
  if (!deviceID || deviceID->empty()) return std::nullopt;
  return deviceID;
}

bool isLiveRequest(MessageType type) {
  return type == MessageType::requestLiveShootingActiveGroup ||
         type == MessageType::requestLiveShootingCreateGroup ||
         type == MessageType::requestLiveShootingActiveAttributes ||
         type == MessageType::requestLiveShootingAddAttributeValue;
}

// Photos of one connection whose answers may wait for their write at once. Each holds only its record
// and its installed file, no descriptor, except while it waits for its commit lane to sync it (then its
// staged file stays open); a phone sending faster than the disk takes them is slowed beyond this many.
constexpr std::size_t kLivePhotoAnswersWaiting = 32;

bool isLivePhotoFrame(MessageType type) {
  return type == MessageType::liveShootingPhotoHeader || type == MessageType::liveShootingPhotoChunk ||
         type == MessageType::liveShootingPhotoComplete;
}

std::optional<KelmoraLibraryManifest> readManifest(const std::filesystem::path& root) {
  std::ifstream in(root / "library.json", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto decoded = decodeJson<KelmoraLibraryManifest>(text);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

// A full disk is said as such, as the folder path says it: sending again does not help until the user
// frees space.
std::string writeFailureReason(const LiveShootingInbound& inbound, std::string_view otherwise) {
  if (!inbound.writeError()) return std::string(otherwise);
  return std::string(*inbound.writeError() == FileSystemError::noSpace
                         ? LiveShootingPhotoReason::diskFull
                         : LiveShootingPhotoReason::interrupted);
}

// A failed result for the photo of `header` (none: a header that did not decode) from `deviceID`.
LiveShootingPhotoResultPayload failureResult(const std::string& deviceID,
                                             const std::optional<LiveShootingPhotoHeaderPayload>& header,
                                             const std::string& reason) {
  LiveShootingPhotoResultPayload result;
  if (header) {
    result.sessionID = header->sessionID;
    result.photoID = LiveShootingPhotoIdentity::photoID(header->sessionID, deviceID, header->sourceIdentity);
    result.sourceIdentity = header->sourceIdentity;
  } else {
    result.sessionID = UUID::random();
  }
  result.result = LiveShootingPhotoAck::failed;
  result.reason = reason;
  return result;
}

// Without the interface's status, a publication is only the directory pushed to every phone.
class DirectoryOnly final : public ReceiverLiveStatusPublication {
 public:
  explicit DirectoryOnly(LiveShootingCoordinator& coordinator) : coordinator_(coordinator) {}
  void publishLiveShootingStatus() override { coordinator_.publishDirectory(std::nullopt); }
  void refreshLiveShootingAttributeStatusOnly() override {}

 private:
  LiveShootingCoordinator& coordinator_;
};

}  // namespace

// A photo's commit as its lane began it, for the answer, which may be asked for before (to make room).
struct ReceiverLiveBridge::BegunCommit {
  std::mutex lock;
  std::condition_variable changed;
  bool settled = false;
  std::shared_ptr<LiveShootingCommit::IncomingCommit> commit;
  std::optional<LiveShootingPhotoResultPayload> failure;

  void begin(std::shared_ptr<LiveShootingCommit::IncomingCommit> begun) {
    {
      const std::lock_guard guard(lock);
      commit = std::move(begun);
      settled = true;
    }
    changed.notify_all();
  }
  void fail(std::optional<LiveShootingPhotoResultPayload> result) {
    {
      const std::lock_guard guard(lock);
      failure = std::move(result);
      settled = true;
    }
    changed.notify_all();
  }
  // The commit once begun; none when it failed before (then `failure` is the answer, if any).
  std::shared_ptr<LiveShootingCommit::IncomingCommit> await() {
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return settled; });
    return commit;
  }
};

// The two gates a finished photo's answer waits behind, passed in either order and from any thread: its
// lane began the commit, and the write that holds the photo ended (a commit that needed no write, a
// failed sync or a bridge gone pass both). The last one through releases the answer.
class ReceiverLiveBridge::AnswerGates {
 public:
  explicit AnswerGates(std::function<void()> release) : release_(std::move(release)) {}
  void pass() {
    if (gates_.fetch_sub(1) == 1) release_();
  }

 private:
  std::atomic<int> gates_{2};
  std::function<void()> release_;
};

// A whole photo waiting on its connection's lane for its sync and the begin of its commit. One the lane
// never came to (the bridge went first) removes its staged file and lets its answer go, so that the
// connection's later answers are not held behind it.
struct ReceiverLiveBridge::FinishedPhoto {
  std::unique_ptr<LiveShootingInbound> inbound;
  std::string deviceID;
  std::string sessionDevice;  // as the session names itself, for a failed answer
  std::shared_ptr<BegunCommit> begun;
  std::shared_ptr<AnswerGates> gates;

  FinishedPhoto(std::unique_ptr<LiveShootingInbound> photo, std::string device, std::string named,
                std::shared_ptr<BegunCommit> commit, std::shared_ptr<AnswerGates> answerGates)
      : inbound(std::move(photo)),
        deviceID(std::move(device)),
        sessionDevice(std::move(named)),
        begun(std::move(commit)),
        gates(std::move(answerGates)) {}
  FinishedPhoto(FinishedPhoto&&) noexcept = default;
  FinishedPhoto& operator=(FinishedPhoto&&) noexcept = default;
  ~FinishedPhoto() {
    if (begun) fail({});
  }
  // Given up before its commit began: the staged file goes, and `answer` (none: no answer at all) is
  // released at once, as it needs no write.
  void fail(std::optional<LiveShootingPhotoResultPayload> answer) {
    if (inbound) inbound->abort();
    begun->fail(std::move(answer));
    gates->pass();
    gates->pass();
    begun.reset();
  }
};

ReceiverLiveBridge::ReceiverLiveBridge(LiveShootingCoordinator& coordinator, LiveShootingStore& store,
                                       const ShootingLibraryCatalog* catalog,
                                       std::shared_ptr<CameraTransferHooks> camera)
    : coordinator_(coordinator),
      store_(store),
      catalog_(catalog),
      camera_(std::move(camera)),
      commit_(store, notices_),
      lanes_(std::make_unique<LiveCommitLanes>()) {}

ReceiverLiveBridge::~ReceiverLiveBridge() = default;

void ReceiverLiveBridge::peerAuthorized(const std::string& deviceID, const std::string& name) {
  if (!detached_) coordinator_.noteAuthorizedPeer(deviceID, name);
}

void ReceiverLiveBridge::peerDisconnected(const std::string& deviceID) {
  if (!detached_) coordinator_.notePeerDisconnected(deviceID);
}

void ReceiverLiveBridge::attach(const std::shared_ptr<MacReceiverService>& receiver) {
  receiver_ = receiver;
  std::weak_ptr<ReceiverLiveBridge> weak = weak_from_this();
  // The bridge is attached once, by the receiver's live side; were it attached again, the coordinator
  // would keep these same pushes.
  coordinator_.attach({.phones = weak, .encodedPhones = weak, .peer = weak});
  if (notices_->status.expired()) {
    directoryOnly_ = std::make_shared<DirectoryOnly>(coordinator_);
    notices_->status = directoryOnly_;
  }
  if (auto shown = notices_->status.lock()) shown->publishLiveShootingStatus();
}

void ReceiverLiveBridge::sendEncoded(MessageType type, const std::string& json,
                                     const std::optional<std::string>& deviceID) {
  sendLiveFrame(type, json, deviceID);
}

void ReceiverLiveBridge::liveShootingChanged() {
  notices_->shootingChanged();
}

void ReceiverLiveBridge::activeAttributesChanged() {
  notices_->activeAttributesChanged();
}

void ReceiverLiveBridge::detach() {
  detached_ = true;
  catalog_ = nullptr;
}

std::vector<std::shared_ptr<ClientSession>> ReceiverLiveBridge::sessions() const {
  auto receiver = receiver_.lock();
  return receiver ? receiver->sessionsSnapshot() : std::vector<std::shared_ptr<ClientSession>>{};
}

LiveShootingLibraryWireContext ReceiverLiveBridge::libraryContext() const {
  std::optional<ShootingLibraryCatalog::Entry> active;
  std::optional<UUID> catalogActiveID;
  if (catalog_) {
    for (const auto& entry : *catalog_->entries) {
      if (entry.isActive) {
        active = entry;
        break;
      }
    }
    catalogActiveID = *catalog_->activeLibraryID;
  }
  const auto manifest = readManifest(store_.root());
  LiveShootingLibraryWireContext context;
  if (active) {
    context.libraryID = active->libraryID;
  } else if (catalogActiveID) {
    context.libraryID = catalogActiveID;
  } else if (manifest) {
    context.libraryID = manifest->libraryID;
  }
  if (active && !active->isLocalDefault) context.displayName = active->name;
  context.isLocalDefault = active ? active->isLocalDefault : true;
  return context;
}

bool ReceiverLiveBridge::isDeviceConnected(const std::string& deviceID) const {
  for (const auto& session : sessions()) {
    if (session->authorized() && session->deviceID() == deviceID) return true;
  }
  return false;
}

void ReceiverLiveBridge::sendEncodedFrame(const ClientSession& session, MessageType type,
                                          const std::string& json) {
  auto frame =
      FrameCodec::encode(type, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  if (!frame) return;
  // Without a completion a connection that is not ready drops the frame.
  session.relay->sendEncoded(std::move(*frame));
}

void ReceiverLiveBridge::sendLiveFrame(MessageType type, const std::string& json,
                                       const std::optional<std::string>& deviceID) const {
  for (const auto& session : sessions()) {
    if (!session->authorized()) continue;
    if (deviceID && session->deviceID() != *deviceID) continue;
    sendEncodedFrame(*session, type, json);
  }
}

void ReceiverLiveBridge::liveShootingFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                                           std::span<const std::uint8_t> payload) {
  if (detached_) return;
  if (isLivePhotoFrame(type)) {
    handleLivePhotoFrame(session, type, payload);
  } else if (type == MessageType::joinLiveShootingSession || isLiveRequest(type)) {
    handleRequest(session, type, payload);
  }
  // Computer-to-phone kinds coming from a phone are ignored.
}

void ReceiverLiveBridge::handleRequest(const std::shared_ptr<ClientSession>& session, MessageType type,
                                       std::span<const std::uint8_t> payload) {
  const auto deviceID = authenticatedDevice(*session);
  if (!deviceID) return;
  switch (type) {
    case MessageType::joinLiveShootingSession:
      coordinator_.handleJoin(*deviceID, session->peerName().value_or(""), payload);
      return;
    case MessageType::requestLiveShootingActiveGroup:
      coordinator_.handleActiveGroupRequest(*deviceID, payload);
      return;
    case MessageType::requestLiveShootingCreateGroup:
      coordinator_.handleCreateGroupRequest(*deviceID, payload);
      return;
    case MessageType::requestLiveShootingActiveAttributes:
      coordinator_.handleActiveAttributesRequest(*deviceID, payload);
      return;
    case MessageType::requestLiveShootingAddAttributeValue:
      coordinator_.handleAddAttributeValueRequest(*deviceID, payload);
      return;
    default:
      return;
  }
}

std::unique_ptr<LiveShootingInbound> ReceiverLiveBridge::takeInbound(const UUID& sessionID) {
  std::lock_guard guard(inboundLock_);
  auto it = inbounds_.find(sessionID);
  if (it == inbounds_.end()) return nullptr;
  auto inbound = std::move(it->second);
  inbounds_.erase(it);
  return inbound;
}

LiveShootingInbound* ReceiverLiveBridge::inbound(const UUID& sessionID) {
  std::lock_guard guard(inboundLock_);
  auto it = inbounds_.find(sessionID);
  return it == inbounds_.end() ? nullptr : it->second.get();
}

void ReceiverLiveBridge::handleLivePhotoFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                                              std::span<const std::uint8_t> payload) {
  noteLivePhotoConnection(*session);
  const auto deviceID = authenticatedDevice(*session);
  if (!deviceID) {
    if (type == MessageType::liveShootingPhotoHeader)
      sendLivePhotoFailure(session, std::nullopt, "unauthenticated");
    return;
  }

  if (type == MessageType::liveShootingPhotoHeader) {
    receivePhotoHeader(session, *deviceID, payload);
    return;
  }

  auto* current = inbound(session->id);
  if (!current) return;
  if (type == MessageType::liveShootingPhotoChunk) {
    receivePhotoChunk(session, *current, payload);
    return;
  }

  // Completion: its body is not read.
  receivePhotoEnd(session, *deviceID);
}

void ReceiverLiveBridge::noteLivePhotoConnection(const ClientSession& session) {
  if (camera_ && session.authorized() && !camera_->sourceRelayConnected()) {
    bool any = false;
    for (const auto& other : sessions()) {
      if (other->authorized()) {
        any = true;
        break;
      }
    }
    camera_->noteMainConnection(any, "livePhoto");
  }
}

void ReceiverLiveBridge::receivePhotoHeader(const std::shared_ptr<ClientSession>& session,
                                            const std::string& deviceID,
                                            std::span<const std::uint8_t> payload) {
  // Only one photo at a time per connection. The one in progress is given up without an answer: its
  // sender gave it up itself by starting the next one, and a phone keeps a photo it heard nothing about
  // to send again, while a "failed" answer would make it stop trying.
  if (auto earlier = takeInbound(session->id)) earlier->abort();
  auto header = decodeLinkPayload<LiveShootingPhotoHeaderPayload>(payload);
  if (!header) {
    sendLivePhotoFailure(session, std::nullopt, "malformed");
    return;
  }
  std::optional<std::filesystem::path> directory = stagingDirectory;
  if (!directory) {
    if (auto standard = LiveShootingInbound::defaultDirectory()) directory = *standard;
  }
  std::optional<FileSystemError> createError;
  auto created =
      directory ? LiveShootingInbound::create(*header, deviceID, *directory, &createError) : nullptr;
  if (!created) {
    // No room for even the staging file is the same full disk as a failed chunk: say so, since sending
    // again does not help until the user frees space.
    sendLivePhotoFailure(session, *header,
                         createError == FileSystemError::noSpace
                             ? std::string(LiveShootingPhotoReason::diskFull)
                             : std::string("rejected"));
    return;
  }
  // The writer may wait a little for this photo, so that one write takes it with the others.
  created->holdWhileOpen(commit_.expectIncoming(header->sessionID));
  std::lock_guard guard(inboundLock_);
  inbounds_[session->id] = std::move(created);
}

void ReceiverLiveBridge::receivePhotoChunk(const std::shared_ptr<ClientSession>& session,
                                           LiveShootingInbound& current,
                                           std::span<const std::uint8_t> payload) {
  if (current.append(payload)) return;
  auto failed = takeInbound(session->id);
  const auto header = failed->header();
  const std::string reason = writeFailureReason(*failed, LiveShootingPhotoReason::interrupted);
  failed->abort();
  sendLivePhotoFailure(session, header, reason);
}

void ReceiverLiveBridge::receivePhotoEnd(const std::shared_ptr<ClientSession>& session,
                                         const std::string& deviceID) {
  auto finished = takeInbound(session->id);
  if (!finished->whole()) {
    const auto header = finished->header();
    const std::string reason = writeFailureReason(*finished, LiveShootingPhotoReason::incomplete);
    finished->abort();
    sendLivePhotoFailure(session, header, reason);
    return;
  }
  commitPhoto(session, deviceID, std::move(finished));
}

void ReceiverLiveBridge::commitPhoto(const std::shared_ptr<ClientSession>& session,
                                     const std::string& deviceID,
                                     std::unique_ptr<LiveShootingInbound> finished) {
  // The connection goes on receiving while the photo is made durable and the write that holds it is
  // under way, so one write takes what every phone sent meanwhile. The answer still goes out only once
  // that write ended, in the order of the connection's photos, and no thread of the pool waits for the
  // disk meanwhile: the file's sync, its install and its record run on the connection's commit lane,
  // and the write's end releases the answer (as does the commit's begin when it needed no write, or the
  // sync that failed), whichever comes last.
  auto begun = std::make_shared<BegunCommit>();
  std::weak_ptr<ReceiverLiveBridge> weak = weak_from_this();
  const auto gates = std::make_shared<AnswerGates>(session->answers->addHeld(
      [weak, begun, session]() -> TransferAnswerQueue::Delivery {
        auto self = weak.lock();
        if (!self) return {};  // dropping the commit finishes it in the store
        // Run early to make room, the work waits for its lane to have begun the commit.
        const auto commit = begun->await();
        if (!commit && !begun->failure) return {};
        const auto result = commit ? self->commit_.finishIncoming(*commit) : *begun->failure;
        begun->commit.reset();
        auto json = encodeJson(result);
        if (!json) return {};
        return [session, json = std::move(*json)] {
          sendEncodedFrame(*session, MessageType::liveShootingPhotoResult, json);
        };
      },
      kLivePhotoAnswersWaiting));
  {
    const std::lock_guard guard(inboundLock_);
    finishedPhotos_[session->id].emplace_back(std::move(finished), deviceID, session->deviceID().value_or(""),
                                              begun, gates);
  }
  // A bridge gone first gave up the photos it held.
  lanes_->run(session->id, [weak, id = session->id] {
    if (auto self = weak.lock()) self->commitFinishedPhotos(id);
  });
}

void ReceiverLiveBridge::commitFinishedPhotos(const UUID& sessionID) {
  // Every photo of the connection that is whole by now, in order: a lane that fell behind the disk
  // (its first sync waited for what the other connections wrote meanwhile) catches up with one folder
  // sync and one record write for all of them, where the plain writers it is measured against never
  // fall behind. The later jobs of the lane then find nothing left.
  std::vector<FinishedPhoto> photos;
  {
    const std::lock_guard guard(inboundLock_);
    auto found = finishedPhotos_.find(sessionID);
    if (found == finishedPhotos_.end()) return;
    photos = std::move(found->second);
    finishedPhotos_.erase(found);
  }
  std::vector<LiveShootingCommit::Incoming> synced;
  std::vector<FinishedPhoto*> syncedPhotos;
  for (FinishedPhoto& photo : photos) {
    const auto file = photo.inbound->finishBytes();
    if (!file) {
      const std::string reason = writeFailureReason(*photo.inbound, LiveShootingPhotoReason::incomplete);
      photo.fail(failureResult(photo.sessionDevice, photo.inbound->header(), reason));
      continue;
    }
    auto gates = photo.gates;
    // Begun, the photo goes with its staged file and the store's word that it is on its way.
    synced.push_back({photo.inbound->header(), photo.deviceID, *file, [gates] { gates->pass(); },
                      [&photo] { photo.inbound.reset(); }});
    syncedPhotos.push_back(&photo);
  }
  if (synced.empty()) return;
  auto commits = commit_.beginIncomings(synced);
  for (std::size_t i = 0; i < commits.size(); ++i) {
    FinishedPhoto& photo = *syncedPhotos[i];
    const bool waits = LiveShootingCommit::waitsForWrite(*commits[i]);
    photo.begun->begin(std::move(commits[i]));
    if (!waits) photo.gates->pass();
    photo.gates->pass();
    photo.begun.reset();
  }
}

void ReceiverLiveBridge::sendLivePhotoFailure(const std::shared_ptr<ClientSession>& session,
                                              const std::optional<LiveShootingPhotoHeaderPayload>& header,
                                              const std::string& reason) const {
  auto json = encodeJson(failureResult(session->deviceID().value_or(""), header, reason));
  if (!json) return;
  // Behind the answers of the connection's earlier photos, which may still wait for their write.
  session->answers->addReady([session, json = std::move(*json)] {
    sendEncodedFrame(*session, MessageType::liveShootingPhotoResult, json);
  });
}

void ReceiverLiveBridge::sessionRemoved(const std::shared_ptr<ClientSession>& session) {
  // The inbound belongs to the connection's queue: a chunk may be being written right now.
  std::weak_ptr<ReceiverLiveBridge> weak = weak_from_this();
  session->relay->queue().async([weak, id = session->id] {
    if (auto self = weak.lock()) {
      if (auto inbound = self->takeInbound(id)) inbound->abort();
    }
  });
}

}  // namespace kelmora
