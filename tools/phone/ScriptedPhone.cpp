/*
 * Drives the phone's end of a TLS link by script, so a test can pair, send media and take part in
 * live shootings step by step. Sends turn a record or a byte span into a frame and queue it on the
 * connection; received bytes go through the parser in `onBytes`, which files each frame in
 * `pending_` or applies it to the live state and the mirror. Waiting methods sleep until that
 * handler or a close changes the state. `mutex_` guards what the callbacks and the test share, so
 * it must be free when a send starts, because queuing takes it too.
 */
#include "tools/phone/ScriptedPhone.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/CallbackExecutor.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsParameters.hpp"
#include "Platform/ServiceDiscovery/ServiceBrowser.hpp"
#include "Shared/Crypto/CertificatePublicKey.hpp"
#include "Shared/Foundation/MemoryKeyValueStore.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/KelmoraBonjour.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/LiveShooting/LiveShootingProtocol.hpp"
#include "Shared/Pairing/KelmoraTLS.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

namespace kelmora {
namespace {

// An upper limit of 1,048,576 bytes for one receive, not for a frame: the parser keeps its state
// between receives, so a frame may arrive in several pieces.
constexpr std::size_t maximumReceive = 1 << 20;
// The most plaintext one TLS record carries (RFC 8446), and what OpenSSL cuts a write into.
constexpr std::size_t tlsRecordBytes = 16384;

// A view, not a copy: the text must outlive every use of the returned span.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Must name the same types as the cases in `applyLivePushLocked`. A type listed only here would
// fall into that switch's default, count as undecoded and stay in `pending_`; one listed only
// there would never reach it.
bool isLivePush(MessageType type) {
  switch (type) {
    case MessageType::liveShootingSessionState:
    case MessageType::liveShootingParticipantState:
    case MessageType::liveShootingActiveGroup:
    case MessageType::liveShootingGroupCatalog:
    case MessageType::liveShootingAttributeCatalog:
    case MessageType::liveShootingActiveAttributes:
      return true;
    default:
      return false;
  }
}

// The device IDs the computer files a participant under are trimmed; so is the comparison here.
std::string_view trimmed(std::string_view text) {
  // For " phone-1\n" the first non-blank is at 1 and the last at 7, so the result is the 7
  // characters from 1. The result points into `text`, and a text of blanks alone gives an empty
  // view.
  constexpr std::string_view blanks = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// `token_` and the mirror's store are read from `options_`, so `options_` has to be initialized
// before them, and the store before the mirror built on it. Without a store in the options the
// phone gets a memory store of its own, and nothing the mirror keeps there outlasts the phone.
ScriptedPhone::ScriptedPhone(Options options)
    : options_(std::move(options)),
      token_(options_.pairingToken),
      mirrorStore_(options_.mirrorStore ? options_.mirrorStore : std::make_shared<MemoryKeyValueStore>()),
      mirror_(std::make_unique<LiveShootingMirror>(*mirrorStore_)) {}

// Callbacks hold only weak references, so one that runs after this finds no phone and does
// nothing. `connection_` is null when the TLS parameters could not be made.
ScriptedPhone::~ScriptedPhone() {
  if (connection_) connection_->cancel();
}

// Construction and start are separate because `start` calls `weak_from_this`, which gives an empty
// pointer until a `shared_ptr` owns the phone. It returns before the handshake is done: call
// `waitUntilReady` before anything that needs the link.
std::shared_ptr<ScriptedPhone> ScriptedPhone::connect(NetworkEndpoint endpoint, Options options) {
  std::shared_ptr<ScriptedPhone> phone(new ScriptedPhone(std::move(options)));
  phone->start(std::move(endpoint));
  return phone;
}

void ScriptedPhone::start(NetworkEndpoint endpoint) {
  std::weak_ptr<ScriptedPhone> weak = weak_from_this();
  TlsOptions tls;
  // A phone pins the key on first contact; this tool only records it for the test to compare.
  tls.verifyPeer = [weak](std::span<const std::uint8_t> leaf) {
    // The fingerprint is taken over the public key, not the whole certificate, so two certificates
    // with the same key compare equal. It stays empty when no key can be read from the leaf.
    if (auto self = weak.lock()) {
      if (auto point = certificatePublicKeyRepresentation(leaf)) {
        std::lock_guard lock(self->mutex_);
        self->serverFingerprint_ = KelmoraTLS::publicKeyFingerprint(*point);
      }
    }
    return true;
  };
  auto parameters = TlsParameters::client(std::move(tls));
  // Without parameters there is no connection at all: the phone starts out closed with this error,
  // `connection_` stays null, and the sends return false.
  if (!parameters) {
    markClosed(parameters.error());
    return;
  }
  connection_ = TlsConnection::makeClient(
      std::move(endpoint), *parameters,
      options_.ownIoThread ? TlsConnection::IoThread::own : TlsConnection::IoThread::shared);
  // Set before `start`, so that no state change can come before the handler is there.
  connection_->setStateHandler([weak](const ConnectionState& state) {
    auto self = weak.lock();
    if (!self) return;
    switch (state.kind) {
      // The flag, the mirror's link and the wake-up change under one lock, so a waiter that sees
      // `ready_` also sees the mirror linked.
      case ConnectionState::Kind::ready: {
        std::lock_guard lock(self->mutex_);
        self->ready_ = true;
        self->mirror_->noteLink(true);
        self->changed_.notify_all();
        break;
      }
      // Waiting counts as closed, just as failed does: a phone whose connection cannot get through
      // ends its waiters at once with the error instead of leaving them to the timeout.
      case ConnectionState::Kind::waiting:
      case ConnectionState::Kind::failed:
      case ConnectionState::Kind::cancelled:
        self->markClosed(state.error);
        break;
      default:
        break;
    }
  });
  // With a thread of its own the phone's callbacks run there while its queue is idle, as a phone's own
  // network thread would take its answers, rather than waking another thread for each.
  const auto queue = DispatchQueue::serial("app.kelmora.phone");
  connection_->start(options_.ownIoThread ? callbacksHereOrOn(queue) : callbacksOn(queue));
  receiveNext();
}

// Asks for one delivery of 1 to `maximumReceive` bytes. `onBytes` calls this again only when it is
// done with the last delivery, so pieces of the stream reach the parser one after another and in
// order.
void ScriptedPhone::receiveNext() {
  std::weak_ptr<ScriptedPhone> weak = weak_from_this();
  connection_->receive(
      1, maximumReceive,
      [weak](std::vector<std::uint8_t> content, bool isComplete, std::optional<NetworkError> error) {
        if (auto self = weak.lock()) self->onBytes(std::move(content), isComplete, std::move(error));
      });
}

// Handles one delivery: parse, file the frames under the lock, then either close or ask for more.
// Frames that came together with an error or the end of the stream are filed first, so a test can
// still take an answer the computer sent just before it closed.
void ScriptedPhone::onBytes(std::vector<std::uint8_t> content, bool isComplete,
                            std::optional<NetworkError> error) {
  // Done outside the lock, since `parser_` is used only in this handler and deliveries do not
  // overlap.
  auto frames = parser_.append(content);
  {
    std::lock_guard lock(mutex_);
    for (auto& frame : frames) {
      // A successful pairing's token is stored before the waiters wake, so a test that has just
      // received the result can call `sendHello` with the token right away. The frame itself still
      // goes to `pending_`.
      if (frame.type == MessageType::pairResult) {
        auto result = decodeLinkPayload<PairResultPayload>(frame.payload);
        if (result && result->success && result->pairingToken) token_ = *result->pairingToken;
      }
      // Counted before the frame is filed, so `receivedCount` includes live pushes that never
      // enter `pending_`.
      ++receivedCounts_[rawValue(frame.type)];
      if (isLivePush(frame.type)) {
        const bool decoded = applyLivePushLocked(frame.type, frame.payload);
        // A push that was applied is dropped here unless the test asked to keep it; one that could
        // not be decoded is kept in either case, so its bytes can be examined.
        if (decoded && !options_.keepLivePushes) continue;
      }
      pending_.push_back({frame.type, std::move(frame.payload)});
    }
    if (!frames.empty()) changed_.notify_all();
  }
  // After a framing error the next frame's start is unknown, so reading ends here. The close is
  // marked before the cancel so that EBADMSG is the error kept, rather than whatever the cancelled
  // state reports.
  if (parser_.framingFailed()) {
    markClosed(NetworkError::posix(EBADMSG));
    connection_->cancel();
    return;
  }
  if (error || isComplete) {
    markClosed(std::move(error));
    return;
  }
  receiveNext();
}

// May run several times for one connection, for example from `onBytes` and then from the state
// handler. Only the first call can set `error_`: after a close without an error, a later error is
// ignored. It takes `mutex_` itself, so call it with the lock free.
void ScriptedPhone::markClosed(std::optional<NetworkError> error) {
  std::lock_guard lock(mutex_);
  if (!closed_ && error) error_ = std::move(error);
  closed_ = true;
  ready_ = false;
  mirror_->noteLink(false);
  changed_.notify_all();
}

// Browses for the computer's service and returns as soon as an IPv4 address resolves. An IPv6
// address is held only as a fallback, so where nothing else resolves the call lasts the whole
// timeout and then returns it. Returns nothing when no browser can be made or nothing resolves in
// time.
std::optional<NetworkEndpoint> ScriptedPhone::discover(std::chrono::milliseconds timeout) {
  // Held by a shared pointer because the event handler on the browse queue uses it as well as this
  // function.
  struct Shared {
    std::mutex mutex;
    std::condition_variable found;
    std::optional<NetworkEndpoint> endpoint;
  };
  auto shared = std::make_shared<Shared>();
  const auto queue = DispatchQueue::serial("app.kelmora.phone.browse");
  auto browser = ServiceBrowser::make(
      std::string(KelmoraBonjour::serviceType), callbacksOn(queue),
      [shared](const ServiceBrowser::Event& event) {
        const auto* resolved = std::get_if<ServiceBrowser::Resolved>(&event);
        if (!resolved) return;
        std::lock_guard lock(shared->mutex);
        const bool ipv4 = resolved->service.address.find(':') == std::string::npos;
        // The first address is taken whatever its kind, and later only IPv4 replaces it. With
        // IPv6, IPv6, IPv4 arriving in that order, the first is stored, the second ignored and the
        // third stored and announced.
        if (!shared->endpoint || ipv4) {
          shared->endpoint = NetworkEndpoint{resolved->service.address, resolved->service.port};
        }
        if (ipv4) shared->found.notify_all();
      });
  if (!browser) return std::nullopt;
  std::optional<NetworkEndpoint> result;
  {
    std::unique_lock lock(shared->mutex);
    shared->found.wait_for(lock, timeout, [&] {
      return shared->endpoint && shared->endpoint->host.find(':') == std::string::npos;
    });
    result = shared->endpoint;
  }
  // The browser is destroyed on its own queue, so no event runs after it is gone.
  queue.sync([b = std::move(*browser)]() mutable { b.reset(); });
  return result;
}

// Expects `lock` to be held and returns with it held. The condition runs with `mutex_` locked on
// both paths, so it must read members directly: calling a method such as `isReady` from it would
// lock the same mutex twice.
bool ScriptedPhone::waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& condition,
                              std::chrono::milliseconds timeout) {
  if (!options_.wait) return changed_.wait_for(lock, timeout, condition);
  // The waiter runs other work (the computer's queue) meanwhile, so the lock is not held across it.
  lock.unlock();
  const bool held = options_.wait(
      [&] {
        std::lock_guard inner(mutex_);
        return condition();
      },
      timeout);
  lock.lock();
  // The state may have changed between the waiter's last check and taking the lock back, so a
  // failed wait is checked once more. After a successful one the condition may no longer hold,
  // which is why callers that take something look for it again under the lock.
  return held || condition();
}

// A close also ends the wait, and then the result is false, so a refused connection does not cost
// the whole timeout.
bool ScriptedPhone::waitUntilReady(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  waitUntil(
      lock, [&] { return ready_ || closed_; }, timeout);
  return ready_;
}

bool ScriptedPhone::isReady() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

bool ScriptedPhone::isClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool ScriptedPhone::waitUntilClosed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return waitUntil(
      lock, [&] { return closed_; }, timeout);
}

std::optional<NetworkError> ScriptedPhone::lastError() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::optional<Sha256Digest> ScriptedPhone::serverFingerprint() const {
  std::lock_guard lock(mutex_);
  return serverFingerprint_;
}

// Both ends of a TLS session export the same bytes for the same label and context, so the phone
// computes the code the computer can compute without its ever being sent. The bytes belong to this
// session: a new connection gives another code. Returns nothing before the handshake is done or
// after a close.
std::optional<std::string> ScriptedPhone::pairingCode() const {
  if (!connection_ || !isReady()) return std::nullopt;
  auto secret = connection_->exportKeyingMaterial(KelmoraTLS::pairingCodeExporterLabel,
                                                  bytesOf(KelmoraTLS::pairingCodeExporterContext),
                                                  KelmoraTLS::exporterByteCount);
  if (!secret) return std::nullopt;
  return KelmoraTLS::sasDigits(*secret);
}

// Marks the phone closed itself instead of waiting for the cancelled state to be reported, so
// `isClosed` is true on return and waiters wake. A close asked for here records no error.
void ScriptedPhone::close() {
  if (connection_) connection_->cancel();
  markClosed(std::nullopt);
}

std::optional<std::string> ScriptedPhone::pairingToken() const {
  std::lock_guard lock(mutex_);
  return token_;
}

// Adds the bytes to `queuedBytes_` now and returns the completion that takes them off again. It
// has to run before the send: a completion that came first would subtract from an unsigned count
// that does not yet include them. The completion ignores its error, because the bytes have left
// the queue either way.
std::function<void(std::optional<NetworkError>)> ScriptedPhone::queued(std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    queuedBytes_ += size;
  }
  return [weak = weak_from_this(), size](std::optional<NetworkError>) {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
      self->queuedBytes_ -= size;
      self->changed_.notify_all();
    }
  };
}

