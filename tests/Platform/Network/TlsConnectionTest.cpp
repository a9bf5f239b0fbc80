// Guards the TLS transport against faults the link cannot see from above: bytes lost, reordered or
// duplicated across record and receive boundaries, a protocol older than TLS 1.3 slipping through,
// exporter bytes that differ between the two ends, and callbacks arriving after cancel.

#include "Platform/Network/TlsConnection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "Platform/Network/TlsListener.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Network/LoopbackServer.hpp"
#include "tests/Support/Network/TestIdentity.hpp"

namespace kelmora {
namespace {

using testing::LoopbackServer;
using Kind = ConnectionState::Kind;

// Runs real TLS connections over loopback and compares what leaves one end with what reaches the
// other. Most tests open a Pair, which starts a listener, a client and the accepted end, and waits
// until both ends are ready; tests of a failing or unfinished handshake build the ends by hand.
// Callbacks are handed from network threads to a test queue and run when the test turns it, so a
// result is awaited with runUntil before it is checked. Objects that callbacks capture by
// reference must outlive the connections' use of them.
std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The shift makes one 256-byte block differ from the next, so a displaced block shows. With
    // seed 7, byte 0 is 7 and byte 256 is 6, where the product alone would give 7 again.
    bytes[i] = static_cast<std::uint8_t>((i * 131 + seed) ^ (i >> 8));
  }
  return bytes;
}

// A ready client/server pair over one loopback listener; both ends run on the server's queue.
struct Pair {
  std::unique_ptr<LoopbackServer> server;
  std::shared_ptr<TlsConnection> client;
  std::shared_ptr<TlsConnection> accepted;
  std::vector<std::uint8_t> leafSeenByClient;
  std::vector<ConnectionState> clientStates;
  std::vector<ConnectionState> serverStates;

  testing::TestQueue& queue() { return server->queue(); }

  // The network threads that handed each end's callbacks to the queue. The executors share them with the
  // pair: an I/O thread may still be inside one while the pair and its connections go.
  struct ThreadNotes {
    // Guards the set, which network threads fill while the test thread may read it.
    std::mutex mutex;
    std::set<std::thread::id> threads;
  };
  std::shared_ptr<ThreadNotes> clientThreads = std::make_shared<ThreadNotes>();
  std::shared_ptr<ThreadNotes> serverThreads = std::make_shared<ThreadNotes>();

  // `beforeServerStart` sees the accepted end before it starts (for what must be set before).
  bool open(const std::string& host = "127.0.0.1",
            const std::function<void(TlsConnection&)>& beforeServerStart = {},
            TlsConnection::IoThread clientThread = TlsConnection::IoThread::shared) {
    server = LoopbackServer::make(host);
    if (!server) {
      return false;
    }
    // The verifier keeps a pointer into this pair, and the state handlers below capture it too, so
    // a Pair must stay where it is once opened.
    client = TlsConnection::makeClient(server->endpoint(),
                                       testing::acceptingClientParameters(&leafSeenByClient), clientThread);
    // Set before start, or the first state, preparing, could be missed.
    client->setStateHandler([this](const ConnectionState& state) { clientStates.push_back(state); });
    client->start(noting(clientThreads));
    // The client has to be started by now, since the listener has nothing to hand over until
    // someone connects.
    accepted = server->accept();
    if (!accepted) {
      return false;
    }
    accepted->setStateHandler([this](const ConnectionState& state) { serverStates.push_back(state); });
    if (beforeServerStart) beforeServerStart(*accepted);
    accepted->start(noting(serverThreads));
    // Only the latest state counts, so an end that was ready and then failed does not pass as
    // ready.
    auto sawReady = [](const std::vector<ConnectionState>& states) {
      return !states.empty() && states.back().kind == Kind::ready;
    };
    // Both ends are awaited because a TLS 1.3 client finishes its handshake before the server has
    // read the client's last message.
    return queue().runUntil([&] { return sawReady(clientStates) && sawReady(serverStates); });
  }

  // Wraps the queue's executor so that the calling thread is noted before the work is passed on.
  // What is recorded is the thread that hands work over, not the one that later runs it.
  CallbackExecutor noting(const std::shared_ptr<ThreadNotes>& notes) {
    return [notes, executor = queue().executor()](std::function<void()> work) {
      {
        // The lock covers the note alone and is released before the queue's executor is called, so
        // the two locks are never nested.
        std::lock_guard lock(notes->mutex);
        notes->threads.insert(std::this_thread::get_id());
      }
      executor(std::move(work));
    };
  }
  // Returns a copy made under the lock, so the caller can walk it while network threads go on
  // adding to the original.
  static std::set<std::thread::id> threadsOf(const std::shared_ptr<ThreadNotes>& notes) {
    std::lock_guard lock(notes->mutex);
    return notes->threads;
  }
};

