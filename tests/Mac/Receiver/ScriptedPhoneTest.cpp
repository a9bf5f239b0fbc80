// Guards the scripted phone that the receiver's end-to-end tests rely on: frames it sends that a
// computer would cut differently (chunk boundaries, a missing completion, a wrong byte count), answers it
// loses or reorders when several arrive in one read, a pairing code that differs from the computer's own
// derivation, and a broken stream it would keep reading.

#include "tools/phone/ScriptedPhone.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "Mac/Security/KelmoraTLSParameters.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Shared/Crypto/CertificatePublicKey.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/FrameParser.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/Pairing/KelmoraTLS.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "tests/Support/Network/LoopbackServer.hpp"
#include "tests/Support/Network/PhoneTestServer.hpp"

namespace kelmora {
namespace {

using Frame = FrameParser::Frame;
using Bytes = std::vector<std::uint8_t>;

using PhoneServer = testing::PhoneTestServer;

// The step 131 is odd, so the values run through 256 different bytes before they repeat: 7, 138,
// 13, 144 and so on. With a chunk size that is no multiple of 256, such as 1000, neighbouring
// chunks differ, and a lost or swapped chunk shows up when the joined bytes are compared.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + 7) & 0xff);
  return bytes;
}

TEST(ScriptedPhone, PairingCodeAndFingerprintMatchTheComputersSide) {
  PhoneServer server;
  auto phone = server.connectPhone();
  const auto computerSide = KelmoraTLS::snapshot(server.connection());
  // Both optionals are asserted before they are dereferenced, because reading an empty one is
  // undefined behaviour and would hide the reason for the failure.
  ASSERT_TRUE(computerSide.has_value());
  ASSERT_TRUE(phone->pairingCode().has_value());
  EXPECT_EQ(*phone->pairingCode(), computerSide->sas);
  // Seven characters is the form the other tests type in by hand: three digits, a space, three
  // digits, as in "123 456".
  EXPECT_EQ(phone->pairingCode()->size(), 7u);

  // The expected fingerprint is computed from the certificate the server was given, so the phone's
  // value is checked against an independent source and not against what it reports itself.
  const auto point = certificatePublicKeyRepresentation(server.identity().certificate).value();
  EXPECT_EQ(phone->serverFingerprint(), KelmoraTLS::publicKeyFingerprint(point));

  // A second connection has a code of its own.
  PhoneServer other;
  auto second = other.connectPhone();
  EXPECT_NE(second->pairingCode(), phone->pairingCode());
}

// Follows the token through one connection: absent from the first hello, taken from a successful
// pairing result, then sent with the next hello without the test passing it again.
TEST(ScriptedPhone, HelloAndPairingCarryTheTokenBothWays) {
  PhoneServer server;
  ScriptedPhone::Options options;
  options.deviceID = "PHONE-A";
  options.deviceName = "Anna";
  auto phone = server.connectPhone(options);

  ASSERT_TRUE(phone->sendHello());
  ASSERT_TRUE(phone->sendPairRequest("123 456"));
  // Two messages were sent, so two frames are read; the size assertion that follows keeps the
  // indexing below within bounds.
  auto frames = server.read(2);
  ASSERT_EQ(frames.size(), 2u);
  ASSERT_EQ(frames[0].type, MessageType::hello);
  const auto hello = decodeLinkPayload<HelloPayload>(frames[0].payload).value();
  EXPECT_EQ(hello.deviceID, "PHONE-A");
  EXPECT_EQ(hello.deviceName, "Anna");
  // Neither the options nor an earlier answer supplied a token, so the field has to be absent, not
  // an empty string.
  EXPECT_FALSE(hello.pairingToken.has_value());
  EXPECT_EQ(hello.protocolVersion, 10);
  const auto request = decodeLinkPayload<PairRequestPayload>(frames[1].payload).value();
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas in the initializer would otherwise split the macro's arguments.
  EXPECT_EQ(request, (PairRequestPayload{"123 456", "PHONE-A", "Anna"}));

  // Several answers in one write arrive as separate frames, in order; a refusal keeps no token.
  HelloAckPayload ack;
  ack.deviceName = "Studio";
  ack.macInstanceID = "M-1";
  ack.protocolVersion = 10;
  ack.requiresPairing = true;
  // The acknowledgement's buffer is extended with the other two frames, so a single send carries
  // three frames back to back and the phone has to cut them apart itself.
  auto bytes = PhoneServer::frame(MessageType::helloAck, ack);
  const auto refused =
      PhoneServer::frame(MessageType::pairResult, PairResultPayload::failed("code_mismatch"));
  const auto granted = PhoneServer::frame(MessageType::pairResult, PairResultPayload::succeeded("TOKEN-1"));
  bytes.insert(bytes.end(), refused.begin(), refused.end());
  bytes.insert(bytes.end(), granted.begin(), granted.end());
  server.send(bytes);

  EXPECT_EQ(phone->waitForRecord<HelloAckPayload>(MessageType::helloAck), ack);
  // Each wait takes the oldest unread frame of its type. The first call gets the refusal, the
  // second the grant, although both had been sent before either call was made.
  EXPECT_EQ(phone->waitForRecord<PairResultPayload>(MessageType::pairResult)->reason, "code_mismatch");
  EXPECT_EQ(phone->waitForRecord<PairResultPayload>(MessageType::pairResult)->pairingToken, "TOKEN-1");
  EXPECT_EQ(phone->pairingToken(), "TOKEN-1");
  // The count covers what has arrived, including frames already taken, while has() looks at what
  // is still waiting. After two waits the count is therefore 2 and has() is false.
  EXPECT_EQ(phone->receivedCount(MessageType::pairResult), 2u);
  EXPECT_FALSE(phone->has(MessageType::pairResult));

  ASSERT_TRUE(phone->sendHello());
  auto next = server.read(1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(decodeLinkPayload<HelloPayload>(next[0].payload)->pairingToken, "TOKEN-1");
}

TEST(ScriptedPhone, PairsWithItsOwnCodeWhileWaitingDrivesTheComputer) {
  PhoneServer server;
  ScriptedPhone::Options options;
  // The hook has to be in the options before the phone connects. It lets the computer's side run,
  // and the handler below answer, while the phone is blocked in a wait on the same test.
  options.wait = server.waitHook();
  // The log below begins with "hello:none", which shows that pair() drops a token it already holds
  // before it says hello.
  options.pairingToken = "STALE";
  auto phone = server.connectPhone(options);
  std::vector<std::string> seen;
  server.respond([&](const Frame& frame) {
    if (frame.type == MessageType::hello) {
      const auto hello = decodeLinkPayload<HelloPayload>(frame.payload).value();
      seen.push_back("hello:" + hello.pairingToken.value_or("none"));
      HelloAckPayload ack;
      ack.deviceName = "Studio";
      ack.macInstanceID = "M-1";
      ack.protocolVersion = 10;
      // A hello without a token is told to pair and one with a token is not. That is how the last
      // hello, carrying "FRESH", ends with requiresPairing false.
      ack.requiresPairing = !hello.pairingToken;
      server.sendNow(PhoneServer::frame(MessageType::helloAck, ack));
    } else if (frame.type == MessageType::pairRequest) {
      const auto request = decodeLinkPayload<PairRequestPayload>(frame.payload).value();
      // The computer compares the typed code with the code of its own side of this connection.
      const auto code = KelmoraTLS::snapshot(server.connection()).value().sas;
      seen.push_back(request.pin == code ? "pair:match" : "pair:mismatch");
      server.sendNow(PhoneServer::frame(MessageType::pairResult,
                                        request.pin == code ? PairResultPayload::succeeded("FRESH")
                                                            : PairResultPayload::failed("code_mismatch")));
    } else if (frame.type == MessageType::mediaHeader) {
      const auto header = decodeLinkPayload<MediaHeaderPayload>(frame.payload).value();
      // The answer depends on the name and goes out at the header, before the file's chunks and
      // completion have been handled, so the phone has to accept an answer that comes early.
      if (header.filename == "bad.jpg") {
        server.sendNow(
            PhoneServer::frame(MessageType::transferNack, TransferNackPayload{header.assetID, "No"}));
      } else {
        server.sendNow(PhoneServer::frame(MessageType::transferAck, TransferAckPayload{header.assetID}));
      }
    }
  });

  EXPECT_EQ(phone->pair("000 000")->reason, "code_mismatch");
  // Without an argument pair() types the phone's own derived code. The handler compares it with
  // the computer's code, so success means that both derivations agree.
  const auto result = phone->pair();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->success);
  EXPECT_EQ(phone->pairingToken(), "FRESH");
  EXPECT_FALSE(phone->hello()->requiresPairing);
  // The refused attempt accounts for the first two entries and stops there. The successful one
  // adds three: a hello without a token, the matching request, and a second hello that presents
  // the token just granted.
  EXPECT_EQ(seen, (std::vector<std::string>{"hello:none", "pair:mismatch", "hello:none", "pair:match",
                                            "hello:FRESH"}));

  // Answers to files come back in order, acks and refusals alike.
  ASSERT_TRUE(phone->sendFile("good.jpg", MediaKind::photo, pattern(5)));
  // The result of sendFile says that the frames were sent, not that the file was accepted: it is
  // true here although a refusal follows.
  ASSERT_TRUE(phone->sendFile("bad.jpg", MediaKind::photo, pattern(5)));
  const auto first = phone->waitForTransferAnswer();
  const auto second = phone->waitForTransferAnswer();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->ack.has_value());
  ASSERT_TRUE(second->nack.has_value());
  EXPECT_EQ(second->nack->reason, "No");
  // Both answers have been taken, so a third wait has to run out. The short timeout keeps this
  // expected miss cheap.
  EXPECT_FALSE(phone->waitForTransferAnswer(std::chrono::milliseconds(20)).has_value());
}