// True means the bytes were handed to the connection, not that the computer received them. The
// size is read before the move, which leaves the vector without its content.
bool ScriptedPhone::sendRaw(std::vector<std::uint8_t> bytes) {
  if (!connection_) return false;
  auto completion = queued(bytes.size());
  connection_->send(std::move(bytes), std::move(completion));
  return true;
}

// Sends without copying: the bytes must stay unchanged until the connection lets go of `owner`,
// which keeps them alive meanwhile.
bool ScriptedPhone::sendBorrowed(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner) {
  if (!connection_) return false;
  connection_->send(bytes, std::move(owner), queued(bytes.size()));
  return true;
}

bool ScriptedPhone::sendFrame(MessageType type, std::span<const std::uint8_t> payload) {
  auto frame = FrameCodec::encode(type, payload);
  if (!frame) return false;
  return sendRaw(std::move(*frame));
}

template <class T>
bool ScriptedPhone::sendRecord(MessageType type, const T& record) {
  auto frame = FrameCodec::encodeJSON(type, record);
  if (!frame) return false;
  return sendRaw(std::move(*frame));
}

// Asking for the token when none is stored sends the same hello as asking for none.
bool ScriptedPhone::sendHello(bool withToken) {
  return sendRecord(MessageType::hello, HelloPayload::makeLocal(options_.deviceName, options_.deviceID,
                                                                withToken ? pairingToken() : std::nullopt));
}

