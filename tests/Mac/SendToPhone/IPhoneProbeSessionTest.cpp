// Guards the send connection's reading and ending against faults a whole send does not show: an answer
// that comes before its wait and is lost, a frame handled after the frame before it in the same read
// ended the session, a second close (or a close after a failure) that ends the session again with
// another error, and a stream the phone closes while the computer waits for the decision that leaves
// the wait hanging. Real TLS over loopback; the phone's end is scripted byte by byte.
#include "Mac/SendToPhone/IPhoneProbeSession.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Shared/SendWire/IPhonePeerHandshakeJson.hpp"
#include "Shared/SendWire/IPhonePeerTransferDecision.hpp"
#include "tests/Support/Network/LoopbackServer.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using ErrorKind = MacToIPhoneSendSession::ProbeError::Kind;
using MacToIPhoneSendSession::Accept;

template <class T>
std::vector<std::uint8_t> frame(IPhonePeerWireType type, const T& value) {
  auto bytes = IPhonePeerHandshake::encodeJSON(type, value);
  EXPECT_TRUE(bytes);
  return bytes.value_or(std::vector<std::uint8_t>{});
}

std::vector<std::uint8_t> rawFrame(IPhonePeerWireType type, std::string_view payload) {
  auto bytes = IPhonePeerHandshake::encode(
      type, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
  EXPECT_TRUE(bytes);
  return bytes.value_or(std::vector<std::uint8_t>{});
}

std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

IPhonePeerHelloPayload phoneAck() {
  return {"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "Ann's phone", std::nullopt, "ios", 10, 10};
}

// The computer's session on one side, the phone's accepted connection on the other. The session blocks
// its caller, as the send task is blocked, so its calls run on a thread of their own while the test
// thread runs the phone's end.
struct ProbePair {
  std::unique_ptr<testing::LoopbackServer> server = testing::LoopbackServer::make();
  std::shared_ptr<IPhoneProbeSession> session = IPhoneProbeSession::make(
      TlsConnection::makeClient(server->endpoint(), testing::acceptingClientParameters()));
  std::shared_ptr<TlsConnection> phone;

  std::vector<std::jthread> computer;

  // Runs `call` on a thread of its own. Its answer is given before the phone's queue is woken, so
  // `answer` sees it at once.
  template <class F>
  auto onComputer(F call) {
    using Result = decltype(call());
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    computer.emplace_back([call = std::move(call), promise, wake = server->queue().executor()] {
      promise->set_value(call());
      wake([] {});
    });
    return future;
  }

  // Runs the phone's end until `pending` is answered.
  template <class T>
  T answer(std::future<T>& pending) {
    EXPECT_TRUE(server->queue().runUntil([&] { return pending.wait_for(0s) == std::future_status::ready; },
                                         10'000ms));
    return pending.get();
  }

  bool open() {
    auto ready = onComputer([this] { return session->waitReady(10'000ms); });
    phone = server->accept(10'000ms);
    if (!phone) return false;
    phone->start(server->queue().executor());
    return answer(ready).has_value();
  }

  // Sends `bytes` as one message, so they arrive in one record and the computer reads them at once.
  void send(std::vector<std::uint8_t> bytes) {
    phone->send(std::move(bytes), [](auto) {});
  }
};

TEST(IPhoneProbeSession, ADecisionThatCameBeforeItsWaitIsTakenWithoutWaiting) {
  ProbePair pair;
  ASSERT_TRUE(pair.open());
  auto ack = pair.onComputer([&] { return pair.session->waitAck(10'000ms); });
  // The phone answers the hello and decides at once: both frames in one read, while only the
  // acknowledgement has a wait.
  pair.send(joined(frame(IPhonePeerWireType::helloAck, phoneAck()),
                   frame(IPhonePeerWireType::transferAccept, IPhonePeerTransferAccept{"OFFER-1", true, {}})));
  const auto gotAck = pair.answer(ack);
  ASSERT_TRUE(gotAck) << static_cast<int>(gotAck.error().kind);
  EXPECT_EQ(*gotAck, phoneAck());
  // A wait with no time at all: only a decision kept from that read can answer it.
  const auto decision = pair.session->waitDecision(0ms);
  ASSERT_TRUE(decision) << static_cast<int>(decision.error().kind);
  EXPECT_EQ(std::get<Accept>(*decision), (Accept{"OFFER-1", true}));
}

TEST(IPhoneProbeSession, AFrameAfterOneThatEndedTheSessionInTheSameReadIsNotHandled) {
  ProbePair pair;
  ASSERT_TRUE(pair.open());
  auto ack = pair.onComputer([&] { return pair.session->waitAck(10'000ms); });
  // A final acknowledgement that does not decode ends the session; the acknowledgement behind it in the
  // same read would otherwise answer the wait.
  pair.send(joined(rawFrame(IPhonePeerWireType::finalAck, "{\"offerID\":7}"),
                   frame(IPhonePeerWireType::helloAck, phoneAck())));
  const auto gotAck = pair.answer(ack);
  ASSERT_FALSE(gotAck) << "the frame behind the one that ended the session answered the wait";
  EXPECT_EQ(gotAck.error().kind, ErrorKind::ackFailed);
}

// The first end is the only one: later closes change nothing and every later step fails with the error
// that ended the session (a close: `cancelled`), so the send reports why it ended, not that it was
// closed afterwards.
TEST(IPhoneProbeSession, ASecondCloseOrACloseAfterAFailureEndsNothingAgain) {
  struct Case {
    const char* name;
    bool failFirst;
    ErrorKind expected;
  };
  for (const Case& c : {Case{"closed twice", false, ErrorKind::cancelled},
                        Case{"closed after a bad frame", true, ErrorKind::unexpectedFrame}}) {
    SCOPED_TRACE(c.name);
    ProbePair pair;
    ASSERT_TRUE(pair.open());
    if (c.failFirst) {
      auto ack = pair.onComputer([&] { return pair.session->waitAck(10'000ms); });
      pair.send(rawFrame(IPhonePeerWireType::mediaChunk, "x"));
      const auto failed = pair.answer(ack);
      ASSERT_FALSE(failed);
      EXPECT_EQ(failed.error().kind, ErrorKind::unexpectedFrame);
    }
    pair.session->close();
    pair.session->close();
    const auto ready = pair.session->waitReady(10'000ms);
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error().kind, c.expected);
    const auto decision = pair.session->waitDecision(10'000ms);
    ASSERT_FALSE(decision);
    EXPECT_EQ(decision.error().kind, c.expected);
    const auto sent = pair.session->sendFrame(frame(IPhonePeerWireType::hello, phoneAck()));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind, ErrorKind::cancelled) << "nothing goes out after the end";
  }
}

TEST(IPhoneProbeSession, ThePhoneClosingTheStreamDuringTheDecisionWaitEndsItAsCancelled) {
  ProbePair pair;
  ASSERT_TRUE(pair.open());
  auto ack = pair.onComputer([&] { return pair.session->waitAck(10'000ms); });
  pair.send(frame(IPhonePeerWireType::helloAck, phoneAck()));
  ASSERT_TRUE(pair.answer(ack));
  // The computer waits for the decision; the phone reads the offer and closes instead of deciding.
  auto decision = pair.onComputer([&] {
    const auto offer = pair.session->sendFrame(rawFrame(IPhonePeerWireType::transferOffer, "{}"));
    EXPECT_TRUE(offer);
    return pair.session->waitDecision(60'000ms);
  });
  const auto offer = testing::receiveBytes(*pair.phone, pair.server->queue(), 5 + 2, 1, 65'536);
  ASSERT_EQ(offer.size(), 7u);
  pair.phone->cancel();
  const auto result = pair.answer(decision);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::cancelled);
}

}  // namespace
}  // namespace kelmora