TEST(ScriptedPhone, FilesAreFramedAsHeaderChunksAndCompletion) {
  PhoneServer server;
  ScriptedPhone::Options options;
  options.chunkSize = 1000;
  auto phone = server.connectPhone(options);

  // The chunk count is the size divided by 1000, rounded up: 1000 fits in one chunk, 1001 needs a
  // second one for its last byte, and 3500 gives three full chunks and one of 500. An empty file
  // has no chunk at all, not an empty one.
  const struct {
    std::size_t size;
    std::size_t chunks;
  } cases[] = {{0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {3500, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const auto bytes = pattern(c.size);
    ASSERT_TRUE(phone->sendFile("IMG_0001.HEIC", MediaKind::photo, bytes));
    // The two extra frames are the header and the completion, so 3500 bytes give six frames and an
    // empty file gives two.
    auto frames = server.read(c.chunks + 2);
    ASSERT_EQ(frames.size(), c.chunks + 2);
    ASSERT_EQ(frames.front().type, MessageType::mediaHeader);
    const auto header = decodeLinkPayload<MediaHeaderPayload>(frames.front().payload).value();
    EXPECT_EQ(header.filename, "IMG_0001.HEIC");
    EXPECT_EQ(header.byteCount, c.size);
    EXPECT_FALSE(header.assetID.empty());
    Bytes joined;
    // The bounds skip the first and last frame. Writing i + 1 < size avoids subtracting from an
    // unsigned size, and for an empty file the body does not run, leaving joined empty like the
    // input.
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
      EXPECT_EQ(frames[i].type, MessageType::mediaChunk);
      EXPECT_LE(frames[i].payload.size(), 1000u);
      joined.insert(joined.end(), frames[i].payload.begin(), frames[i].payload.end());
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(frames.back().type, MessageType::mediaComplete);
    EXPECT_TRUE(frames.back().payload.empty());
  }

  // A Live Photo is two files of kind livePhoto with one pair identifier, photo first.
  const auto pair = phone->sendLivePhotoPair("IMG_2.HEIC", pattern(10), "IMG_2.MOV", pattern(20));
  ASSERT_TRUE(pair.has_value());
  // Files of 10 and 20 bytes each fit in one chunk, so each takes three frames: the photo holds 0
  // to 2 and the video's header is frame 3.
  auto frames = server.read(6);
  ASSERT_EQ(frames.size(), 6u);
  const auto photo = decodeLinkPayload<MediaHeaderPayload>(frames[0].payload).value();
  const auto video = decodeLinkPayload<MediaHeaderPayload>(frames[3].payload).value();
  EXPECT_EQ(photo.filename, "IMG_2.HEIC");
  EXPECT_EQ(video.filename, "IMG_2.MOV");
  EXPECT_EQ(photo.kind, MediaKind::livePhoto);
  EXPECT_EQ(photo.livePhotoPairID, pair);
  EXPECT_EQ(video.livePhotoPairID, pair);
  // The pair identifier ties the two files together, but each keeps an asset identifier of its
  // own, since answers name a file by that identifier.
  EXPECT_NE(photo.assetID, video.assetID);
}

// Sent from the caller's buffer, a file's chunks are the frames the copying road sends, on both sides
// of the one TLS record that its header and first bytes fill.
TEST(ScriptedPhone, FilesSentFromTheirBufferAreTheSameFrames) {
  PhoneServer server;
  ScriptedPhone::Options options;
  // A chunk this large does not fit in one TLS record, whose plaintext is limited to 16384 bytes,
  // so a single frame has to continue across records.
  options.chunkSize = 40000;
  auto phone = server.connectPhone(options);
  // A frame starts with five bytes, four of length and one of type, so a payload of 16379 fills a
  // 16384-byte record exactly; 16378 and 16380 lie on either side. The sizes around 40000 do the
  // same for the chunk boundary.
  for (const std::size_t size : {0u, 1u, 16378u, 16379u, 16380u, 39999u, 40000u, 40001u, 100000u}) {
    SCOPED_TRACE(size);
    // The buffer is held by a shared pointer so that the second send can pass an owner along with
    // the bytes; the first send passes the bytes alone.
    const auto bytes = std::make_shared<const Bytes>(pattern(size));
    // Rounds up with integer division and adds header and completion: 0 gives 2 frames, 40000
    // gives 3, 40001 gives 4 and 100000 gives 5.
    const std::size_t count = (size + options.chunkSize - 1) / options.chunkSize + 2;
    ASSERT_TRUE(phone->sendFile("IMG_0001.HEIC", MediaKind::photo, *bytes));
    // The first copy is read completely before the second is sent; otherwise the two lists could
    // not be told apart by position.
    const auto copied = server.read(count);
    ASSERT_TRUE(phone->sendFile("IMG_0001.HEIC", MediaKind::photo, *bytes, bytes));
    const auto borrowed = server.read(count);
    ASSERT_EQ(copied.size(), count);
    ASSERT_EQ(borrowed.size(), count);
    const auto header = decodeLinkPayload<MediaHeaderPayload>(borrowed.front().payload).value();
    EXPECT_EQ(header.filename, "IMG_0001.HEIC");
    EXPECT_EQ(header.byteCount, size);
    // Starts after the header, which is checked by name and byte count above instead of byte for
    // byte. Chunks and completion have to match exactly.
    for (std::size_t i = 1; i < count; ++i) {
      EXPECT_EQ(borrowed[i].type, copied[i].type);
      EXPECT_EQ(borrowed[i].payload, copied[i].payload);
    }
    EXPECT_EQ(borrowed.back().type, MessageType::mediaComplete);
  }
}

TEST(ScriptedPhone, LargeFilesWaitForTheTransportAndStopWhenTheComputerLeaves) {
  PhoneServer server;
  ScriptedPhone::Options options;
  options.wait = server.waitHook();
  options.chunkSize = 16 * 1024;
  // The limit equals four chunks of payload, while the file below needs 513: 512 full ones and a
  // last one of 5 bytes. sendFile therefore has to pause for the queue to drain many times.
  options.maxQueuedBytes = 64 * 1024;
  auto phone = server.connectPhone(options);
  Bytes received;
  std::size_t completions = 0;
  server.respond([&](const Frame& frame) {
    if (frame.type == MessageType::mediaChunk)
      received.insert(received.end(), frame.payload.begin(), frame.payload.end());
    if (frame.type == MessageType::mediaComplete) ++completions;
  });
  const auto bytes = pattern(8 * 1024 * 1024 + 5);
  ASSERT_TRUE(phone->sendFile("clip.mov", MediaKind::video, bytes));
  // sendFile may return while the last bytes are still on their way, so the test waits for the
  // completion frame before it compares the content.
  ASSERT_TRUE(server.waitHook()([&] { return completions == 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(received, bytes);

  server.connection().cancel();
  // The phone must have noticed the close before the next send. That send then has to fail at once
  // instead of waiting for a queue that can no longer drain.
  ASSERT_TRUE(phone->waitUntilClosed());
  EXPECT_FALSE(phone->sendFile("late.mov", MediaKind::video, bytes));
}

TEST(ScriptedPhone, SessionMessagesAndTheirAnswers) {
  PhoneServer server;
  auto phone = server.connectPhone();
  ShootingSessionWire wire;
  wire.sessionID = UUID::random();
  wire.startedAt = Date::fromSecondsSince1970(1700000000);
  // The session carries the phone's own device identifier, and the sync request repeats it with
  // the session's identifier.
  wire.sourceDeviceID = phone->options().deviceID;
  wire.destinationID = "D-1";
  wire.subfolder = "Wedding";
  ASSERT_TRUE(phone->startSession(wire));
  ASSERT_TRUE(phone->requestSessionSync({wire.sessionID, wire.sourceDeviceID}));
  ASSERT_TRUE(phone->endSession(wire));
  auto frames = server.read(3);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].type, MessageType::shootingSessionStart);
  EXPECT_EQ(decodeLinkPayload<ShootingSessionWire>(frames[0].payload), wire);
  EXPECT_EQ(frames[1].type, MessageType::shootingSessionSyncRequest);
  EXPECT_EQ(frames[2].type, MessageType::shootingSessionEnd);

  ShootingSessionSyncPayload sync;
  sync.session = wire;
  // The payload holds a copy of the session, so setting its state leaves wire as it was sent.
  sync.session->state = ShootingSessionState::active;
  server.send(PhoneServer::frame(MessageType::shootingSessionStarted, sync));
  EXPECT_EQ(phone->waitForRecord<ShootingSessionSyncPayload>(MessageType::shootingSessionStarted), sync);
  // An undecodable payload is still collected; only its decode fails.
  server.send(FrameCodec::encode(MessageType::shootingSessionSync, Bytes{'{'}).value());
  // waitFor hands over the raw frame, whereas waitForRecord also decodes it. Taking the two steps
  // apart shows which one fails: the frame is well formed, but its payload "{" is not complete
  // JSON.
  auto broken = phone->waitFor(MessageType::shootingSessionSync);
  ASSERT_TRUE(broken.has_value());
  EXPECT_FALSE(ScriptedPhone::decode<ShootingSessionSyncPayload>(*broken).has_value());
}

TEST(ScriptedPhone, StopsAtABrokenStreamAndAtTheComputersClose) {
  PhoneServer server;
  auto phone = server.connectPhone();
  server.send(Bytes{0, 0, 0, 0, 8});  // a length of 0: the framing is lost
  EXPECT_TRUE(phone->waitUntilClosed());
  ASSERT_TRUE(phone->lastError().has_value());
  EXPECT_EQ(phone->lastError()->code, EBADMSG);
  // After the framing error no later frame can be located, so waiting for another message has to
  // come back empty.
  EXPECT_FALSE(phone->waitFor(MessageType::ping, std::chrono::milliseconds(10)).has_value());

  PhoneServer other;
  auto second = other.connectPhone();
  other.send(FrameCodec::encode(MessageType::pong, {}).value());
  // The pong is awaited before the close, so the connection is known to have worked and the frame
  // cannot be lost to the cancel.
  EXPECT_TRUE(second->waitFor(MessageType::pong).has_value());
  other.connection().cancel();
  EXPECT_TRUE(second->waitUntilClosed());
  EXPECT_FALSE(second->isReady());
}

}  // namespace
}  // namespace kelmora
