/*
 * Plays the receiving end of a transfer over TLS, answering each frame as a script says and noting
 * what arrived for a test to read. The listener hands a connection to accept, which starts a chain
 * of reads; each read goes through the frame parser to handle, which may answer or close. This
 * runs on one serial queue, while tests call in from their own threads, so script, observations
 * and connection are used under one mutex. Waiting tests are woken after a connection is accepted
 * and after each read.
 */
#include "tools/phone/ReceivingPhone.hpp"

#include "Platform/ServiceDiscovery/ServiceAdvertiser.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/SendWire/IPhonePeerHandshakeJson.hpp"
#include "Shared/SendWire/IPhonePeerHelloPayload.hpp"
#include "Shared/SendWire/IPhonePeerMediaManifest.hpp"
#include "Shared/SendWire/IPhonePeerTransferDecision.hpp"
#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

// Held by shared_ptr so that handlers can keep weak references: the state owns the listener and
// the connection, and strong references back from their handlers would form a cycle. The helpers
// from send to closeConnection, and those that parse and answer, take no lock themselves and
// expect the caller to hold it.
struct ReceivingPhone::State : std::enable_shared_from_this<ReceivingPhone::State> {
  DispatchQueue queue = DispatchQueue::serial("app.kelmora.tools.receiving-phone");
  std::shared_ptr<TlsListener> listener;
  std::unique_ptr<ServiceAdvertiser> advertiser;
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  Script script;
  Observed observed;
  std::shared_ptr<TlsConnection> connection;
  IPhonePeerFrameParser parser;
  std::optional<IPhonePeerTransferOffer> offer;
  std::optional<IPhonePeerMediaManifest> manifest;
  std::size_t fileIndex = 0;

  void send(std::vector<std::uint8_t> bytes) {
    if (connection) connection->send(std::move(bytes), [](std::optional<NetworkError>) {});
  }
  template <class T>
  void sendRecord(IPhonePeerWireType type, const T& value) {
    if (auto frame = IPhonePeerHandshake::encodeJSON(type, value)) send(std::move(*frame));
  }
  // With lowerCaseOfferIDs set, an offer "AB-1" is answered as "ab-1"; otherwise the ID goes back
  // unchanged.
  std::string echoedOfferID(const std::string& offerID) const {
    return script.lowerCaseOfferIDs ? lowercased(offerID) : offerID;
  }
  // Clearing the pointer is what tells the rest of the code that the connection is over: send
  // becomes a no-op, the frame loop stops and no further read is asked for. A second call does
  // nothing.
  void closeConnection() {
    if (!connection) return;
    connection->cancel();
    connection.reset();
  }

  // A new connection replaces the current one, so there is one peer at a time. The parser, offer
  // and manifest start afresh, because half a frame from the old stream would corrupt the new one.
  // In the observations just peerClosed and complete are reset; contentBytes, chunkSizes and
  // frames go on adding up across connections, and so does the count that closeAfterContentBytes
  // is compared with.
  void accept(std::shared_ptr<TlsConnection> incoming) {
    std::lock_guard guard(lock);
    closeConnection();
    parser.reset();
    offer.reset();
    manifest.reset();
    fileIndex = 0;
    ++observed.connections;
    observed.peerClosed = false;
    observed.complete = false;
    connection = std::move(incoming);
    connection->start(callbacksOn(queue));
    readNext();
    changed.notify_all();
  }

  // Asks for one read of 1 byte to 1 MiB; its handler asks for the next, so reads never overlap
  // and bytes reach the parser in order.
  void readNext() {
    std::weak_ptr<State> weak = weak_from_this();
    auto current = connection;
    current->receive(1, 1 << 20,
                     [weak, current](std::vector<std::uint8_t> content, bool isComplete,
                                     std::optional<NetworkError> error) {
                       auto self = weak.lock();
                       if (!self) return;
                       std::lock_guard guard(self->lock);
                       // A read can finish after its connection was closed here or replaced by a
                       // newer one. Its bytes must not reach the new connection's parser, and its
                       // end must not be noted as the peer closing.
                       if (self->connection != current) return;
                       self->received(content);
                       // Its bytes are parsed or kept by now: the next read fills the same memory.
                       current->recycle(std::move(content));
                       if (isComplete || error) {
                         self->observed.peerClosed = true;
                         self->closeConnection();
                       } else if (self->connection) {
                         // Handling the content may have closed the connection, in which case the
                         // chain of reads ends here.
                         self->readNext();
                       }
                       self->changed.notify_all();
                     });
  }