bool ScriptedPhone::sendPairRequest(std::string pin) {
  return sendRecord(MessageType::pairRequest,
                    PairRequestPayload{std::move(pin), options_.deviceID, options_.deviceName});
}

bool ScriptedPhone::sendUnpair() {
  return sendRecord(MessageType::unpair, UnpairPayload{options_.deviceID});
}

bool ScriptedPhone::sendPing() {
  return sendFrame(MessageType::ping, {});
}

// Each call makes a new asset ID, so keep the header if the same asset is to be sent again.
// `byteCount` is taken as given and not compared later with what is sent, so a test can announce a
// size that differs from the content.
MediaHeaderPayload ScriptedPhone::makeHeader(std::string filename, MediaKind kind,
                                             std::uint64_t byteCount) const {
  MediaHeaderPayload header;
  header.assetID = UUID::random().string();
  header.filename = std::move(filename);
  header.kind = kind;
  header.createdAt = Date::now().wholeSeconds();
  header.byteCount = byteCount;
  return header;
}

bool ScriptedPhone::sendMediaHeader(const MediaHeaderPayload& header) {
  return sendRecord(MessageType::mediaHeader, header);
}

bool ScriptedPhone::sendMediaChunk(std::span<const std::uint8_t> bytes) {
  return sendFrame(MessageType::mediaChunk, bytes);
}

bool ScriptedPhone::sendMediaComplete() {
  return sendFrame(MessageType::mediaComplete, {});
}

// Header, chunks, completion, in that order. When a chunk cannot be sent the completion is left
// out, so a cut-off transfer is never announced as complete. It does not wait for the computer's
// answer; `waitForTransferAnswer` does.
bool ScriptedPhone::sendFile(const MediaHeaderPayload& header, std::span<const std::uint8_t> bytes,
                             const std::shared_ptr<const void>& owner) {
  if (!sendMediaHeader(header)) return false;
  return sendChunks(MessageType::mediaChunk, bytes, owner) && sendMediaComplete();
}

// Cuts the content into frames and holds back while too much is queued. With a chunk size of 1000,
// 2500 bytes go as 1000, 1000 and 500. Empty content sends no chunk and still succeeds. False may
// come after some chunks have already gone out.
bool ScriptedPhone::sendChunks(MessageType chunkType, std::span<const std::uint8_t> bytes,
                               const std::shared_ptr<const void>& owner) {
  // A chunk size of 0 would never advance the offset, so it is raised to 1.
  const std::size_t chunk = std::max<std::size_t>(1, options_.chunkSize);
  for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
    {
      std::unique_lock lock(mutex_);
      // A closed connection drops its sends, so waiting for them would only end at the timeout.
      auto roomOrClosed = [&] { return queuedBytes_ <= options_.maxQueuedBytes || closed_; };
      // The limit is checked before a chunk is added, so the queue can pass it by about one frame;
      // in return a chunk larger than the limit still goes out once there is room. A close also
      // satisfies the condition, hence the second test of `closed_`.
      if (!waitUntil(lock, roomOrClosed, options_.sendTimeout) || closed_) return false;
    }
    if (!sendChunkFrame(chunkType, bytes.subspan(offset, std::min(chunk, bytes.size() - offset)), owner))
      return false;
  }
  return true;
}