TEST(TlsConnection, NegotiatesTls13AndShowsTheServerLeafToTheClientVerifier) {
  Pair pair;
  ASSERT_TRUE(pair.open());
  // 0x0304 is the number TLS 1.3 has on the wire.
  EXPECT_EQ(pair.client->tlsProtocolVersion(), 0x0304);
  EXPECT_EQ(pair.accepted->tlsProtocolVersion(), 0x0304);
  // The leaf given to the verifier, the one the client reports afterwards and the server's own
  // certificate must be the same bytes.
  EXPECT_EQ(pair.leafSeenByClient, pair.server->identity().certificate);
  EXPECT_EQ(pair.client->peerCertificate(), pair.server->identity().certificate);
  EXPECT_FALSE(pair.accepted->peerCertificate().has_value()) << "the listener asks for no client certificate";
  ASSERT_GE(pair.clientStates.size(), 2u);
  EXPECT_EQ(pair.clientStates[0].kind, Kind::preparing);
  EXPECT_EQ(pair.clientStates[1].kind, Kind::ready);
  // The client's remote address and the accepted end's local address both name the listener's
  // endpoint.
  EXPECT_EQ(pair.client->remoteEndpoint(), pair.server->endpoint());
  EXPECT_EQ(pair.accepted->localEndpoint(), pair.server->endpoint());
}

// A client on a thread of its own (a scripted phone's, standing for a device of its own) shares that
// thread with no other connection, the other end of its own link included, and moves its bytes as any.
TEST(TlsConnection, AClientOnAThreadOfItsOwnSharesItWithNoOtherConnection) {
  // All three pairs stay open until the end. A thread id can be used again once its thread has
  // ended, so comparing ids is only sound while the threads live.
  Pair first;
  Pair second;
  Pair shared;
  ASSERT_TRUE(first.open("127.0.0.1", {}, TlsConnection::IoThread::own));
  ASSERT_TRUE(second.open("127.0.0.1", {}, TlsConnection::IoThread::own));
  ASSERT_TRUE(shared.open());
  const auto up = patternBytes(3 << 20, 5);
  const auto down = patternBytes(1 << 20, 77);
  for (Pair* pair : {&first, &second}) {
    testing::SendTally upTally;
    testing::SendTally downTally;
    // Both directions are queued before either is read, so traffic crosses: three pieces of 1 MiB
    // go up while sixteen of 64 KiB come down.
    testing::sendInPieces(*pair->client, up, 1 << 20, upTally);
    testing::sendInPieces(*pair->accepted, down, 64 * 1024, downTally);
    EXPECT_EQ(testing::receiveBytes(*pair->accepted, pair->queue(), up.size(), 1, 256 * 1024), up);
    EXPECT_EQ(testing::receiveBytes(*pair->client, pair->queue(), down.size(), 1, 256 * 1024), down);
    ASSERT_TRUE(pair->queue().runUntil([&] { return upTally.done() && downTally.done(); }));
    EXPECT_FALSE(upTally.failed || downTally.failed);
  }

  const auto firstThreads = first.threadsOf(first.clientThreads);
  const auto secondThreads = second.threadsOf(second.clientThreads);
  ASSERT_EQ(firstThreads.size(), 1u) << "one thread carries the connection";
  ASSERT_EQ(secondThreads.size(), 1u);
  EXPECT_NE(*firstThreads.begin(), *secondThreads.begin());
  // Collects every thread the two clients must not use: those of the client on the shared kind,
  // and those of the accepted ends of all three pairs, their own peers included.
  std::set<std::thread::id> others = shared.threadsOf(shared.clientThreads);
  for (Pair* pair : {&first, &second, &shared}) {
    const auto serverThreads = pair->threadsOf(pair->serverThreads);
    others.insert(serverThreads.begin(), serverThreads.end());
  }
  EXPECT_FALSE(others.contains(*firstThreads.begin()));
  EXPECT_FALSE(others.contains(*secondThreads.begin()));
}

// One way of cutting a stream, in bytes: how much goes each way, the size of a send, and the
// bounds given to a receive.
struct SplitCase {
  std::size_t total;
  std::size_t sendPiece;
  std::size_t receiveMinimum;
  std::size_t receiveMaximum;
};

class TlsConnectionSplits : public ::testing::TestWithParam<SplitCase> {};

// Bytes cross record boundaries (16 KiB), read chunks (64 KiB) and receive bounds intact, both ways.
TEST_P(TlsConnectionSplits, DeliversEveryByteInOrderBothWays) {
  const auto split = GetParam();
  Pair pair;
  ASSERT_TRUE(pair.open());
  const auto up = patternBytes(split.total, 7);
  const auto down = patternBytes(split.total, 91);
  testing::SendTally upTally;
  testing::SendTally downTally;
  // The two directions carry different seeds, so bytes echoed back or delivered to the wrong end
  // would not compare equal.
  testing::sendInPieces(*pair.client, up, split.sendPiece, upTally);
  testing::sendInPieces(*pair.accepted, down, split.sendPiece, downTally);
  EXPECT_EQ(testing::receiveBytes(*pair.accepted, pair.queue(), up.size(), split.receiveMinimum,
                                  split.receiveMaximum),
            up);
  EXPECT_EQ(testing::receiveBytes(*pair.client, pair.queue(), down.size(), split.receiveMinimum,
                                  split.receiveMaximum),
            down);
  // The last byte can arrive before its sender's completion has run. The tallies are locals that
  // those completions write to, so they are awaited here.
  ASSERT_TRUE(pair.queue().runUntil([&] { return upTally.done() && downTally.done(); }));
  EXPECT_FALSE(upTally.failed);
  EXPECT_FALSE(downTally.failed);
}

