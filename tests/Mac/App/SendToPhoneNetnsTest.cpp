// Guards the send road of the assembled application (the real main-window model over the real receiver,
// discovery and send model as the application wires them) against phones found over a real mDNS daemon
// but listed wrongly: a paired phone shown as a stranger or lost once it stops advertising, a computer or
// a phone too old to receive offered as a target, this computer's own advertisement listed; against a
// send to a phone found that way arriving other than byte-equal; and against a send that keeps knocking at
// the old port of a phone found again at a new one.
// Runs only inside the network namespace of tests/Platform/ServiceDiscovery/netns-avahi.sh (registered
// by netns-send.cmake beside this file); elsewhere it skips.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "Mac/App/SendToPhoneShellAdapters.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Shell/MacMainWindowModel.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ServiceDiscovery/ServiceBrowser.hpp"
#include "Shared/Crypto/Sha256.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/NamespaceAvahi.hpp"
#include "tests/Support/Network/TestIdentity.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tools/phone/ReceivingPhone.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Presence = MacAvailableIPhone::Presence;

struct QuietConsole final : ConsoleSessionMonitor {
  void start(Handler) override {}
};

ReceivingPhone::Script phoneScript(std::string id, std::string name) {
  ReceivingPhone::Script script;
  script.installationID = std::move(id);
  script.displayName = std::move(name);
  return script;
}

// Every instance name the namespace's daemon resolves for the phones' service type.
struct AdvertisementWatch {
  std::set<std::string> names;
  std::unique_ptr<ServiceBrowser> browser;
  AdvertisementWatch() {
    auto made = ServiceBrowser::make("_kelmora._tcp", callbacksOn(DispatchQueue::main()),
                                     [this](const ServiceBrowser::Event& event) {
                                       if (const auto* found = std::get_if<ServiceBrowser::Resolved>(&event))
                                         names.insert(found->service.name);
                                     });
    if (made) browser = std::move(*made);
  }
};

std::vector<std::uint8_t> bytesOf(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 1021) & 0xFF);
  return bytes;
}