// Sends one frame by one of two routes. With an owner and more than one record's worth of payload,
// only the start is copied and the rest is lent to the connection. Otherwise the whole frame is
// copied, which is needed without an owner because nothing would then keep the bytes alive after
// the caller returns.
bool ScriptedPhone::sendChunkFrame(MessageType type, std::span<const std::uint8_t> payload,
                                   const std::shared_ptr<const void>& owner) {
  if (!connection_) return false;
  if (owner && payload.size() > tlsRecordBytes - FrameCodec::headerSize) {
    // The header and the chunk's first bytes fill one TLS record, and the rest goes from where it lies.
    // OpenSSL cuts every write into records of this size from its start, so the records on the wire
    // are those of the whole frame written at once.
    const auto header = FrameCodec::encodeHeader(rawValue(type), payload.size());
    if (!header) return false;
    const std::size_t lead = tlsRecordBytes - FrameCodec::headerSize;
    std::vector<std::uint8_t> head;
    head.reserve(tlsRecordBytes);
    head.insert(head.end(), header->begin(), header->end());
    head.insert(head.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(lead));
    // These two sends make up one frame, and its header already announces the full payload size,
    // so nothing else may be sent between them: the computer would read it as chunk content. For a
    // payload of 20000 bytes the first send is 16384 bytes, header included, and the second is the
    // remaining 3616 plus the header's size.
    return sendRaw(std::move(head)) && sendBorrowed(payload.subspan(lead), owner);
  }
  // Built in the memory of frames already sent, as a phone app keeps its chunk buffers: a fresh megabyte
  // per chunk would make this end fault in new pages that a real sender never pays for.
  auto frame = FrameCodec::encodeFrame(connection_->sendBuffer(FrameCodec::headerSize + payload.size()),
                                       rawValue(type), payload);
  return frame && sendRaw(std::move(*frame));
}

bool ScriptedPhone::sendFile(std::string filename, MediaKind kind, std::span<const std::uint8_t> bytes,
                             const std::shared_ptr<const void>& owner) {
  return sendFile(makeHeader(std::move(filename), kind, bytes.size()), bytes, owner);
}

// Reads the whole file into memory, and only its last path component is sent as the name. A file
// that cannot be opened gives false with nothing sent.
bool ScriptedPhone::sendFile(const std::filesystem::path& path, MediaKind kind) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  return sendFile(path.filename().string(), kind, bytes);
}

// Sends the photo and then the video as two complete transfers with separate asset IDs, joined
// only by the shared pair ID. That ID is returned once both are queued, so each transfer's answer
// is still to be waited for.
std::optional<std::string> ScriptedPhone::sendLivePhotoPair(std::string photoName,
                                                            std::span<const std::uint8_t> photo,
                                                            std::string videoName,
                                                            std::span<const std::uint8_t> video,
                                                            std::optional<std::string> pairID) {
  const std::string pair = pairID.value_or(UUID::random().string());
  auto photoHeader = makeHeader(std::move(photoName), MediaKind::livePhoto, photo.size());
  photoHeader.livePhotoPairID = pair;
  auto videoHeader = makeHeader(std::move(videoName), MediaKind::livePhoto, video.size());
  videoHeader.livePhotoPairID = pair;
  if (!sendFile(photoHeader, photo) || !sendFile(videoHeader, video)) return std::nullopt;
  return pair;
}

bool ScriptedPhone::startSession(const ShootingSessionWire& session) {
  return sendRecord(MessageType::shootingSessionStart, session);
}

bool ScriptedPhone::endSession(const ShootingSessionWire& session) {
  return sendRecord(MessageType::shootingSessionEnd, session);
}

bool ScriptedPhone::requestSessionSync(const ShootingSessionSyncRequestPayload& request) {
  return sendRecord(MessageType::shootingSessionSyncRequest, request);
}

bool ScriptedPhone::sendCameraRollExclusion(const ShootingCameraRollExclusion& exclusion) {
  return sendRecord(MessageType::shootingCameraRollExclusion, exclusion);
}

// ---- live shooting

bool ScriptedPhone::sendJoin(const LiveShootingJoinPayload& join) {
  return sendRecord(MessageType::joinLiveShootingSession, join);
}

bool ScriptedPhone::joinShooting(const UUID& sessionID) {
  return sendJoin({sessionID, options_.deviceID, options_.personID, options_.deviceName});
}

bool ScriptedPhone::requestActiveGroup(const UUID& sessionID, std::optional<UUID> groupID) {
  return sendRecord(MessageType::requestLiveShootingActiveGroup,
                    LiveShootingActiveGroupRequestPayload{sessionID, groupID});
}

bool ScriptedPhone::requestCreateGroup(const UUID& sessionID, std::string name) {
  return sendRecord(MessageType::requestLiveShootingCreateGroup,
                    LiveShootingCreateGroupRequestPayload{sessionID, std::move(name)});
}

// The revision and the assignments go out as given, without a check against the catalog held in
// `live_`, so a test can also send an outdated revision.
bool ScriptedPhone::requestActiveAttributes(const UUID& sessionID, std::int64_t catalogRevision,
                                            LiveShootingAssignmentMap assignments) {
  return sendRecord(
      MessageType::requestLiveShootingActiveAttributes,
      LiveShootingActiveAttributesRequestPayload{sessionID, catalogRevision, std::move(assignments)});
}

// The phone picks the value's ID, so the caller can look for it in a later catalog without waiting
// for a reply that names it. A returned ID says that the request was queued, not that the value
// was accepted.
std::optional<UUID> ScriptedPhone::requestAddAttributeValue(const UUID& sessionID, const UUID& attributeID,
                                                            std::string displayName,
                                                            std::optional<UUID> clientValueID) {
  const UUID valueID = clientValueID.value_or(UUID::random());
  if (!sendRecord(MessageType::requestLiveShootingAddAttributeValue,
                  LiveShootingAddAttributeValueRequestPayload{sessionID, attributeID, std::move(displayName),
                                                              valueID})) {
    return std::nullopt;
  }
  return valueID;
}