// The sizes sit around the boundaries. 16383 and 16385 are one byte under and over a record, and
// 65539 is three over a read chunk. 5000 bytes in pieces of 7 make 715 sends, the last of 2 bytes,
// and 300000 bytes with both bounds at 100000 make three exact receives.
INSTANTIATE_TEST_SUITE_P(
    Splits, TlsConnectionSplits,
    ::testing::Values(SplitCase{1000, 1, 1, 1}, SplitCase{5000, 7, 3, 11},
                      SplitCase{70000, 16383, 1, 1 << 20}, SplitCase{70000, 16385, 16384, 16384},
                      SplitCase{300000, 65539, 100000, 100000}, SplitCase{1 << 21, 1 << 20, 1, 1 << 20}),
    [](const auto& info) {
      const auto& split = info.param;
      // The name must be unique and hold only letters, digits and underscores, for instance
      // 5000bytes_pieces7_receive3to11.
      return std::to_string(split.total) + "bytes_pieces" + std::to_string(split.sendPiece) + "_receive" +
             std::to_string(split.receiveMinimum) + "to" + std::to_string(split.receiveMaximum);
    });

// Messages of a 4-byte big-endian length and that many bytes; a length of 0 names no message.
std::optional<std::size_t> lengthPrefixed(std::span<const std::uint8_t> prefix) {
  // Each byte is widened before it is shifted, so a high first byte cannot overflow an int. The
  // prefix must hold at least 4 bytes. The result counts the prefix too: 00 10 00 01 is a length
  // of 1048577 and returns 1048581.
  const std::size_t length = (std::size_t{prefix[0]} << 24) | (std::size_t{prefix[1]} << 16) |
                             (std::size_t{prefix[2]} << 8) | std::size_t{prefix[3]};
  if (length == 0) return std::nullopt;
  return 4 + length;
}

// Builds the stream that lengthPrefixed takes apart again. A length of 0 adds a bare prefix with
// no body.
std::vector<std::uint8_t> messagesOf(const std::vector<std::size_t>& lengths) {
  std::vector<std::uint8_t> stream;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const std::size_t length = lengths[i];
    // Writes the highest byte first: 70000 becomes 00 01 11 70.
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(length >> shift));
    // The body is seeded with the message's index, so neighbours of equal length still differ and
    // a swap would show.
    const auto body = patternBytes(length, static_cast<std::uint8_t>(i));
    stream.insert(stream.end(), body.begin(), body.end());
  }
  return stream;
}

// The sizes of the whole messages a receive's content is made of; nothing when it ends inside one.
std::optional<std::vector<std::size_t>> wholeMessages(std::span<const std::uint8_t> content) {
  std::vector<std::size_t> lengths;
  // Walks from prefix to prefix. Content of 16 bytes holding bodies of 5 and 3 gives {5, 3}, and
  // empty content gives an empty list, which counts as whole.
  while (!content.empty()) {
    // Fewer than 4 bytes left means the cut fell inside a prefix.
    if (content.size() < 4) return std::nullopt;
    const auto size = lengthPrefixed(content.first(4));
    // Covers a prefix that names no message and a body that runs past the end of the content.
    if (!size || *size > content.size()) return std::nullopt;
    lengths.push_back(*size - 4);
    content = content.subspan(*size);
  }
  return lengths;
}

// The lengths are those of the bodies, without the 4-byte prefix that messagesOf puts before each
// one.
struct MessageCase {
  const char* name;
  std::vector<std::size_t> lengths;
  std::size_t sendPiece;
  std::size_t receiveMaximum;
  // The messages from this index on may arrive in pieces (larger than the read-ahead, or behind a
  // prefix that names no message); every receive before them must hold whole messages.
  std::size_t piecesFrom;  // index of the first message that may be cut
};

class TlsConnectionMessages : public ::testing::TestWithParam<MessageCase> {};

