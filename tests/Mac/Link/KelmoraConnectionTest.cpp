// Guards the framed connection against frames lost, split or merged across TLS receives, frames or
// states of an earlier transport leaking after a new attach or a cancel, sends that silently wait for
// a connection that is not ready, and a stream that lost its framing being read on as frames.

#include "Mac/Link/KelmoraConnection.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "Mac/Link/KelmoraConnectionJson.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "tests/Support/Network/LoopbackServer.hpp"

namespace kelmora {
namespace {

using Kind = ConnectionState::Kind;
using testing::LoopbackServer;

// The defaulted equality compares type and payload, so whole lists of frames can be checked for
// content and order at once.
struct Frame {
  MessageType type;
  std::vector<std::uint8_t> payload;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// Collects what the connection reports on its own queue and wakes the test's queue on each report.
struct Recorder {
  explicit Recorder(testing::TestQueue& queue) : wake(queue.executor()) {}

  KelmoraConnection::StateHandler stateHandler() {
    // The handler captures this recorder by address, so the recorder must outlive every call the
    // connection can still make.
    return [this](const ConnectionState& state) {
      {
        // The inner scope releases the lock before the wake-up, so a predicate that runs in
        // response can take the same mutex.
        std::lock_guard lock(mutex);
        states.push_back(state);
      }
      // The task is empty because its arrival is all that matters: it makes a waiting runUntil()
      // look at its predicate again.
      wake([] {});
    };
  }
  KelmoraConnection::FrameHandler frameHandler() {
    return [this](MessageType type, std::vector<std::uint8_t> payload) {
      {
        std::lock_guard lock(mutex);
        frames.push_back({type, std::move(payload)});
      }
      wake([] {});
    };
  }
  // Reads take the lock because reports arrive on the connection's queue while the test looks from
  // its own.
  std::size_t frameCount() {
    std::lock_guard lock(mutex);
    return frames.size();
  }
  bool sawState(Kind kind) {
    std::lock_guard lock(mutex);
    for (const auto& state : states) {
      if (state.kind == kind) {
        return true;
      }
    }
    return false;
  }

  CallbackExecutor wake;
  std::mutex mutex;
  std::vector<ConnectionState> states;
  std::vector<Frame> frames;
};

// Byte i is seed + 7i modulo 256, so payloadOf(4, 250) gives 250, 1, 8, 15. Neighbouring bytes
// differ and the pattern repeats only after 256 bytes, which makes lost or swapped pieces show up
// in a comparison.
std::vector<std::uint8_t> payloadOf(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  }
  return bytes;
}

// Frames across every boundary that matters: empty, small, a TLS record (16 KiB), a read chunk
// (64 KiB), a frame longer than a receive takes past a frame boundary, and one longer than the largest
// receive.
std::vector<Frame> sampleFrames(std::uint8_t seed, bool large = true) {
  if (!large) {
    return {{MessageType::ping, {}},
            {MessageType::hello, payloadOf(120, seed)},
            {MessageType::mediaChunk, payloadOf(700, seed)},
            {MessageType::mediaComplete, payloadOf(1, seed)}};
  }
  return {{MessageType::ping, {}},
          {MessageType::hello, payloadOf(120, seed)},
          {MessageType::mediaChunk, payloadOf(1200000, seed)},
          {MessageType::mediaComplete, payloadOf(1, seed)},
          {MessageType::speedProbe, payloadOf(65536, seed)},
          {MessageType::mediaChunk, payloadOf(KelmoraConnection::readAhead * 2, seed)},
          {MessageType::mediaChunk, payloadOf(KelmoraConnection::maximumReceive + 1000, seed)}};
}

// Joins the frames without gaps, exactly as they follow each other on the stream. Callers pass
// only payloads the codec accepts, since a refused one has no bytes to append.
std::vector<std::uint8_t> encodeAll(const std::vector<Frame>& frames) {
  std::vector<std::uint8_t> bytes;
  for (const auto& frame : frames) {
    const auto encoded = FrameCodec::encode(frame.type, frame.payload);
    bytes.insert(bytes.end(), encoded->begin(), encoded->end());
  }
  return bytes;
}

// A KelmoraConnection on the accepted end of a loopback listener, and a plain client transport.
struct Link {
  // The recorder is built from the server's queue, so the server must be declared before it.
  std::unique_ptr<LoopbackServer> server = LoopbackServer::make();
  std::shared_ptr<KelmoraConnection> connection = KelmoraConnection::make();
  Recorder recorder{server->queue()};
  std::shared_ptr<TlsConnection> client;