// Without a `sourceIdentity` each call makes up a new one, so two headers meant to describe the
// same source photo need the same identity passed in. The capture is applied before `make`, which
// therefore gets the complete fields.
LiveShootingPhotoHeaderPayload ScriptedPhone::makeLiveHeader(const UUID& sessionID, std::string filename,
                                                             std::uint64_t byteCount,
                                                             std::optional<std::string> sourceIdentity,
                                                             const CaptureSnapshot& capture,
                                                             std::optional<PhotoCropGeometry> crop) const {
  LiveShootingPhotoHeaderPayload fields;
  fields.sessionID = sessionID;
  fields.filename = std::move(filename);
  fields.byteCount = byteCount;
  fields.createdAt = Date::now().wholeSeconds();
  fields.sourceDeviceID = options_.deviceID;
  fields.sourcePersonID = options_.personID;
  fields.sourceIdentity = sourceIdentity.value_or(UUID::random().string());
  fields.mediaType = ShootingMediaType::photo;
  fields.captureCrop = std::move(crop);
  applyCapture(fields, capture);
  return LiveShootingPhotoHeaderPayload::make(std::move(fields));
}

// Group and attributes are locked independently, and the header's fields for a part that the
// capture does not lock keep their earlier values.
void ScriptedPhone::applyCapture(LiveShootingPhotoHeaderPayload& header, const CaptureSnapshot& capture) {
  if (capture.locksGroup) {
    header.locksGroupAssignment = true;
    header.requestedGroupID = capture.groupID;
  }
  if (capture.attributes) {
    header.locksAttributeAssignment = true;
    header.photoAttributeAssignments = capture.attributes;
    header.attributeCatalogRevision = capture.catalogRevision;
  }
}

// Copies the group and attributes in force at this moment, so a later push does not change a photo
// already captured. The group is locked whenever a group record is held for the session, whatever
// ID that record carries; without a record it stays unlocked.
ScriptedPhone::CaptureSnapshot ScriptedPhone::captureSnapshot(const UUID& sessionID) const {
  std::lock_guard lock(mutex_);
  CaptureSnapshot capture;
  if (auto it = live_.activeGroups.find(sessionID); it != live_.activeGroups.end()) {
    capture.locksGroup = true;
    capture.groupID = it->second.activeGroupID;
  }
  if (auto it = live_.activeAttributes.find(sessionID); it != live_.activeAttributes.end()) {
    capture.attributes = it->second.assignments;
    capture.catalogRevision = it->second.catalogRevision;
  }
  return capture;
}

bool ScriptedPhone::sendLivePhotoHeader(const LiveShootingPhotoHeaderPayload& header) {
  return sendRecord(MessageType::liveShootingPhotoHeader, header);
}

bool ScriptedPhone::sendLivePhotoChunk(std::span<const std::uint8_t> bytes) {
  return sendFrame(MessageType::liveShootingPhotoChunk, bytes);
}

bool ScriptedPhone::sendLivePhotoComplete() {
  return sendFrame(MessageType::liveShootingPhotoComplete, {});
}

bool ScriptedPhone::sendLivePhoto(const LiveShootingPhotoHeaderPayload& header,
                                  std::span<const std::uint8_t> bytes) {
  return sendLivePhotoHeader(header) && sendChunks(MessageType::liveShootingPhotoChunk, bytes) &&
         sendLivePhotoComplete();
}

// Sends a live photo as two resources that name each other: a still IMG_1.HEIC with the video
// IMG_1.MOV gives a first header paired with IMG_1.MOV and a second paired with IMG_1.HEIC. The
// video is not sent if the still fails.
bool ScriptedPhone::sendLivePhotoPair(LiveShootingPhotoHeaderPayload still,
                                      std::span<const std::uint8_t> stillBytes, std::string videoName,
                                      std::span<const std::uint8_t> videoBytes,
                                      std::optional<double> durationSeconds) {
  still.byteCount = stillBytes.size();
  still.mediaType = ShootingMediaType::livePhoto;
  still.resourceRole = ShootingResourceRole::primary;
  still.resourceCount = 2;
  still.pairedOriginalFilename = videoName;
  still.durationSeconds = std::nullopt;
  // Copied after the shared fields are set, so both headers carry the same session, source
  // identity and capture assignment. Only what differs for the video is changed below, including
  // the duration, which the still leaves empty.
  auto video = still;
  video.filename = std::move(videoName);
  video.byteCount = videoBytes.size();
  video.resourceRole = ShootingResourceRole::pairedVideo;
  video.pairedOriginalFilename = still.filename;
  video.durationSeconds = durationSeconds;
  return sendLivePhoto(still, stillBytes) && sendLivePhoto(video, videoBytes);
}

std::optional<LiveShootingPhotoResultPayload> ScriptedPhone::waitForPhotoResult(
    std::chrono::milliseconds timeout) {
  return waitForRecord<LiveShootingPhotoResultPayload>(MessageType::liveShootingPhotoResult, timeout);
}

std::optional<LiveShootingPhotoResultPayload> ScriptedPhone::commitLivePhoto(
    const LiveShootingPhotoHeaderPayload& header, std::span<const std::uint8_t> bytes,
    std::chrono::milliseconds timeout) {
  if (!sendLivePhoto(header, bytes)) return std::nullopt;
  return waitForPhotoResult(timeout);
}

// Succeeds only when the computer lists this device as connected. If two lists had come before the
// request, the third or a later one counts, and one that does not name the device yet keeps the
// wait going. Returns nothing on a failed send, a timeout or a close without such a list.
std::optional<LiveShootingParticipantStatePayload> ScriptedPhone::join(const UUID& sessionID,
                                                                       std::chrono::milliseconds timeout) {
  // Read before the request goes out; read afterwards, it could already include the answer, which
  // would then be passed over.
  std::size_t listsBefore = 0;
  {
    std::lock_guard lock(mutex_);
    if (auto it = live_.participantUpdates.find(sessionID); it != live_.participantUpdates.end()) {
      listsBefore = it->second;
    }
  }
  if (!joinShooting(sessionID)) return std::nullopt;
  // Only a list sent after the join counts: one pushed earlier may name this device from a past visit.
  const std::string self(trimmed(options_.deviceID));
  std::optional<LiveShootingParticipantStatePayload> list;
  waitForLiveState(
      [&](const LiveState& state) {
        auto count = state.participantUpdates.find(sessionID);
        if (count == state.participantUpdates.end() || count->second <= listsBefore) return false;
        // `at` cannot fail here: the update count and the list are stored together under the lock,
        // so a count above zero means there is a list.
        const auto& all = state.participants.at(sessionID).participants;
        if (std::none_of(all.begin(), all.end(), [&](const auto& p) {
              return trimmed(p.deviceID) == self &&
                     p.connectionState == LiveShootingConnectionState::connected;
            })) {
          return false;
        }
        list = state.participants.at(sessionID);
        return true;
      },
      timeout);
  return list;
}