// Cut across sends and records however they come, the messages arrive whole, each receive starting and
// ending at a message boundary, and no byte is lost, doubled or reordered; a message larger than the
// read-ahead, or the bytes after a prefix that names no message, still arrive in order, in pieces.
TEST_P(TlsConnectionMessages, ReceivesHandOutWholeMessagesAndEveryByte) {
  const auto& param = GetParam();
  Pair pair;
  // The message rule is set through the hook because it has to be in place before the accepted end
  // starts.
  ASSERT_TRUE(
      pair.open("127.0.0.1", [](TlsConnection& server) { server.setMessageLength(4, lengthPrefixed); }));
  const auto stream = messagesOf(param.lengths);
  testing::SendTally tally;
  testing::sendInPieces(*pair.client, stream, param.sendPiece, tally);
  std::size_t wholePrefix = 0;  // bytes of the messages that must arrive whole
  // Adds up the messages ahead of the first one that may be cut, prefixes included. With lengths
  // 10, 3 MiB and 10 and a cut allowed from index 1, that is 14 bytes. When the index equals the
  // number of messages, the whole stream counts.
  for (std::size_t i = 0; i < param.piecesFrom && i < param.lengths.size(); ++i)
    wholePrefix += 4 + param.lengths[i];

  std::vector<std::uint8_t> received;
  std::vector<std::size_t> cutAt;  // offsets where a receive ended inside the whole-message part
  bool receiving = false;
  while (received.size() < stream.size()) {
    if (!receiving) {
      receiving = true;
      // With a minimum of 1 the receive itself could end after any byte, so only the message rule
      // can keep it on a boundary.
      pair.accepted->receive(1, param.receiveMaximum,
                             [&](std::vector<std::uint8_t> content, bool, std::optional<NetworkError> error) {
                               EXPECT_FALSE(error);
                               // The received bytes do not yet include this content, so the sum is
                               // where this receive ends and the noted offset is where it began. A
                               // receive that ends beyond the whole-message part is not checked.
                               if (received.size() + content.size() <= wholePrefix && !wholeMessages(content))
                                 cutAt.push_back(received.size());
                               received.insert(received.end(), content.begin(), content.end());
                               // Returns the buffer to the connection. It comes after the copy,
                               // because the content is moved away here.
                               pair.accepted->recycle(std::move(content));
                               // Cleared last, so the next receive is started by the loop and not
                               // from inside this callback.
                               receiving = false;
                             });
    }
    ASSERT_TRUE(pair.queue().runUntil([&] { return !receiving; }))
        << received.size() << " of " << stream.size();
  }
  // Compared as a plain truth value, so a failure does not print megabytes of bytes.
  EXPECT_TRUE(received == stream) << "the bytes differ from what was sent";
  // The text after the check is evaluated only when it fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(cutAt.empty()) << "a receive ended inside a message at " << cutAt.front();
  ASSERT_TRUE(pair.queue().runUntil([&] { return tally.done(); }));
}

