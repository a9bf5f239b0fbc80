// Guards against the window refusing a phone it never showed: when a second phone says hello while the
// first phone's code is on screen, the code is briefly none (the first pairing is retired, the second
// code does not exist yet); closing the sheet then must not refuse the second phone, whose code the
// sheet must show next. Only the user's close refuses. Real window model, real receiver, real phones.
#include <gtest/gtest.h>

#include "Mac/Shell/MacMainWindowModel.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/Receiver/ShellPairingHarness.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

struct Fixture {
  MainQueueTestClock clock;  // the window model's hold of Allow runs on it
  test::ShellPairingHarness harness;
  std::unique_ptr<MacMainWindowModel> model;
  int reveals = 0;

  Fixture() {
    MacMainWindowModel::Environment environment;
    environment.defaults = Defaults::standard();
    environment.reveal = [this] { ++reveals; };
    model = std::make_unique<MacMainWindowModel>(
        harness.adapter(), std::make_shared<PlaceholderIPhoneDiscovery>(),
        std::make_shared<PlaceholderIPhoneSend>(), std::move(environment));
  }
  ~Fixture() { model.reset(); }

  MacReceiverShellAdapter& receiver() { return harness.adapter(); }

  // The phones say hello and their codes are taken, in the order the case asks for.
  void arrive(const std::vector<std::shared_ptr<ScriptedPhone>>& phones, bool codeBeforeHello) {
    if (codeBeforeHello) {
      ASSERT_TRUE(harness.waitForHeldCodes(phones.size()));
      harness.releaseCodes();
    }
    for (const auto& phone : phones) ASSERT_TRUE(phone->sendHello(false));
    for (const auto& phone : phones) ASSERT_TRUE(phone->waitFor(MessageType::helloAck));
    if (!codeBeforeHello) {
      ASSERT_TRUE(harness.waitForHeldCodes(phones.size()));
      harness.releaseCodes();
    }
  }

  // The user allows the shown code and `phone` sends the code it derives itself; the sheet closes by
  // itself afterwards.
  void pair(ScriptedPhone& phone) {
    ASSERT_TRUE(receiver().pairingSAS());
    model->allowPairing(*receiver().pairingSAS());
    EXPECT_FALSE(receiver().pairingAllowed()) << "allowed while the code had just appeared";
    clock.advance(MacMainWindowModel::pairingAllowHold);
    model->allowPairing(*receiver().pairingSAS());
    ASSERT_TRUE(phone.sendPairRequest(*phone.pairingCode()));
    auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success) << result->reason.value_or("");
    ASSERT_TRUE(MainQueue::runUntil([&] { return !receiver().pairingSAS(); }, 5s));
    EXPECT_FALSE(*model->showPairingSheet);
  }
};

struct Arrival {
  const char* name;
  bool atOnce;           // both phones connect and say hello together
  bool codeBeforeHello;  // each phone's code is taken before its hello is handled
};

class TwoPhonesPairing : public ::testing::TestWithParam<Arrival> {};

TEST_P(TwoPhonesPairing, NobodyIsRefusedTheSheetShowsTheLastCodeAndBothPair) {
  const Arrival arrival = GetParam();
  Fixture f;
  ASSERT_TRUE(f.harness.listen());
  std::shared_ptr<ScriptedPhone> a = f.harness.connect("PHONE-A", "Anna");
  std::shared_ptr<ScriptedPhone> b;
  if (arrival.atOnce) {
    b = f.harness.connect("PHONE-B", "Ben");
    f.arrive({a, b}, arrival.codeBeforeHello);
  } else {
    f.arrive({a}, arrival.codeBeforeHello);
    ASSERT_TRUE(*f.model->showPairingSheet);
    EXPECT_EQ(f.receiver().pairingSAS(), a->pairingCode());
    b = f.harness.connect("PHONE-B", "Ben");
    f.arrive({b}, arrival.codeBeforeHello);
  }

  // The phone whose hello came first is retired; the other one's code is on the sheet.
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return a->has(MessageType::pairResult) || b->has(MessageType::pairResult); }, 5s));
  auto retired = a->has(MessageType::pairResult) ? a : b;
  auto last = retired == a ? b : a;
  if (!arrival.atOnce) {
    EXPECT_EQ(retired, a);
  }
  auto retiredResults = test::ShellPairingHarness::takePairResults(*retired);
  ASSERT_EQ(retiredResults.size(), 1u);
  EXPECT_FALSE(retiredResults[0].success);
  EXPECT_EQ(retiredResults[0].reason, "pairing_busy");
  MainQueue::runUntilIdle();
  EXPECT_TRUE(test::ShellPairingHarness::takePairResults(*last).empty()) << "the last phone is not refused";
  EXPECT_TRUE(*f.model->showPairingSheet);
  ASSERT_TRUE(last->pairingCode());
  EXPECT_EQ(f.receiver().pairingSAS(), last->pairingCode()) << "the sheet shows the code the phone derives";
  EXPECT_EQ(f.receiver().pairingPeerHint(), last->options().deviceName);

  f.pair(*last);
  EXPECT_TRUE(retired->waitUntilClosed());
  auto again = f.harness.connect(retired->options().deviceID, retired->options().deviceName);
  f.arrive({again}, arrival.codeBeforeHello);
  EXPECT_TRUE(*f.model->showPairingSheet);
  EXPECT_EQ(f.receiver().pairingSAS(), again->pairingCode());
  f.pair(*again);

  ASSERT_TRUE(MainQueue::runUntil(
      [&] {
        auto peers = f.receiver().connectedPeers();
        return f.receiver().pairedDeviceFolders().size() == 2 && peers.size() == 2 && peers[0].isPaired &&
               peers[1].isPaired;
      },
      5s));
}

INSTANTIATE_TEST_SUITE_P(Arrivals, TwoPhonesPairing,
                         ::testing::Values(Arrival{"OneAfterTheOtherHelloBeforeCode", false, false},
                                           Arrival{"OneAfterTheOtherCodeBeforeHello", false, true},
                                           Arrival{"AtOnceHelloBeforeCode", true, false},
                                           Arrival{"AtOnceCodeBeforeHello", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MacMainWindowModelPairing, TheUsersCloseRefusesThePhoneAndItGoes) {
  Fixture f;
  ASSERT_TRUE(f.harness.listen());
  auto phone = f.harness.connect("PHONE-C", "Cleo");
  f.arrive({phone}, false);
  ASSERT_TRUE(*f.model->showPairingSheet);
  f.model->pairingSheetDismissedByUser();
  EXPECT_FALSE(*f.model->showPairingSheet);
  EXPECT_FALSE(f.receiver().pairingSAS());
  auto result = phone->waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->reason, "pairing_rejected");
  EXPECT_TRUE(phone->waitUntilClosed());
  EXPECT_TRUE(MainQueue::runUntil([&] { return f.receiver().connectedPeers().empty(); }, 5s));
}

}  // namespace
}  // namespace kelmora
