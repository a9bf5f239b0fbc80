// Guards the receive status line of the assembled application (the real main-window model over the
// real receiver the shell adapter builds) against a computer that says "Receiving" in green while no
// phone can find it (no mDNS daemon, or it stopped), a status line that stays that way after the daemon
// is back, a hello answer without the application's version and build, and cable addresses (a veth
// pair here) missing from the hello answer or shown as Wi-Fi.
// The ReceiveStatusWiringNetns case runs only inside the network namespace of
// tests/Platform/ServiceDiscovery/netns-avahi.sh, whose avahi-daemon it stops and starts again.

#include <gtest/gtest.h>

#include <algorithm>

#include "Mac/Foundation/KelmoraBuildInfo.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Shell/MacMainWindowModel.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/NamespaceAvahi.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using State = MacMainSidebarRules::ReceiveStatusLine::State;

struct ScriptedConsole final : ConsoleSessionMonitor {
  void start(Handler) override {}
};

// The application as it starts: the window model appears and starts the receiver, which advertises.
struct Application {
  test::XdgSandbox sandbox;
  test::TempDir folder{"kelmora-status"};
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", folder / "app.kelmora.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  std::unique_ptr<MacMainWindowModel> model;

  explicit Application(std::string listenHost) {
    MacReceiverService::Options options;
    options.listenHost = std::move(listenHost);
    options.advertise = true;
    options.consoleMonitor = std::make_unique<ScriptedConsole>();
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options));
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    model = std::make_unique<MacMainWindowModel>(*adapter, std::make_shared<PlaceholderIPhoneDiscovery>(),
                                                 std::make_shared<PlaceholderIPhoneSend>(),
                                                 std::move(environment));
    model->onAppear();
  }
  ~Application() {
    model.reset();
    adapter.reset();
    MainQueue::runUntilIdle();
  }

  std::uint16_t port() const { return adapter->service().advertisedServicePort().value_or(0); }
  bool statusIs(State state) const { return model->receiveStatusLine().state == state; }

  std::shared_ptr<ScriptedPhone> phone(const std::string& host, std::string deviceID) {
    ScriptedPhone::Options options;
    options.deviceID = std::move(deviceID);
    options.deviceName = "Phone";
    options.wait = [](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
      return MainQueue::runUntil(condition, timeout);
    };
    auto phone = ScriptedPhone::connect({host, port()}, std::move(options));
    EXPECT_TRUE(phone->waitUntilReady());
    return phone;
  }
};

void expectBuildOf(const HelloAckPayload& ack) {
  EXPECT_EQ(ack.appVersion, KelmoraBuildInfo::marketingVersion());
  EXPECT_EQ(ack.appBuild, KelmoraBuildInfo::buildNumber());
}

TEST(ReceiveStatusWiring, WithoutADaemonTheStatusLineSaysPhonesMustBeGivenTheAddress) {
  // A bus where nothing listens, so no daemon can ever answer (and nothing is advertised anywhere).
  test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kelmora-test-bus");
  Application app("127.0.0.1");
  ASSERT_TRUE(MainQueue::runUntil([&] { return app.statusIs(State::undiscoverable); }, 10s))
      << app.model->receiveStatusLine().title;
  const auto line = app.model->receiveStatusLine();
  EXPECT_EQ(line.title, L::text("mac.receive.undiscoverable"));
  ASSERT_TRUE(line.detail);
  EXPECT_NE(line.detail->find(std::to_string(app.port())), std::string::npos) << *line.detail;
  EXPECT_EQ(*app.adapter->service().discoveryState, ReceiverDiscoveryState::unavailable);

  // Phones given the address still reach the computer, and learn which build they talk to.
  auto first = app.phone("127.0.0.1", "PHONE-A");
  auto second = app.phone("127.0.0.1", "PHONE-B");
  for (const auto& phone : {first, second}) {
    auto ack = phone->hello(false);
    ASSERT_TRUE(ack);
    expectBuildOf(*ack);
  }
  EXPECT_TRUE(app.statusIs(State::undiscoverable));

  app.adapter->service().stop();
  EXPECT_EQ(app.model->receiveStatusLine().state, State::stopped);
}

TEST(ReceiveStatusWiringNetns, DiscoveryComesBackWithTheDaemonAndCableAddressesAreOffered) {
  if (!testing::insideAvahiNamespace()) {
    GTEST_SKIP() << "runs only inside the namespace of tests/Platform/ServiceDiscovery/netns-avahi.sh";
  }
  // Every address: inside the test's own namespace these are the veth pair's and loopback.
  Application app("");
  ASSERT_TRUE(MainQueue::runUntil([&] { return app.statusIs(State::receiving); }, 20s))
      << app.model->receiveStatusLine().title;
  EXPECT_EQ(app.model->receiveStatusLine().title, L::text("mac.receive.active"));

  // One phone after the other: a second unpaired phone's hello retires the first one's pairing, so each
  // phone's link is read while it is the one waiting.
  for (const auto& [host, deviceID] :
       {std::pair{"10.77.0.1", "PHONE-VA"}, std::pair{"10.77.0.2", "PHONE-VB"}}) {
    auto phone = app.phone(host, deviceID);
    auto ack = phone->hello(false);
    ASSERT_TRUE(ack);
    expectBuildOf(*ack);
    ASSERT_TRUE(ack->wiredHostAddresses);
    const auto& wired = *ack->wiredHostAddresses;
    for (const std::string address : {"10.77.0.1", "10.77.0.2"}) {
      EXPECT_NE(std::find(wired.begin(), wired.end(), address), wired.end()) << address;
    }
    const auto connected = [&] {
      for (const auto& peer : app.adapter->connectedPeers()) {
        if (peer.deviceID == std::string(deviceID)) return std::optional(peer.link);
      }
      return std::optional<ShellLinkKind>();
    };
    ASSERT_TRUE(MainQueue::runUntil([&] { return connected().has_value(); }, 10s)) << deviceID;
    EXPECT_EQ(connected(), ShellLinkKind::usbThunderbolt) << deviceID;
    phone.reset();
  }

  ASSERT_TRUE(testing::stopNamespaceAvahi());
  ASSERT_TRUE(MainQueue::runUntil([&] { return app.statusIs(State::undiscoverable); }, 20s));
  const auto detail = app.model->receiveStatusLine().detail;
  ASSERT_TRUE(detail);
  EXPECT_NE(detail->find("10.77.0.1"), std::string::npos) << *detail;

  ASSERT_TRUE(testing::startNamespaceAvahi());
  ASSERT_TRUE(MainQueue::runUntil([&] { return app.statusIs(State::receiving); }, 30s));
  // A phone that was not told the address finds the computer again.
  const auto found = ScriptedPhone::discover(20s);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->port, app.port());
}

}  // namespace
}  // namespace kelmora