// A message of 1 MiB + 1 takes 1048581 bytes with its prefix. Three fit in 4 MiB and a fourth
// would be 20 bytes too many, so it has to wait. Of the 70004-byte ones, fourteen fit in 1 MiB. A
// send piece of 1 MiB + 5 is exactly one such large message, while 16383 cuts them at shifting
// places.
INSTANTIATE_TEST_SUITE_P(
    Messages, TlsConnectionMessages,
    ::testing::Values(
        MessageCase{
            "chunksCutByRecords", {5, (1 << 20) + 1, 3, 70000, (1 << 20) + 1, 1 << 21, 1}, 16383, 4 << 20, 7},
        MessageCase{
            "chunksSentWhole", {(1 << 20) + 1, (1 << 20) + 1, (1 << 20) + 1, 9}, (1 << 20) + 5, 4 << 20, 4},
        MessageCase{"tinyMessagesInOneSend", std::vector<std::size_t>(3000, 2), 1 << 20, 4 << 20, 3000},
        // Whole messages fill the inbox and the next one's length says it will not fit: it waits for
        // the next receive, with several large frames or many middling ones in the inbox.
        MessageCase{"framesPastTheInboxEnd", std::vector<std::size_t>(14, (1 << 20) + 1), (1 << 20) + 5,
                    4 << 20, 14},
        MessageCase{"middlingFramesPastTheInboxEnd", std::vector<std::size_t>(60, 70000), 300000, 1 << 20,
                    60},
        MessageCase{"largerThanTheReadAhead", {10, 3 << 20, 10}, 65536, 1 << 20, 1},
        MessageCase{"prefixThatNamesNone", {100, 0, 5000}, 777, 1 << 20, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TlsConnection, ReceiveWaitsForTheMinimumAndNeverExceedsTheMaximum) {
  Pair pair;
  ASSERT_TRUE(pair.open());
  std::vector<std::vector<std::uint8_t>> pieces;
  // Both receives are queued before any byte is sent, and they must be served in the order they
  // were asked for.
  pair.accepted->receive(10, 12, [&](std::vector<std::uint8_t> content, bool, std::optional<NetworkError>) {
    pieces.push_back(std::move(content));
  });
  pair.accepted->receive(1, 100, [&](std::vector<std::uint8_t> content, bool, std::optional<NetworkError>) {
    pieces.push_back(std::move(content));
  });
  testing::SendTally tally;
  testing::sendInPieces(*pair.client, patternBytes(4, 1), 4, tally);
  ASSERT_TRUE(pair.queue().runUntil([&] { return tally.done(); }));
  pair.queue().drain();
  EXPECT_TRUE(pieces.empty()) << "4 bytes do not satisfy a minimum of 10";
  // Brings the total to 20 bytes: the first receive takes its maximum of 12, and the second is
  // content with the 8 that are left.
  testing::sendInPieces(*pair.client, patternBytes(16, 2), 16, tally);
  ASSERT_TRUE(pair.queue().runUntil([&] { return pieces.size() == 2; }));
  EXPECT_EQ(pieces[0].size(), 12u);
  EXPECT_EQ(pieces[1].size(), 8u);
}

TEST(TlsConnection, SendBufferReusesTheMemoryOfASentFrameWithoutTouchingItsBytes) {
  Pair pair;
  ASSERT_TRUE(pair.open());
  constexpr std::size_t size = 1 << 20;
  std::vector<std::uint8_t> received;
  // Reads again from its own completion. It is a named std::function so that the lambda can call
  // itself.
  std::function<void()> read = [&] {
    pair.accepted->receive(1, size,
                           [&](std::vector<std::uint8_t> content, bool, std::optional<NetworkError>) {
                             received.insert(received.end(), content.begin(), content.end());
                             // Stops once all three frames are in, so no receive is left pending
                             // that refers to these locals.
                             if (received.size() < 2 * size + 100) read();
                           });
  };
  read();
  int sent = 0;
  const auto send = [&](std::vector<std::uint8_t> frame) {
    // An error adds 100, so the waits for exactly 1 or 3 cannot be met by a failed send.
    pair.client->send(std::move(frame), [&](std::optional<NetworkError> error) { sent += error ? 100 : 1; });
  };
  auto first = pair.client->sendBuffer(size);
  ASSERT_EQ(first.size(), size);
  // Moving a vector keeps its memory in place, so this address can be compared after the frame has
  // been given away.
  const auto* memory = first.data();
  const auto firstBytes = patternBytes(size, 1);
  std::copy(firstBytes.begin(), firstBytes.end(), first.begin());
  send(std::move(first));
  // The memory can come back only after the frame is sent, so the second buffer is asked for after
  // this completion.
  ASSERT_TRUE(pair.queue().runUntil([&] { return sent == 1; }));

  auto second = pair.client->sendBuffer(size);
  EXPECT_EQ(second.data(), memory) << "the sent frame's memory comes back";
  ASSERT_EQ(second.size(), size);
  // The reused memory gets another pattern. If the connection still needed the old bytes, the
  // first frame would arrive damaged.
  const auto secondBytes = patternBytes(size, 2);
  std::copy(secondBytes.begin(), secondBytes.end(), second.begin());
  send(std::move(second));
  auto small = pair.client->sendBuffer(100);
  EXPECT_EQ(small.size(), 100u);
  std::fill(small.begin(), small.end(), 7);
  send(std::move(small));
  ASSERT_TRUE(pair.queue().runUntil([&] { return sent == 3 && received.size() == 2 * size + 100; }));
  EXPECT_TRUE(std::equal(firstBytes.begin(), firstBytes.end(), received.begin()));
  // The second frame must start exactly one frame into the stream, with the small one behind it.
  EXPECT_TRUE(std::equal(secondBytes.begin(), secondBytes.end(), received.begin() + size));
  EXPECT_EQ(received.back(), 7);
}

// A borrowed send is read where it lies: its bytes go out in order among the others, also when the
// socket takes a large one in several writes, and the connection lets its owner go once they are sent.
TEST(TlsConnection, BorrowedSendsGoOutInOrderAndTheirOwnerIsLetGoOnceSent) {
  Pair pair;
  ASSERT_TRUE(pair.open());
  const auto before = patternBytes(1000, 1);
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(patternBytes(4 << 20, 2));
  // A copy to compare with later, since the original may be freed as soon as it is sent.
  const std::vector<std::uint8_t> expected = *owned;
  // Watches the bytes without keeping them alive.
  const std::weak_ptr<const std::vector<std::uint8_t>> watch = owned;
  const auto after = patternBytes(3000, 3);
  std::vector<int> completions;
  pair.client->send(before,
                    [&](std::optional<NetworkError> error) { completions.push_back(error ? -1 : 1); });
  pair.client->send(std::span<const std::uint8_t>(*owned), owned,
                    [&](std::optional<NetworkError> error) { completions.push_back(error ? -1 : 2); });
  // From here the connection's hold on the owner is all that keeps the borrowed bytes valid.
  owned.reset();
  pair.client->send(after, [&](std::optional<NetworkError> error) { completions.push_back(error ? -1 : 3); });
  const auto received = testing::receiveBytes(*pair.accepted, pair.queue(),
                                              before.size() + expected.size() + after.size(), 1, 1 << 20);
  ASSERT_EQ(received.size(), before.size() + expected.size() + after.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), received.begin()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.begin() + before.size()));
  EXPECT_TRUE(
      std::equal(after.begin(), after.end(), received.end() - static_cast<std::ptrdiff_t>(after.size())));
  ASSERT_TRUE(pair.queue().runUntil([&] { return completions.size() == 3; }));
  // Completions follow the order of the sends, though the middle one is far larger; a failed send
  // would leave -1 in its place.
  EXPECT_EQ(completions, (std::vector<int>{1, 2, 3}));
  // By the time the completions have run, the connection must have let go of the bytes.
  EXPECT_TRUE(watch.expired());
}

// A connection cancelled with a borrowed send still queued lets the owner go without a completion.
TEST(TlsConnection, CancelLetsGoOfTheOwnerOfAQueuedBorrowedSend) {
  auto server = LoopbackServer::make();
  ASSERT_TRUE(server);
  auto client = TlsConnection::makeClient(server->endpoint(), testing::acceptingClientParameters());
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(patternBytes(100, 4));
  const std::weak_ptr<const std::vector<std::uint8_t>> watch = owned;
  bool called = false;
  // Made before the call, because the order in which arguments are evaluated is not fixed and the
  // owner may already have been moved from.
  const std::span<const std::uint8_t> content(*owned);
  // Sent before start, and the accepted end is never started, so the handshake cannot finish and
  // the send is still queued when cancel comes.
  client->send(content, std::move(owned), [&](std::optional<NetworkError>) { called = true; });
  client->start(server->queue().executor());
  client->cancel();
  EXPECT_TRUE(server->queue().runUntil([&] { return watch.expired(); }));
  // Gives a stray completion the chance to run before its absence is checked.
  server->queue().drain();
  EXPECT_FALSE(called);
}