  // One read may hold part of a frame or several: the parser keeps the remainder and returns the
  // frames completed so far. Anything but frames from it closes the connection.
  void received(const std::vector<std::uint8_t>& content) {
    if (script.keepContent) observed.received.insert(observed.received.end(), content.begin(), content.end());
    auto outcome = parser.append(content);
    if (!std::holds_alternative<IPhonePeerFrameParser::Frames>(outcome)) {
      closeConnection();
      return;
    }
    for (auto& frame : std::get<IPhonePeerFrameParser::Frames>(outcome).frames) {
      // Without keepContent, media chunks are left out of the kept frames so a large transfer does
      // not fill memory; their sizes are still counted in handle.
      if (script.keepContent || frame.type != IPhonePeerWireType::mediaChunk)
        observed.frames.push_back(frame);
      handle(frame);
      // Frames that came in the same read after the one that closed the connection are neither
      // recorded nor answered.
      if (!connection) return;
    }
  }

  void handle(const IPhonePeerFrameParser::Frame& frame) {
    using IPhonePeerHandshake::decodeJSON;
    switch (frame.type) {
      case IPhonePeerWireType::hello: {
        if (!script.answerHello) return;
        IPhonePeerHelloPayload ack;
        ack.installationID = script.ackInstallationID.value_or(script.installationID);
        ack.displayName = script.displayName;
        ack.platform = script.ackPlatform;
        ack.protocolMin = 10;
        ack.protocolMax = 10;
        sendRecord(IPhonePeerWireType::helloAck, ack);
        return;
      }
      case IPhonePeerWireType::transferOffer: {
        auto decoded = decodeJSON<IPhonePeerTransferOffer>(frame.payload);
        if (!decoded) return closeConnection();
        offer = *decoded;
        // An explicit decisionOfferID wins over the echoed one, which lets a test answer for an
        // offer that was not made.
        const auto offerID = script.decisionOfferID.value_or(echoedOfferID(offer->offerID));
        switch (script.answer) {
          case Answer::accept:
            sendRecord(IPhonePeerWireType::transferAccept,
                       IPhonePeerTransferAccept{offerID, script.destinationReady, std::nullopt});
            return;
          case Answer::reject:
            sendRecord(IPhonePeerWireType::transferReject,
                       IPhonePeerTransferReject{offerID, script.rejectReason});
            return;
          case Answer::badFrame:
            send(script.badFrame);
            return;
          case Answer::silence:
            return;
        }
        return;
      }
      case IPhonePeerWireType::mediaManifest: {
        auto decoded = decodeJSON<IPhonePeerMediaManifest>(frame.payload);
        if (!decoded) return closeConnection();
        manifest = *decoded;
        // Gives each item an empty file up front, so files matches the manifest's order and length
        // even if no content follows or keepContent is off.
        observed.files.assign(manifest->items.size(), {});
        fileIndex = 0;
        return;
      }
      case IPhonePeerWireType::mediaChunk: {
        observed.contentBytes += static_cast<std::int64_t>(frame.payload.size());
        observed.chunkSizes.push_back(static_cast<std::int64_t>(frame.payload.size()));
        if (script.keepContent) appendToFiles(frame.payload);
        // Checked after the chunk is counted, so the close comes at the first chunk that reaches
        // the limit: with a limit of 100 and chunks of 60, after the second, at 120.
        if (script.closeAfterContentBytes && observed.contentBytes >= *script.closeAfterContentBytes)
          closeConnection();
        return;
      }
      case IPhonePeerWireType::transferComplete: {
        observed.complete = true;
        // Completion is noted even when no answer follows; without a manifest there is no offer ID
        // or item count to answer with.
        if (!script.answerFinal || !manifest) return;
        IPhonePeerFinalAck ack;
        ack.offerID = script.finalOfferID.value_or(echoedOfferID(manifest->offerID));
        ack.success = script.finalSuccess;
        ack.writtenItemCount =
            script.writtenItemCount.value_or(static_cast<std::int64_t>(manifest->items.size()));
        sendRecord(IPhonePeerWireType::finalAck, ack);
        return;
      }
      default:
        return;
    }
  }

  // Chunks carry no index: they fill the manifest's files in order, each up to its byte count.
  void appendToFiles(const std::vector<std::uint8_t>& payload) {
    if (!manifest) return;
    std::size_t used = 0;
    // For byte counts 3, 0 and 4, a payload of 5 puts 3 bytes in the first file, skips the empty
    // second and puts 2 in the third, where the next payload goes on. Bytes beyond the last file
    // are not placed in any.
    while (used < payload.size() && fileIndex < manifest->items.size()) {
      const auto expected = manifest->items[fileIndex].components.front().byteCount;
      auto& file = observed.files[fileIndex];
      const auto room = static_cast<std::size_t>(expected) - file.size();
      const auto take = std::min(room, payload.size() - used);
      file.insert(file.end(), payload.begin() + static_cast<std::ptrdiff_t>(used),
                  payload.begin() + static_cast<std::ptrdiff_t>(used + take));
      used += take;
      if (static_cast<std::int64_t>(file.size()) == expected) ++fileIndex;
      // An empty file gets no bytes of its own, so it is passed over at once, leaving fileIndex at
      // the next file that expects content or at the end.
      while (fileIndex < manifest->items.size() &&
             manifest->items[fileIndex].components.front().byteCount == 0)
        ++fileIndex;
    }
  }
};