// Expects `mutex_` to be held. Decodes a push and feeds it to two views: `live_`, which tests read
// directly, and the mirror, which applies its own rules. Returns whether the payload was decoded,
// not whether it was adopted: a push turned down as outdated still counts in `pushes`.
bool ScriptedPhone::applyLivePushLocked(MessageType type, std::span<const std::uint8_t> payload) {
  bool decoded = false;
  switch (type) {
    case MessageType::liveShootingSessionState:
      if (auto state = decodeLinkPayload<LiveShootingSessionStatePayload>(payload)) {
        // An announcement is kept apart, so it does not appear in `shootings` as a session's
        // state.
        if (state->isAnnouncement()) {
          live_.announcement = *state;
        } else {
          live_.shootings.insert_or_assign(state->sessionID, *state);
        }
        mirror_->apply(*state);
        decoded = true;
      }
      break;
    case MessageType::liveShootingParticipantState:
      if (auto state = decodeLinkPayload<LiveShootingParticipantStatePayload>(payload)) {
        live_.participants.insert_or_assign(state->sessionID, *state);
        // Counted even when the list is the same as the last one, so that `join` can tell a new
        // push from an old one.
        ++live_.participantUpdates[state->sessionID];
        mirror_->apply(*state, trimmed(options_.deviceID));
        decoded = true;
      }
      break;
    case MessageType::liveShootingActiveGroup:
      if (auto group = decodeLinkPayload<LiveShootingActiveGroupPayload>(payload)) {
        std::optional<LiveShootingMirroredGroup> current;
        if (auto it = live_.activeGroups.find(group->sessionID); it != live_.activeGroups.end()) {
          current = it->second;
        }
        // The group held so far goes in with the new generation, and `live_` changes only if the
        // update is accepted. The mirror gets the push in either case.
        auto update = LiveShootingProtocol::applyActiveGroup(group->sessionID, group->activeGroupID,
                                                             group->activeGroupName,
                                                             group->activeGroupGeneration, current);
        if (update.accepted) live_.activeGroups.insert_or_assign(group->sessionID, update.group);
        mirror_->apply(*group);
        decoded = true;
      }
      break;
    case MessageType::liveShootingGroupCatalog:
      if (auto catalog = decodeLinkPayload<LiveShootingGroupCatalogPayload>(payload)) {
        live_.groupCatalogs.insert_or_assign(catalog->sessionID, *catalog);
        mirror_->apply(*catalog);
        decoded = true;
      }
      break;
    case MessageType::liveShootingAttributeCatalog:
      if (auto catalog = decodeLinkPayload<LiveShootingAttributeCatalogPayload>(payload)) {
        std::optional<std::int64_t> held;
        if (auto it = live_.attributeCatalogs.find(catalog->sessionID); it != live_.attributeCatalogs.end()) {
          held = it->second.revision;
        }
        // `held` is empty for a session's first catalog; after that the new revision is judged
        // against the stored one. A refused catalog leaves `live_` as it was but still goes to the
        // mirror.
        if (LiveShootingProtocol::shouldAcceptAttributeCatalog(catalog->revision, held)) {
          live_.attributeCatalogs.insert_or_assign(catalog->sessionID, *catalog);
        }
        mirror_->apply(*catalog);
        decoded = true;
      }
      break;
    case MessageType::liveShootingActiveAttributes:
      if (auto record = decodeLinkPayload<LiveShootingActiveAttributesPayload>(payload)) {
        // The computer broadcasts every phone's capture values; a phone keeps only its own.
        if (trimmed(record->sourceDeviceID) == trimmed(options_.deviceID)) {
          live_.activeAttributes.insert_or_assign(record->sessionID, *record);
        }
        decoded = true;
      }
      break;
    default:
      break;
  }
  if (decoded) {
    ++live_.pushes;
  } else {
    ++live_.undecodedPushes;
  }
  return decoded;
}

ScriptedPhone::LiveState ScriptedPhone::liveState() const {
  std::lock_guard lock(mutex_);
  return live_;
}

// Unlike `waitForLiveState`, a close does not end this wait by itself. It does tell the mirror
// that the link is gone, so a condition can wait for exactly that.
bool ScriptedPhone::waitForMirror(const std::function<bool(const LiveShootingMirror&)>& condition,
                                  std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return waitUntil(
      lock, [&] { return condition(*mirror_); }, timeout);
}

LiveShootingLinkCapability ScriptedPhone::capability() const {
  std::lock_guard lock(mutex_);
  return mirror_->capability();
}

// The control decides from the capability and the link whether there is a request to send, and the
// returned action tells the test what it decided. An empty action comes back when a request was
// due but could not be sent. `capability` and `isReady` each lock for themselves, so no lock may
// be held here.
LiveShootingCameraGroupAction ScriptedPhone::requestActivation(std::optional<UUID> groupID) {
  const auto action = LiveShootingCameraGroupControl::requestActivation(capability(), isReady(), groupID);
  if (action.activateRequest &&
      !sendRecord(MessageType::requestLiveShootingActiveGroup, *action.activateRequest)) {
    return {};
  }
  return action;
}

LiveShootingCameraGroupAction ScriptedPhone::requestCreation(std::string_view name) {
  const auto action = LiveShootingCameraGroupControl::requestCreation(capability(), isReady(), name);
  if (action.createRequest &&
      !sendRecord(MessageType::requestLiveShootingCreateGroup, *action.createRequest)) {
    return {};
  }
  return action;
}