TEST(TlsConnection, SendsBeforeReadyWaitForTheHandshake) {
  auto server = LoopbackServer::make();
  ASSERT_TRUE(server);
  auto client = TlsConnection::makeClient(server->endpoint(), testing::acceptingClientParameters());
  const auto early = patternBytes(3000, 5);
  testing::SendTally tally;
  // Queues three sends of 1000 bytes while there is not even a socket connection to carry them.
  testing::sendInPieces(*client, early, 1000, tally);
  client->start(server->queue().executor());
  auto accepted = server->accept();
  ASSERT_TRUE(accepted);
  accepted->start(server->queue().executor());
  EXPECT_EQ(testing::receiveBytes(*accepted, server->queue(), early.size(), 1, 1 << 20), early);
  ASSERT_TRUE(server->queue().runUntil([&] { return tally.done(); }));
  EXPECT_FALSE(tally.failed);
}

TEST(TlsConnection, PeerCancelEndsTheStreamAfterTheLastBytes) {
  Pair pair;
  ASSERT_TRUE(pair.open());
  testing::SendTally tally;
  testing::sendInPieces(*pair.accepted, patternBytes(10, 3), 10, tally);
  // The bytes must be out before the cancel, which would otherwise drop a send that is still
  // queued.
  ASSERT_TRUE(pair.queue().runUntil([&] { return tally.done(); }));
  pair.accepted->cancel();
  std::vector<std::uint8_t> received;
  bool complete = false;
  std::optional<NetworkError> error;
  // Asks for more than will ever come: the end of the stream releases the receive with what arrived.
  pair.client->receive(
      100, 100,
      [&](std::vector<std::uint8_t> content, bool isComplete, std::optional<NetworkError> receiveError) {
        received = std::move(content);
        complete = isComplete;
        error = std::move(receiveError);
      });
  // Waits for an error as well, so a broken stream shows in the checks below and not as a timeout.
  ASSERT_TRUE(pair.queue().runUntil([&] { return complete || error; }));
  // Only 10 bytes come although the receive asked for at least 100: the end of the stream
  // overrides the minimum.
  EXPECT_EQ(received, patternBytes(10, 3));
  EXPECT_TRUE(complete);
  EXPECT_FALSE(error.has_value());
  // A receive asked for after the end still completes, with no content and the end marked, so a
  // reader that asks once more does not hang.
  bool againComplete = false;
  pair.client->receive(1, 10,
                       [&](std::vector<std::uint8_t> content, bool isComplete, std::optional<NetworkError>) {
                         againComplete = isComplete && content.empty();
                       });
  EXPECT_TRUE(pair.queue().runUntil([&] { return againComplete; }));
}

TEST(TlsConnection, CancelDropsQueuedCompletionsAndReportsOnlyCancelled) {
  Pair pair;
  ASSERT_TRUE(pair.open());
  // Lets earlier reports run first, so the count taken next is settled.
  pair.queue().drain();
  const auto statesBefore = pair.clientStates.size();
  bool receiveCalled = false;
  pair.client->receive(
      1, 100, [&](std::vector<std::uint8_t>, bool, std::optional<NetworkError>) { receiveCalled = true; });
  bool sendCalled = false;
  pair.accepted->send(patternBytes(5, 1), [&](std::optional<NetworkError>) { sendCalled = true; });
  // Both completions are now handed to the queue but have not run.
  ASSERT_TRUE(pair.queue().waitForPending(2));
  // The queue is turned by this same thread, so neither completion can run before the cancel. The
  // client's receive must then be dropped although it was already handed over.
  pair.client->cancel();
  // The send belongs to the other end, which is not cancelled, so its completion still runs and
  // shows that the queue has moved on.
  pair.queue().runUntil([&] { return sendCalled && pair.clientStates.size() > statesBefore; });
  pair.queue().drain();
  EXPECT_FALSE(receiveCalled);
  ASSERT_EQ(pair.clientStates.size(), statesBefore + 1);
  EXPECT_EQ(pair.clientStates.back().kind, Kind::cancelled);
  bool lateCalled = false;
  // Sending and receiving on a cancelled connection is allowed; the calls simply never complete.
  pair.client->send(patternBytes(1, 1), [&](std::optional<NetworkError>) { lateCalled = true; });
  pair.client->receive(
      1, 1, [&](std::vector<std::uint8_t>, bool, std::optional<NetworkError>) { lateCalled = true; });
  // The condition is never true, so the queue turns for the full 50 ms, time enough for a late
  // callback to show itself.
  pair.queue().runUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(lateCalled);
  EXPECT_EQ(pair.clientStates.size(), statesBefore + 1);
}

TEST(TlsConnection, RemovedStateHandlerHearsNothingMore) {
  Pair pair;
  ASSERT_TRUE(pair.open());
  // Reports already queued must be delivered before the count, or they would look like news after
  // the handler was removed.
  pair.queue().drain();
  const auto before = pair.clientStates.size();
  pair.client->setStateHandler(nullptr);
  pair.client->cancel();
  pair.queue().runUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(pair.clientStates.size(), before);
}