  // Handlers run on the connection's own queue: silence them and let a running one finish before the
  // recorder goes away.
  ~Link() {
    connection->cancel();
    connection->queue().sync([] {});
  }

  testing::TestQueue& queue() { return server->queue(); }

  // Dials a new client and attaches its accepted end; returns once the connection reported ready.
  bool connect(Recorder& to) {
    client = TlsConnection::makeClient(server->endpoint(), testing::acceptingClientParameters());
    // The client has to dial before accept() is called, because there is no connection to accept
    // until then.
    client->start(queue().executor());
    auto accepted = server->accept();
    if (!accepted) {
      return false;
    }
    // Reports go to the recorder passed in, and the wait below watches that same one; false means
    // no accepted connection or no ready state in time.
    connection->attach(accepted, to.stateHandler(), to.frameHandler());
    return queue().runUntil([&] { return to.sawState(Kind::ready); });
  }
  bool connect() { return connect(recorder); }
};

// The parameter is the number of bytes in each piece the client sends.
class KelmoraConnectionSplits : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KelmoraConnectionSplits, FramesArriveWholeAndInOrderHoweverTheBytesAreCut) {
  Link link;
  ASSERT_TRUE(link.connect());
  // Cutting a megabyte into single bytes would only measure the sender; tiny pieces get small frames.
  const auto frames = sampleFrames(3, GetParam() > 64);
  testing::SendTally tally;
  testing::sendInPieces(*link.client, encodeAll(frames), GetParam(), tally);
  ASSERT_TRUE(link.queue().runUntil([&] { return link.recorder.frameCount() == frames.size(); },
                                    std::chrono::seconds(20)));
  // The connection's queue can still be reporting, so the list is compared under the lock.
  std::lock_guard lock(link.recorder.mutex);
  EXPECT_EQ(link.recorder.frames, frames);
}

// Size 1 cuts everywhere, 4 separates the length from the type byte, and 5 delivers a header
// alone. 4099 and 16385 drift against power-of-two buffers. A piece of 1 << 20 bytes merges
// frames: the first holds the 5-byte ping, the 125-byte hello and 1048446 bytes of the third
// frame.
INSTANTIATE_TEST_SUITE_P(Pieces, KelmoraConnectionSplits, ::testing::Values(1, 4, 5, 4099, 16385, 1 << 20),
                         [](const auto& info) { return "pieces" + std::to_string(info.param); });

TEST(KelmoraConnection, SentFramesReachThePeerIntact) {
  Link link;
  ASSERT_TRUE(link.connect());
  const auto frames = sampleFrames(9);
  // Completions count up on the connection's queue while this thread reads the number, hence the
  // atomic.
  std::atomic<int> completions = 0;
  for (const auto& frame : frames) {
    link.connection->send(frame.type, frame.payload, [&](std::optional<LinkSendError> error) {
      EXPECT_FALSE(error.has_value());
      EXPECT_TRUE(link.connection->queue().isCurrent());
      ++completions;
    });
  }
  const auto expected = encodeAll(frames);
  // The peer reads before the completions are awaited, since sends this large may not finish until
  // the other side takes bytes.
  EXPECT_EQ(testing::receiveBytes(*link.client, link.queue(), expected.size(), 1, 1 << 20), expected);
  EXPECT_TRUE(link.queue().runUntil([&] {
    // A completion only counts and does not wake this queue, so the predicate posts an empty task
    // to have itself checked again.
    link.queue().executor()([] {});
    return completions == static_cast<int>(frames.size());
  }));
}

TEST(KelmoraConnection, RecordsGoOutAsJsonFrames) {
  Link link;
  ASSERT_TRUE(link.connect());
  std::promise<std::optional<LinkSendError>> sent;
  sendJSON(*link.connection, MessageType::unpair, UnpairPayload{"device-1"},
           [&](std::optional<LinkSendError> error) { sent.set_value(error); });
  // Blocking here is fine because completions run on the connection's own queue, not on this
  // thread.
  EXPECT_FALSE(sent.get_future().get().has_value());
  // Only the 5-byte header is read: four length bytes, then the type at index 4. The JSON body is
  // not examined.
  const auto header = testing::receiveBytes(*link.client, link.queue(), 5, 5, 5);
  ASSERT_EQ(header.size(), 5u);
  EXPECT_EQ(header[4], rawValue(MessageType::unpair));
}

TEST(KelmoraConnection, SendsFailAtOnceWhenNotReadyAndNothingGoesOutLater) {
  auto connection = KelmoraConnection::make();
  std::optional<LinkSendError> idleError;
  // This connection was never attached. The error is read straight after the call with no wait, so
  // the completion must have run before send() returned.
  connection->send(MessageType::ping, {}, [&](std::optional<LinkSendError> error) { idleError = error; });
  ASSERT_TRUE(idleError.has_value()) << "completed on the calling thread";
  EXPECT_EQ(std::get<NetworkError>(*idleError), NetworkError::posix(ENOTCONN));

  Link link;
  ASSERT_TRUE(link.connect());
  link.connection->cancel();
  // cancel() takes effect before it returns: readiness is gone at once, and the next send fails
  // the same way as on a connection never attached.
  EXPECT_FALSE(link.connection->isReady());
  std::optional<LinkSendError> cancelledError;
  link.connection->send(MessageType::ping, {},
                        [&](std::optional<LinkSendError> error) { cancelledError = error; });
  ASSERT_TRUE(cancelledError.has_value());
  EXPECT_EQ(std::get<NetworkError>(*cancelledError), NetworkError::posix(ENOTCONN));
}

TEST(KelmoraConnection, OversizedPayloadIsRefusedByTheCodecAndNotSent) {
  Link link;
  ASSERT_TRUE(link.connect());
  std::optional<LinkSendError> error;
  // The payload is 2 to the power of 24 bytes. The refusal comes as a codec error rather than a
  // network error, again before send() returns.
  link.connection->send(MessageType::mediaChunk, std::vector<std::uint8_t>(16777216),
                        [&](std::optional<LinkSendError> sendError) { error = sendError; });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(std::get<FrameCodec::CodecError>(*error), FrameCodec::CodecError::frameTooLarge);
  // A refused payload costs only its own send; the connection stays usable.
  EXPECT_TRUE(link.connection->isReady());
}

TEST(KelmoraConnection, LastFramesBeforeTheEndOfTheStreamAreDeliveredThenCancelledIsReported) {
  Link link;
  ASSERT_TRUE(link.connect());
  const std::vector<Frame> frames = {{MessageType::mediaChunk, payloadOf(700, 1)},
                                     {MessageType::mediaComplete, {}}};
  testing::SendTally tally;
  testing::sendInPieces(*link.client, encodeAll(frames), 1 << 20, tally);
  // The client must finish sending before it is cancelled, or the frames might never leave it.
  ASSERT_TRUE(link.queue().runUntil([&] { return tally.done(); }));
  link.client->cancel();
  ASSERT_TRUE(link.queue().runUntil([&] { return link.recorder.sawState(Kind::cancelled); }));
  std::lock_guard lock(link.recorder.mutex);
  // There is no separate wait for the frames: once the cancelled state has been seen, they must
  // already have been delivered.
  EXPECT_EQ(link.recorder.frames, frames);
  EXPECT_EQ(link.recorder.states.back().kind, Kind::cancelled);
  EXPECT_FALSE(link.connection->isReady());
}

TEST(KelmoraConnection, BrokenLengthStopsTheLoopAndReportsFailure) {
  Link link;
  ASSERT_TRUE(link.connect());
  auto bytes = encodeAll({{MessageType::ping, {}}});
  // A ping with an empty payload is valid while a length of 0 is not, so the length counts the
  // type byte too.
  const std::vector<std::uint8_t> zeroLength = {0, 0, 0, 0, 8};
  bytes.insert(bytes.end(), zeroLength.begin(), zeroLength.end());
  // This valid ping follows the broken header. If the loop read on, it would be recorded as a
  // second frame.
  const auto later = encodeAll({{MessageType::ping, {}}});
  bytes.insert(bytes.end(), later.begin(), later.end());
  testing::SendTally tally;
  // Everything goes out as one piece, so the later ping is already on its way when the framing
  // breaks.
  testing::sendInPieces(*link.client, bytes, bytes.size(), tally);
  ASSERT_TRUE(link.queue().runUntil([&] { return link.recorder.sawState(Kind::failed); }));
  std::lock_guard lock(link.recorder.mutex);
  EXPECT_EQ(link.recorder.frames.size(), 1u) << "the frame before the broken header still counts";
  EXPECT_EQ(link.recorder.states.back().error, NetworkError::posix(EBADMSG));
  EXPECT_FALSE(link.connection->isReady());
}

TEST(KelmoraConnection, NewAttachSilencesTheEarlierTransportEvenWithItsCompletionQueued) {
  Link link;
  ASSERT_TRUE(link.connect());
  // link.client is replaced further down, so this keeps the first transport alive until the end of
  // the test.
  auto firstClient = link.client;
  // Hold the connection's queue so the first transport's next receive completion waits behind it.
  std::promise<void> release;
  std::promise<void> holding;
  link.connection->queue().async([&] {
    holding.set_value();
    release.get_future().wait();
  });
  // Waits until the blocking task is really running; otherwise the old receive completion could
  // get in before it.
  holding.get_future().wait();
  testing::SendTally tally;
  testing::sendInPieces(*firstClient, encodeAll({{MessageType::hello, payloadOf(10, 1)}}), 1 << 20, tally);
  ASSERT_TRUE(link.queue().runUntil([&] { return tally.done(); }));

  // The attach runs on this thread while the held queue has the old completion pending.
  Recorder second(link.queue());
  // connect() cannot be used here: it waits for the ready state, which cannot be reported while
  // the connection's queue is held.
  link.client = TlsConnection::makeClient(link.server->endpoint(), testing::acceptingClientParameters());
  link.client->start(link.queue().executor());
  auto accepted = link.server->accept();
  ASSERT_TRUE(accepted);
  const auto generationBefore = link.connection->sessionGeneration();
  link.connection->attach(accepted, second.stateHandler(), second.frameHandler());
  // The generation goes up inside attach() itself, before the held queue moves on, so older work
  // can be told apart once it runs.
  EXPECT_EQ(link.connection->sessionGeneration(), generationBefore + 1);
  // Only now can the old completion run, and it finds the new transport already attached.
  release.set_value();

  ASSERT_TRUE(link.queue().runUntil([&] { return second.sawState(Kind::ready); }));
  testing::sendInPieces(*link.client, encodeAll({{MessageType::ping, {}}}), 1 << 20, tally);
  ASSERT_TRUE(link.queue().runUntil([&] { return second.frameCount() == 1; }));
  // Drains what is already queued before the checks below that nothing more arrived.
  link.connection->queue().sync([] {});
  {
    std::lock_guard firstLock(link.recorder.mutex);
    EXPECT_TRUE(link.recorder.frames.empty()) << "the old transport's frame was dropped";
    EXPECT_EQ(link.recorder.states.back().kind, Kind::ready) << "nothing after its ready state was reported";
  }
  {
    std::lock_guard secondLock(second.mutex);
    EXPECT_EQ(second.frames, (std::vector<Frame>{{MessageType::ping, {}}}));
  }
  // The second recorder is destroyed before the link, so the link's destructor would silence the
  // handlers too late for it. That is why the same two steps are done here.
  link.connection->cancel();
  link.connection->queue().sync([] {});
}

// A cancel by the connection's own side stays silent, whereas the peer ending the stream is
// reported as cancelled.
TEST(KelmoraConnection, CancelDuringAPendingReceiveReportsNothing) {
  Link link;
  ASSERT_TRUE(link.connect());
  link.connection->cancel();
  testing::SendTally tally;
  testing::sendInPieces(*link.client, encodeAll({{MessageType::ping, {}}}), 1 << 20, tally);
  // The result is not checked, because a cancelled receiver may keep this send from completing.
  link.queue().runUntil([&] { return tally.done(); });
  link.connection->queue().sync([] {});
  // The predicate is never true, so this runs the queue for the full 50 ms and gives a late report
  // time to show up.
  link.queue().runUntil([] { return false; }, std::chrono::milliseconds(50));
  std::lock_guard lock(link.recorder.mutex);
  EXPECT_TRUE(link.recorder.frames.empty());
  EXPECT_EQ(link.recorder.states.back().kind, Kind::ready) << "nothing after its ready state was reported";
}

}  // namespace
}  // namespace kelmora