std::unique_ptr<ReceivingPhone> ReceivingPhone::start(TlsIdentity identity, Script script,
                                                      const std::string& host) {
  auto state = std::make_shared<State>();
  state->script = std::move(script);
  std::weak_ptr<State> weak = state;
  TlsOptions options;
  options.identity = std::move(identity);
  options.requirePeerCertificate = true;
  // Notes the certificate the computer presented for tests to compare, and accepts whichever it
  // is. The lock is taken because this runs outside the other handlers.
  options.verifyPeer = [weak](std::span<const std::uint8_t> leaf) {
    if (auto self = weak.lock()) {
      std::lock_guard guard(self->lock);
      self->observed.computerCertificate = std::vector<std::uint8_t>(leaf.begin(), leaf.end());
    }
    return true;
  };
  auto parameters = TlsParameters::server(std::move(options));
  if (!parameters) return nullptr;
  // Port 0 lets the system choose a free port, which port() then reports.
  auto listener = TlsListener::make(std::move(*parameters), {host, 0});
  if (!listener) return nullptr;
  state->listener = *listener;
  state->listener->setNewConnectionHandler([weak](std::shared_ptr<TlsConnection> connection) {
    if (auto self = weak.lock()) self->accept(std::move(connection));
  });
  state->listener->start(callbacksOn(state->queue));
  return std::unique_ptr<ReceivingPhone>(new ReceivingPhone(std::move(state)));
}

// withdraw comes first and outside the lock, since it takes the same non-recursive mutex itself.
ReceivingPhone::~ReceivingPhone() {
  withdraw();
  std::lock_guard guard(state_->lock);
  state_->listener->cancel();
  state_->closeConnection();
}

std::expected<void, ServiceDiscoveryError> ReceivingPhone::advertise(std::string instanceName,
                                                                     TxtRecord txt) {
  {
    std::lock_guard guard(state_->lock);
    // A later call publishes through the same advertiser; after withdraw a new one is made.
    if (!state_->advertiser) {
      auto advertiser =
          ServiceAdvertiser::make(callbacksOn(state_->queue), [](const ServiceAdvertiser::Event&) {});
      if (!advertiser) return std::unexpected(advertiser.error());
      state_->advertiser = std::move(*advertiser);
    }
  }
  return state_->advertiser->publish({std::move(instanceName), "_kelmora._tcp", port(), std::move(txt)});
}

void ReceivingPhone::withdraw() {
  std::unique_ptr<ServiceAdvertiser> advertiser;
  {
    std::lock_guard guard(state_->lock);
    // Taken out under the lock but ended without it: handlers on the queue wait for this mutex, so
    // holding it across the sync below could block both sides for good.
    advertiser = std::move(state_->advertiser);
  }
  if (!advertiser) return;
  advertiser->withdraw();
  // Destroyed on the queue its events run on, after any of them still queued there.
  state_->queue.sync([&] { advertiser.reset(); });
}

TxtRecord ReceivingPhone::receivingTxt(const Script& script, std::string protocolMax, std::string platform) {
  return {{"i", script.installationID},
          {"n", script.displayName},
          {"pmin", "10"},
          {"pmax", std::move(protocolMax)},
          {"av", "1.0"},
          {"plat", std::move(platform)}};
}

std::uint16_t ReceivingPhone::port() const {
  return state_->listener->port();
}

ReceivingPhone::Observed ReceivingPhone::snapshot() const {
  std::lock_guard guard(state_->lock);
  return state_->observed;
}

// The condition runs with the lock held, so it must look at its argument alone; calling snapshot
// or setScript from it would deadlock. On timeout the result is whatever the condition says at
// that moment.
bool ReceivingPhone::waitUntil(const std::function<bool(const Observed&)>& condition,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock guard(state_->lock);
  return state_->changed.wait_for(guard, timeout, [&] { return condition(state_->observed); });
}

// Takes effect from the next frame handled, on an open connection too; answers already sent stand,
// and waiting tests are not woken.
void ReceivingPhone::setScript(Script script) {
  std::lock_guard guard(state_->lock);
  state_->script = std::move(script);
}

}  // namespace kelmora