TEST(TlsConnection, BothEndsExportTheSameKeyingMaterialAndAnotherConnectionDiffers) {
  const std::string label = "EXPORTER-test-label";
  const std::vector<std::uint8_t> context = patternBytes(19, 4);
  Pair first;
  ASSERT_TRUE(first.open());
  // Each end derives the bytes on its own from the session's secrets, and they match only for
  // equal label, context and length.
  const auto clientSide = first.client->exportKeyingMaterial(label, context, 32);
  const auto serverSide = first.accepted->exportKeyingMaterial(label, context, 32);
  ASSERT_TRUE(clientSide && serverSide);
  EXPECT_EQ(clientSide->size(), 32u);
  EXPECT_EQ(*clientSide, *serverSide);
  // The same label with a context of another seed must give other bytes.
  const auto otherContext = first.client->exportKeyingMaterial(label, patternBytes(19, 5), 32);
  ASSERT_TRUE(otherContext);
  EXPECT_NE(*otherContext, *clientSide);

  // A new handshake has new secrets, so the same label and context must not repeat the first
  // connection's bytes.
  Pair second;
  ASSERT_TRUE(second.open());
  const auto secondSide = second.client->exportKeyingMaterial(label, context, 32);
  ASSERT_TRUE(secondSide);
  EXPECT_NE(*secondSide, *clientSide);
}

TEST(TlsConnection, ExporterRefusesAConnectionThatIsNotReady) {
  // Never started, so nothing contacts this address and the refusal comes from the connection's
  // own state.
  auto client = TlsConnection::makeClient({"127.0.0.1", 9}, testing::acceptingClientParameters());
  const auto exported = client->exportKeyingMaterial("label", {}, 32);
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error(), NetworkError::posix(ENOTCONN));
}

TEST(TlsConnection, RejectingVerifierFailsTheHandshakeOnBothEnds) {
  auto server = LoopbackServer::make();
  ASSERT_TRUE(server);
  int calls = 0;
  TlsOptions options;
  // Counts its calls, so the check below can tell one refusal from a handshake that was tried
  // again.
  options.verifyPeer = [&](std::span<const std::uint8_t>) {
    ++calls;
    return false;
  };
  auto client = TlsConnection::makeClient(server->endpoint(), *TlsParameters::client(std::move(options)));
  client->start(server->queue().executor());
  auto accepted = server->accept();
  ASSERT_TRUE(accepted);
  accepted->start(server->queue().executor());
  ASSERT_TRUE(testing::waitForState(*client, server->queue(), Kind::failed));
  ASSERT_TRUE(testing::waitForState(*accepted, server->queue(), Kind::failed));
  EXPECT_EQ(calls, 1);
  // The domain separates a refused certificate from a plain socket error.
  EXPECT_EQ(client->state().error->domain, NetworkError::Domain::tls);
}

TEST(TlsConnection, ListenerThatRequiresAClientCertificateSeesOursAndRefusesNone) {
  std::vector<std::uint8_t> seenByServer;
  TlsOptions serverOptions;
  serverOptions.requirePeerCertificate = true;
  serverOptions.verifyPeer = [&](std::span<const std::uint8_t> leaf) {
    // Copied at once, since a span owns none of the bytes it shows.
    seenByServer.assign(leaf.begin(), leaf.end());
    return true;
  };
  auto server = LoopbackServer::make("127.0.0.1", serverOptions);
  ASSERT_TRUE(server);
  const auto clientIdentity = testing::makeSelfSignedP256("Loopback Client");
  TlsOptions withIdentity;
  withIdentity.identity = clientIdentity;
  // The client needs a verifier of its own, because the listener's certificate has to be accepted
  // before ours matters.
  withIdentity.verifyPeer = [](std::span<const std::uint8_t>) { return true; };
  auto client = TlsConnection::makeClient(server->endpoint(), *TlsParameters::client(withIdentity));
  client->start(server->queue().executor());
  auto accepted = server->accept();
  ASSERT_TRUE(accepted);
  accepted->start(server->queue().executor());
  ASSERT_TRUE(testing::waitForState(*accepted, server->queue(), Kind::ready));
  EXPECT_EQ(seenByServer, clientIdentity.certificate);
  EXPECT_EQ(accepted->peerCertificate(), clientIdentity.certificate);

  // A second client on the same listener, this time without an identity.
  auto anonymous = TlsConnection::makeClient(server->endpoint(), testing::acceptingClientParameters());
  anonymous->start(server->queue().executor());
  auto refused = server->accept();
  ASSERT_TRUE(refused);
  refused->start(server->queue().executor());
  // Only the listener's end is checked. A TLS 1.3 client may count itself ready before the server
  // has looked at its missing certificate.
  EXPECT_TRUE(testing::waitForState(*refused, server->queue(), Kind::failed));
}