TEST(SendToPhoneNetns, PhonesFoundOverTheDaemonAreListedAndReceiveByteEqual) {
  if (!testing::insideAvahiNamespace()) {
    GTEST_SKIP() << "runs only inside the namespace of tests/Platform/ServiceDiscovery/netns-avahi.sh";
  }
  test::XdgSandbox sandbox;
  test::TempDir folder{"kelmora-send-netns"};
  const auto ann = phoneScript("6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "Ann's phone");
  const auto bob = phoneScript("7A2B3C4D-5E6F-4B7C-8D9E-0F1A2B3C4D5E", "Bob's phone");
  {
    // Ann's phone was paired earlier; Bob's never was.
    auto trust = PairedDeviceTrustStore::standard();
    trust->setToken(ann.installationID, "token-ann");
    trust->setName(ann.installationID, ann.displayName);
  }

  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = true;  // this computer's own advertisement must never be listed
  options.consoleMonitor = std::make_unique<QuietConsole>();
  auto receiver = std::make_unique<MacReceiverShellAdapter>(std::move(options));
  auto discovery = std::make_shared<IPhoneDiscoveryShellAdapter>();
  auto send = std::make_shared<IPhoneSendShellAdapter>(*discovery);
  MacMainWindowModel::Environment environment;
  environment.defaults = std::make_shared<Defaults>("app.kelmora", folder / "app.kelmora.json",
                                                    Defaults::Options{.autoFlushDelay = std::nullopt});
  auto window = std::make_unique<MacMainWindowModel>(*receiver, discovery, send, std::move(environment));
  window->onAppear();
  MacToIPhoneSendService& model = *send->sendModel();

  AdvertisementWatch watch;
  ASSERT_TRUE(watch.browser) << "the namespace's daemon does not answer";
  const auto identity = testing::makeSelfSignedP256("phone");
  auto annPhone = ReceivingPhone::start(identity, ann, "0.0.0.0");
  auto bobPhone = ReceivingPhone::start(testing::makeSelfSignedP256("phone"), bob, "0.0.0.0");
  auto computer =
      ReceivingPhone::start(identity, phoneScript("C0C0C0C0-0000-4000-8000-000000000001", "Mac"), "0.0.0.0");
  auto oldPhone =
      ReceivingPhone::start(identity, phoneScript("0D0D0D0D-0000-4000-8000-000000000002", "Old"), "0.0.0.0");
  ASSERT_TRUE(annPhone && bobPhone && computer && oldPhone);
  ASSERT_TRUE(annPhone->advertise("Kelmora (Ann's phone)", ReceivingPhone::receivingTxt(ann)));
  ASSERT_TRUE(bobPhone->advertise("Kelmora (Bob's phone)", ReceivingPhone::receivingTxt(bob)));
  ASSERT_TRUE(computer->advertise(
      "Kelmora (Mac)", ReceivingPhone::receivingTxt(
                           phoneScript("C0C0C0C0-0000-4000-8000-000000000001", "Mac"), "10", "macos")));
  ASSERT_TRUE(oldPhone->advertise(
      "Kelmora (Old)",
      ReceivingPhone::receivingTxt(phoneScript("0D0D0D0D-0000-4000-8000-000000000002", "Old"), "9")));

  ASSERT_TRUE(MainQueue::runUntil(
      [&] {
        return watch.names.count("Kelmora (Mac)") && watch.names.count("Kelmora (Old)") &&
               watch.names.count("Kelmora (Ann's phone)") && watch.names.count("Kelmora (Bob's phone)");
      },
      20s));
  const auto presenceOf = [&](const std::string& id) -> std::optional<Presence> {
    for (const auto& phone : model.lastPhones())
      if (phone.installationID == id) return phone.presence;
    return std::nullopt;
  };
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return presenceOf(ann.installationID) == Presence::known && presenceOf(bob.installationID); },
      20s));
  EXPECT_EQ(presenceOf(bob.installationID), Presence::nearby);
  ASSERT_EQ(model.lastPhones().size(), 2u) << "only the two phones that can receive are listed";
  for (const auto& phone : model.lastPhones()) {
    EXPECT_TRUE(phone.canConnect()) << phone.displayName;
    ASSERT_TRUE(phone.endpoint);
    EXPECT_EQ(phone.endpoint->address.rfind("10.77.0.", 0), 0u) << phone.endpoint->address;
  }

  // A send to the phone found over the daemon, at the address it resolved to.
  const auto big = bytesOf(2'500'000);
  std::ofstream(folder / "empty.txt", std::ios::binary).flush();
  std::ofstream(folder / "IMG_0001.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
  model.chooseFiles({folder / "empty.txt", folder / "IMG_0001.jpg"});
  ASSERT_EQ(model.files().size(), 2u);
  const auto bobRow = discovery->service()->phone(bob.installationID);
  ASSERT_TRUE(bobRow);
  model.setSelectedPhoneID(bob.installationID);
  model.send(*bobRow);
  ASSERT_TRUE(MainQueue::runUntil([&] { return model.state() == MacToIPhoneSendState::completed; }, 30s))
      << static_cast<int>(model.state());
  const auto seen = bobPhone->snapshot();
  ASSERT_EQ(seen.files.size(), 2u);
  EXPECT_TRUE(seen.files[0].empty());
  EXPECT_EQ(Sha256::digest(seen.files[1]), Sha256::digest(big));
  EXPECT_EQ(seen.chunkSizes, (std::vector<std::int64_t>{1'048'576, 1'048'576, 402'848}));
  EXPECT_EQ(annPhone->snapshot().connections, 0);

  // The paired phone leaves the network: it stays listed, offline; the stranger stays as he was.
  const auto annWhenListed = discovery->service()->phone(ann.installationID);
  ASSERT_TRUE(annWhenListed && annWhenListed->canConnect());
  annPhone->withdraw();
  ASSERT_TRUE(
      MainQueue::runUntil([&] { return presenceOf(ann.installationID) == Presence::knownOffline; }, 20s));
  EXPECT_EQ(presenceOf(bob.installationID), Presence::nearby);
  const auto annRow = discovery->service()->phone(ann.installationID);
  ASSERT_TRUE(annRow);
  EXPECT_FALSE(annRow->canConnect());

  // Ann's phone restarted its app and listens on a new port. The user pressed Send while the list still
  // showed where she was; the daemon finds her again at the new port, and the send goes there instead of
  // waiting out its time limit where nothing answers.
  annPhone.reset();
  model.chooseFiles({folder / "IMG_0001.jpg"});
  model.setSelectedPhoneID(ann.installationID);
  model.send(*annWhenListed);
  ASSERT_EQ(model.state(), MacToIPhoneSendState::connecting);
  auto annAgain = ReceivingPhone::start(identity, ann, "0.0.0.0");
  ASSERT_TRUE(annAgain);
  ASSERT_NE(annAgain->port(), annWhenListed->endpoint->port);
  ASSERT_TRUE(annAgain->advertise("Kelmora (Ann's phone)", ReceivingPhone::receivingTxt(ann)));
  ASSERT_TRUE(MainQueue::runUntil([&] { return isFinished(model.state()); }, 30s));
  EXPECT_EQ(model.state(), MacToIPhoneSendState::completed);
  ASSERT_EQ(annAgain->snapshot().files.size(), 1u);
  EXPECT_EQ(Sha256::digest(annAgain->snapshot().files[0]), Sha256::digest(big));

  window.reset();
  send.reset();
  discovery.reset();
  receiver.reset();
  MainQueue::runUntilIdle();
}

}  // namespace
}  // namespace kelmora