// Adds the value to the phone's mirror first and then tells the computer. The result describes the
// local addition only: a failed send does not change it. An addition the mirror refuses is
// returned as its error, with nothing sent.
std::expected<LiveShootingAttributeValue, LiveShootingAttributeError> ScriptedPhone::addAttributeValueOnPhone(
    const UUID& attributeID, std::string_view displayName, std::optional<UUID> sessionID) {
  std::vector<LiveShootingPendingAttributeValue> pending;
  std::expected<LiveShootingAttributeValue, LiveShootingAttributeError> added;
  std::optional<std::pair<std::int64_t, LiveShootingAssignmentMap>> assignments;
  std::optional<UUID> shooting;
  {
    // All that the messages need is copied out in this block, because the sends below lock
    // `mutex_` again through `queued` and would deadlock inside it.
    std::lock_guard lock(mutex_);
    added = mirror_->addLocalAttributeValue(attributeID, displayName, UUID::random(), sessionID);
    if (!added) return added;
    pending = mirror_->pendingAttributeValueAdds(sessionID);
    assignments = mirror_->activeAssignmentsWire(sessionID);
    // The selection goes to the session asked for, else the joined one, else the one the mirror
    // shows as available. With none of them no selection is sent.
    shooting = sessionID ? sessionID : mirror_->joinedSessionID();
    if (!shooting && mirror_->available()) shooting = mirror_->available()->sessionID;
  }
  // What a companion sends after creating a value: the pending add under the phone's own ID, then the
  // selection that now names it.
  for (const auto& value : pending) {
    // Other values still pending in the mirror are skipped, so this call sends an add request only
    // for the value just made.
    if (value.valueID != added->valueID) continue;
    sendRecord(MessageType::requestLiveShootingAddAttributeValue,
               LiveShootingAddAttributeValueRequestPayload{value.sessionID, value.attributeID,
                                                           value.displayName, value.valueID});
  }
  if (assignments && shooting) requestActiveAttributes(*shooting, assignments->first, assignments->second);
  return added;
}

// The selection is stored in the mirror before anything is sent and stays there when this returns
// false, which can mean no assignments, no session or a failed send. Unlike adding a value, it
// does not fall back to a session that is only available.
bool ScriptedPhone::selectAttributeValueOnPhone(const UUID& attributeID, std::optional<UUID> valueID,
                                                std::optional<UUID> sessionID) {
  std::optional<std::pair<std::int64_t, LiveShootingAssignmentMap>> assignments;
  std::optional<UUID> shooting;
  {
    std::lock_guard lock(mutex_);
    mirror_->setAttributeSelection(attributeID, valueID, sessionID);
    assignments = mirror_->activeAssignmentsWire(sessionID);
    shooting = sessionID ? sessionID : mirror_->joinedSessionID();
  }
  if (!assignments || !shooting) return false;
  return requestActiveAttributes(*shooting, assignments->first, assignments->second);
}

bool ScriptedPhone::waitForLiveState(const std::function<bool(const LiveState&)>& condition,
                                     std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A closed connection brings no further pushes, so the wait ends there.
  waitUntil(
      lock, [&] { return closed_ || condition(live_); }, timeout);
  // Checked again because the wait may have ended with a close: state that arrived before it can
  // still meet the condition.
  return condition(live_);
}

std::vector<ScriptedPhone::Frame> ScriptedPhone::pending() const {
  std::lock_guard lock(mutex_);
  return {pending_.begin(), pending_.end()};
}

bool ScriptedPhone::has(MessageType type) const {
  std::lock_guard lock(mutex_);
  return std::any_of(pending_.begin(), pending_.end(), [&](const Frame& f) { return f.type == type; });
}

// Expects `mutex_` to be held. Removes the oldest frame of the type and keeps the order of the
// rest: taking an ack from ack, nack, ack leaves nack, ack.
std::optional<ScriptedPhone::Frame> ScriptedPhone::takeLocked(MessageType type) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Frame& f) { return f.type == type; });
  if (it == pending_.end()) return std::nullopt;
  Frame frame = std::move(*it);
  pending_.erase(it);
  return frame;
}

std::optional<ScriptedPhone::Frame> ScriptedPhone::take(MessageType type) {
  std::lock_guard lock(mutex_);
  return takeLocked(type);
}

// A matching frame that is already queued is returned at once, so the answer to an earlier request
// has to be taken before the next one is waited for. After a close, frames received earlier can
// still be taken; without one the result is empty.
std::optional<ScriptedPhone::Frame> ScriptedPhone::waitFor(MessageType type,
                                                           std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto present = [&] {
    return closed_ ||
           std::any_of(pending_.begin(), pending_.end(), [&](const Frame& f) { return f.type == type; });
  };
  waitUntil(lock, present, timeout);
  return takeLocked(type);
}

// Takes whichever answer came first, which two separate waits could not do without knowing the
// outcome. One of `ack` and `nack` is set in a returned answer. An answer that cannot be decoded
// is still removed from `pending_` and gives nothing.
std::optional<ScriptedPhone::TransferAnswer> ScriptedPhone::waitForTransferAnswer(
    std::chrono::milliseconds timeout) {
  auto isAnswer = [](const Frame& f) {
    return f.type == MessageType::transferAck || f.type == MessageType::transferNack;
  };
  std::unique_lock lock(mutex_);
  waitUntil(
      lock, [&] { return closed_ || std::any_of(pending_.begin(), pending_.end(), isAnswer); }, timeout);
  auto it = std::find_if(pending_.begin(), pending_.end(), isAnswer);
  if (it == pending_.end()) return std::nullopt;
  Frame frame = std::move(*it);
  pending_.erase(it);
  // The frame now belongs to this call, so decoding needs no lock and does not hold up incoming
  // bytes.
  lock.unlock();
  TransferAnswer answer;
  if (frame.type == MessageType::transferAck) {
    answer.ack = decode<TransferAckPayload>(frame);
    if (!answer.ack) return std::nullopt;
  } else {
    answer.nack = decode<TransferNackPayload>(frame);
    if (!answer.nack) return std::nullopt;
  }
  return answer;
}

std::optional<HelloAckPayload> ScriptedPhone::hello(bool withToken, std::chrono::milliseconds timeout) {
  if (!sendHello(withToken)) return std::nullopt;
  return waitForRecord<HelloAckPayload>(MessageType::helloAck, timeout);
}

// Sends a hello without a token, waits for its ack, then sends the code and waits for the result.
// A given `pin` goes out as it is, so a test can try a wrong one; otherwise the session's own code
// is used. Each of the two waits gets the full timeout. A refusal comes back as a record, so check
// its `success`.
std::optional<PairResultPayload> ScriptedPhone::pair(std::optional<std::string> pin,
                                                     std::chrono::milliseconds timeout) {
  if (!hello(false, timeout)) return std::nullopt;
  auto code = pin ? pin : pairingCode();
  if (!code || !sendPairRequest(*code)) return std::nullopt;
  return waitForRecord<PairResultPayload>(MessageType::pairResult, timeout);
}