TEST(TlsConnection, OpensslClientLimitedToTls12IsRefusedWhileTls13Connects) {
  auto server = LoopbackServer::make();
  ASSERT_TRUE(server);
  std::vector<std::shared_ptr<TlsConnection>> accepted;
  std::vector<ConnectionState> states;
  // Accepted connections are kept in the vector so that they live on after the handler returns.
  // Both runs below add to the same list of states.
  server->listener().setNewConnectionHandler([&](std::shared_ptr<TlsConnection> connection) {
    connection->setStateHandler([&](const ConnectionState& state) { states.push_back(state); });
    connection->start(server->queue().executor());
    accepted.push_back(std::move(connection));
  });
  const std::string target = "127.0.0.1:" + std::to_string(server->port());
  // s_client runs on its own thread of the machine while this thread keeps our listener's queue turning.
  auto run = [&](const char* version) {
    testing::ProcessResult result;
    std::thread child([&] {
      result = testing::runProcess({"openssl", "s_client", "-connect", target, version, "-brief"},
                                   std::chrono::seconds(10), "");
    });
    std::atomic<bool> finished = false;
    // The watcher waits for the child and then marks it finished, while this thread stays free to
    // turn the queue that the handshake's callbacks need.
    std::thread watcher([&] {
      child.join();
      finished = true;
      // Posted after the flag is set: the other way round, the wait could wake, see the flag unset
      // and sleep on.
      server->queue().executor()([] {});  // wakes the queue's wait
    });
    // Longer than the 10 seconds the process itself is given, so the process limit ends a hanging
    // run first.
    server->queue().runUntil([&] { return finished.load(); }, std::chrono::seconds(15));
    // Joined before returning, because both threads refer to locals here and the result is
    // complete only after the child has ended.
    watcher.join();
    return result;
  };

  const auto refused = run("-tls1_2");
  EXPECT_NE(refused.exitCode, 0) << refused.output;
  EXPECT_EQ(refused.output.find("Protocol version: TLSv1.2"), std::string::npos) << refused.output;
  // The listener's end reports its failure through the queue, possibly after the client process
  // has exited.
  ASSERT_TRUE(
      server->queue().runUntil([&] { return !states.empty() && states.back().kind == Kind::failed; }));
  EXPECT_EQ(states.back().error->domain, NetworkError::Domain::tls);

  // Uses the same listener, which must still take a proper client after refusing one.
  const auto accepted13 = run("-tls1_3");
  EXPECT_EQ(accepted13.exitCode, 0) << accepted13.output;
  EXPECT_NE(accepted13.output.find("TLSv1.3"), std::string::npos) << accepted13.output;
}

TEST(TlsConnection, WorksOverIpv6Loopback) {
  Pair pair;
  // A trial listener decides whether ::1 can be bound at all, so a machine without it skips the
  // test.
  if (!LoopbackServer::make("::1")) {
    GTEST_SKIP() << "no IPv6 loopback on this machine";
  }
  ASSERT_TRUE(pair.open("::1"));
  EXPECT_EQ(pair.client->remoteEndpoint()->host, "::1");
  const auto bytes = patternBytes(50000, 9);
  testing::SendTally tally;
  // 50000 bytes in pieces of 4096 make 13 sends, the last of 848 bytes.
  testing::sendInPieces(*pair.client, bytes, 4096, tally);
  EXPECT_EQ(testing::receiveBytes(*pair.accepted, pair.queue(), bytes.size(), 1, 1 << 20), bytes);
}

TEST(TlsConnection, RefusedTcpConnectWaitsWithTheError) {
  // A port bound without listening refuses every connect and stays ours for the whole test: a port
  // freed by a closed listener can be taken by another test's listener while the suite runs in parallel.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in bound{};
  // The port is left at zero, so the system picks a free one; getsockname below tells which.
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  socklen_t length = sizeof bound;
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  const std::uint16_t closedPort = ntohs(bound.sin_port);
  testing::TestQueue queue;
  auto client = TlsConnection::makeClient({"127.0.0.1", closedPort}, testing::acceptingClientParameters());
  client->start(queue.executor());
  // A refused connect leaves the client waiting, with the cause attached, and does not put it in
  // the failed state.
  ASSERT_TRUE(testing::waitForState(*client, queue, Kind::waiting));
  EXPECT_EQ(client->state().error, NetworkError::posix(ECONNREFUSED));
  // Closed only now, since the bound socket is what keeps the port from being taken while the
  // client tries it.
  close(holder);
}

TEST(TlsConnection, PeerThatNeverShakesHandsFailsWithTimeout) {
  TlsOptions options;
  // Set in the listener's options and short, so that the accepted end gives up quickly.
  options.handshakeTimeout = std::chrono::milliseconds(200);
  auto server = LoopbackServer::make("127.0.0.1", options);
  ASSERT_TRUE(server);
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server->port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The system completes the TCP connect by itself. No TLS byte ever follows, so the accepted end
  // waits for a handshake that does not begin.
  ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto accepted = server->accept();
  ASSERT_TRUE(accepted);
  accepted->start(server->queue().executor());
  ASSERT_TRUE(testing::waitForState(*accepted, server->queue(), Kind::failed));
  EXPECT_EQ(accepted->state().error, NetworkError::posix(ETIMEDOUT));
  // Held open until the timeout has been seen: closing earlier would end the handshake by a closed
  // stream instead.
  close(silent);
}

}  // namespace
}  // namespace kelmora