std::optional<FolderListResponsePayload> ScriptedPhone::listFolders(std::optional<std::string> parentBrowseID,
                                                                    std::chrono::milliseconds timeout) {
  if (!sendRecord(MessageType::folderListRequest, FolderListRequestPayload{std::move(parentBrowseID)})) {
    return std::nullopt;
  }
  return waitForRecord<FolderListResponsePayload>(MessageType::folderListResponse, timeout);
}

// Sets only the browse ID, while `resolveDestination` sets only the destination ID. Both requests
// are answered by the same message type, so finish one before starting the other.
std::optional<FolderResolveResponsePayload> ScriptedPhone::resolveFolder(std::string browseID,
                                                                         std::chrono::milliseconds timeout) {
  FolderResolveRequestPayload request;
  request.browseID = std::move(browseID);
  if (!sendRecord(MessageType::folderResolveRequest, request)) return std::nullopt;
  return waitForRecord<FolderResolveResponsePayload>(MessageType::folderResolveResponse, timeout);
}

std::optional<FolderResolveResponsePayload> ScriptedPhone::resolveDestination(
    std::string destinationID, std::chrono::milliseconds timeout) {
  FolderResolveRequestPayload request;
  request.destinationID = std::move(destinationID);
  if (!sendRecord(MessageType::folderResolveRequest, request)) return std::nullopt;
  return waitForRecord<FolderResolveResponsePayload>(MessageType::folderResolveResponse, timeout);
}

// The total since the phone was made, including frames already taken, so it does not go down when
// `take` empties `pending_`.
std::size_t ScriptedPhone::receivedCount(MessageType type) const {
  std::lock_guard lock(mutex_);
  return receivedCounts_[rawValue(type)];
}

// Defined here rather than in the header, so other source files can use it only for the types
// instantiated below. To decode another payload type in a test, add its line there; otherwise the
// test does not link.
template <class T>
std::optional<T> ScriptedPhone::decode(const Frame& frame) {
  auto record = decodeLinkPayload<T>(frame.payload);
  if (!record) return std::nullopt;
  return std::move(*record);
}

template std::optional<HelloAckPayload> ScriptedPhone::decode<HelloAckPayload>(const Frame&);
template std::optional<PairResultPayload> ScriptedPhone::decode<PairResultPayload>(const Frame&);
template std::optional<TransferAckPayload> ScriptedPhone::decode<TransferAckPayload>(const Frame&);
template std::optional<TransferNackPayload> ScriptedPhone::decode<TransferNackPayload>(const Frame&);
template std::optional<SaveDirectoryInfoPayload> ScriptedPhone::decode<SaveDirectoryInfoPayload>(
    const Frame&);
template std::optional<SpeedProbeAckPayload> ScriptedPhone::decode<SpeedProbeAckPayload>(const Frame&);
template std::optional<DeviceDisplayNameUpdateAckPayload>
ScriptedPhone::decode<DeviceDisplayNameUpdateAckPayload>(const Frame&);
template std::optional<ShootingSessionSyncPayload> ScriptedPhone::decode<ShootingSessionSyncPayload>(
    const Frame&);
template std::optional<ShootingPhotoReceivedPayload> ScriptedPhone::decode<ShootingPhotoReceivedPayload>(
    const Frame&);
template std::optional<ShootingCapabilityPayload> ScriptedPhone::decode<ShootingCapabilityPayload>(
    const Frame&);
template std::optional<ShootingTransportLease> ScriptedPhone::decode<ShootingTransportLease>(const Frame&);
template std::optional<LiveShootingSessionStatePayload>
ScriptedPhone::decode<LiveShootingSessionStatePayload>(const Frame&);
template std::optional<LiveShootingParticipantStatePayload>
ScriptedPhone::decode<LiveShootingParticipantStatePayload>(const Frame&);
template std::optional<LiveShootingActiveGroupPayload> ScriptedPhone::decode<LiveShootingActiveGroupPayload>(
    const Frame&);
template std::optional<LiveShootingPhotoResultPayload> ScriptedPhone::decode<LiveShootingPhotoResultPayload>(
    const Frame&);
template std::optional<LiveShootingGroupCatalogPayload>
ScriptedPhone::decode<LiveShootingGroupCatalogPayload>(const Frame&);
template std::optional<LiveShootingAttributeCatalogPayload>
ScriptedPhone::decode<LiveShootingAttributeCatalogPayload>(const Frame&);
template std::optional<LiveShootingActiveAttributesPayload>
ScriptedPhone::decode<LiveShootingActiveAttributesPayload>(const Frame&);
// The phone's own messages, for a test server that reads them.
template std::optional<FolderListResponsePayload> ScriptedPhone::decode<FolderListResponsePayload>(
    const Frame&);
template std::optional<FolderResolveResponsePayload> ScriptedPhone::decode<FolderResolveResponsePayload>(
    const Frame&);
template std::optional<FolderListRequestPayload> ScriptedPhone::decode<FolderListRequestPayload>(
    const Frame&);
template std::optional<FolderResolveRequestPayload> ScriptedPhone::decode<FolderResolveRequestPayload>(
    const Frame&);
template std::optional<HelloPayload> ScriptedPhone::decode<HelloPayload>(const Frame&);
template std::optional<PairRequestPayload> ScriptedPhone::decode<PairRequestPayload>(const Frame&);
template std::optional<MediaHeaderPayload> ScriptedPhone::decode<MediaHeaderPayload>(const Frame&);
template std::optional<ShootingSessionWire> ScriptedPhone::decode<ShootingSessionWire>(const Frame&);
template std::optional<LiveShootingJoinPayload> ScriptedPhone::decode<LiveShootingJoinPayload>(const Frame&);
template std::optional<LiveShootingPhotoHeaderPayload> ScriptedPhone::decode<LiveShootingPhotoHeaderPayload>(
    const Frame&);
template std::optional<LiveShootingActiveGroupRequestPayload>
ScriptedPhone::decode<LiveShootingActiveGroupRequestPayload>(const Frame&);
template std::optional<LiveShootingCreateGroupRequestPayload>
ScriptedPhone::decode<LiveShootingCreateGroupRequestPayload>(const Frame&);
template std::optional<LiveShootingActiveAttributesRequestPayload>
ScriptedPhone::decode<LiveShootingActiveAttributesRequestPayload>(const Frame&);
template std::optional<LiveShootingAddAttributeValueRequestPayload>
ScriptedPhone::decode<LiveShootingAddAttributeValueRequestPayload>(const Frame&);

}  // namespace kelmora
