// Guards the mDNS layer against advertising that nobody can see: a registration missing from the
// network or missing TXT keys, a TXT replacement that never reaches browsers, a name collision left
// unresolved, browsing that misses or garbles another publisher's service, a missing or stopped daemon
// that nobody is told of, and a service that does not come back with its daemon.
//
// The ServiceDiscoveryNetns cases talk to a real avahi-daemon and run only inside the network
// namespace that netns-avahi.sh builds (never on the machine's own network).

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "Platform/ServiceDiscovery/ServiceAdvertiser.hpp"
#include "Platform/ServiceDiscovery/ServiceBrowser.hpp"
#include "Shared/Link/KelmoraBonjour.hpp"
#include "Shared/Link/KelmoraBonjourTXT.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Network/NamespaceAvahi.hpp"
#include "tests/Support/Network/TestQueue.hpp"

namespace kelmora {
namespace {

// Built before linkTxt further down, since namespace-scope objects in one file are initialised in
// the order they are written.
const std::string serviceType(KelmoraBonjour::serviceType);

// Only the exact value "1" counts. An unset variable or any other text, such as "yes", makes the
// fixture skip its cases.
bool insideTestNamespace() {
  const char* flag = std::getenv("KELMORA_AVAHI_NETNS");
  return flag != nullptr && std::string(flag) == "1";
}

// One resolved line of `avahi-browse -p`: fields separated by ';', names with \DDD escapes.
struct BrowsedService {
  std::string name;
  std::uint16_t port = 0;
  // A map sorts by key, so the order of the TXT entries is lost here. Order is checked on the
  // browser's own records instead.
  std::map<std::string, std::string> txt;
};

// The three digits are a decimal byte value, not octal: `\032` is a blank and `\040` an opening
// parenthesis, so `Kelmora\032\040Studio\041-3F2A` becomes "Kelmora (Studio)-3F2A". A character
// beyond ASCII arrives as several escapes, one per UTF-8 byte, and is put together again byte by
// byte.
std::string unescape(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      plain.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 3))));
      // Skips the three digits; the loop's own step then moves past the backslash.
      i += 3;
    } else {
      plain.push_back(text[i]);
    }
  }
  return plain;
}

// Looks at the network through a tool that shares no code with our browser, so a mistake made
// alike in advertiser and browser can't hide. `-r` resolves each service, `-t` ends the run once
// the known services are listed, and `-p` gives the parsable lines read below.
std::vector<BrowsedService> browseWithAvahiTools() {
  const auto result = testing::runProcess({"avahi-browse", "-rtp", serviceType}, std::chrono::seconds(20));
  std::vector<BrowsedService> found;
  std::size_t start = 0;
  while (start < result.output.size()) {
    auto end = result.output.find('\n', start);
    if (end == std::string::npos) {
      end = result.output.size();
    }
    const std::string line = result.output.substr(start, end - start);
    // For a last line without a newline this lands one past the size, which ends the loop.
    start = end + 1;
    // Only lines starting with '=' carry the resolved port and TXT data; those starting with '+'
    // merely announce a name.
    if (line.empty() || line[0] != '=') {
      continue;
    }
    std::vector<std::string> fields;
    std::size_t from = 0;
    // Cuts exactly nine fields, the name at index 3 and the port at index 8, and leaves `from` at
    // the start of the TXT part. That part isn't split at ';', so a value may contain one.
    for (int i = 0; i < 9; ++i) {
      const auto semicolon = line.find(';', from);
      fields.push_back(line.substr(from, semicolon - from));
      from = semicolon + 1;
    }
    BrowsedService service;
    service.name = unescape(fields[3]);
    service.port = static_cast<std::uint16_t>(std::stoi(fields[8]));
    // The TXT field is a list of "key=value" strings in double quotes.
    const std::string txt = line.substr(from);
    // Walks from one quoted string to the next. For `"plat=ios" "n=Pocket"` the first quotes are
    // at 0 and 9, the entry is the 8 characters between them, and the search goes on at 10.
    for (std::size_t quote = txt.find('"'); quote != std::string::npos;) {
      const auto close = txt.find('"', quote + 1);
      const std::string entry = txt.substr(quote + 1, close - quote - 1);
      const auto equals = entry.find('=');
      // Splits at the first '=', so a value may contain more of them. An entry without '=' is a
      // key with an empty value, and of two equal keys the later one holds.
      service.txt[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
      quote = txt.find('"', close + 1);
    }
    found.push_back(std::move(service));
  }
  return found;
}

// Starts a new browse at each call, so the answer is the network's present state. A service listed
// several times, once per interface or protocol, yields its first line.
std::optional<BrowsedService> browsedNamed(const std::string& name) {
  for (auto& service : browseWithAvahiTools()) {
    if (service.name == name) {
      return service;
    }
  }
  return std::nullopt;
}

class ServiceDiscoveryNetns : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so outside the namespace no case
  // publishes or browses.
  void SetUp() override {
    if (!insideTestNamespace()) {
      GTEST_SKIP() << "runs only inside the namespace of netns-avahi.sh";
    }
  }

  // The handler keeps a reference to `events`, so the vector must outlive the advertiser. The
  // tests declare it first and it is therefore destroyed last. On failure the result is null,
  // which callers must check before use.
  std::unique_ptr<ServiceAdvertiser> makeAdvertiser(std::vector<ServiceAdvertiser::Event>& events) {
    auto advertiser = ServiceAdvertiser::make(
        queue.executor(), [&events](const ServiceAdvertiser::Event& event) { events.push_back(event); });
    // The streamed part is evaluated only when the check fails, so error() is read only when there
    // is one.
    EXPECT_TRUE(advertiser.has_value()) << advertiser.error().description();
    return advertiser ? std::move(*advertiser) : nullptr;
  }

  // Searches the whole history, so an old registration still counts. A test waiting for a second
  // one under the same name has to clear the events first.
  static bool registered(const std::vector<ServiceAdvertiser::Event>& events, const std::string& name) {
    for (const auto& event : events) {
      if (const auto* done = std::get_if<ServiceAdvertiser::Registered>(&event); done && done->name == name) {
        return true;
      }
    }
    return false;
  }

  // As a fixture member the queue outlives the advertisers and browsers, which are locals of the
  // test bodies and use its executor.
  testing::TestQueue queue;
};

// This computer's record as the link builds it, carried as plain pairs.
TxtRecord linkRecord(const std::string& displayName) {
  PeerAppInfo info = PeerAppInfo::local();
  // Pinned so the expected version doesn't change with the build's own.
  info.appVersion = "1.4";
  TxtRecord txt;
  for (auto& entry : KelmoraBonjourTXT::record(info, "3F2A9C00-1111-4222-8333-444455556666", displayName)) {
    txt.emplace_back(std::move(entry.key), std::move(entry.value));
  }
  return txt;
}

const TxtRecord linkTxt = linkRecord("Studio");

TEST_F(ServiceDiscoveryNetns, RegistrationIsFoundByAvahiBrowseWithItsTxtKeys) {
  std::vector<ServiceAdvertiser::Event> events;
  auto advertiser = makeAdvertiser(events);
  ASSERT_TRUE(advertiser);
  const std::string name = "Kelmora (Studio)-3F2A";
  ASSERT_TRUE(advertiser->publish({name, serviceType, 45678, linkTxt}));
  // A successful publish() only means the request was taken. The registration is confirmed later
  // by an event, so the queue has to run before anyone looks for the service.
  ASSERT_TRUE(queue.runUntil([&] { return registered(events, name); }, std::chrono::seconds(20)));
  EXPECT_EQ(advertiser->registeredName(), name);

  const auto browsed = browsedNamed(name);
  ASSERT_TRUE(browsed.has_value());
  EXPECT_EQ(browsed->port, 45678);
  BonjourTxtRecord seen;
  for (const auto& [key, value] : browsed->txt) {
    seen.push_back({key, value});
  }
  const auto parsed = KelmoraBonjourTXT::parse(seen);
  EXPECT_EQ(parsed.macInstanceID, "3F2A9C00-1111-4222-8333-444455556666");
  EXPECT_EQ(parsed.displayName, "Studio");
  EXPECT_EQ(parsed.protocolMin, 10);
  EXPECT_EQ(parsed.protocolMax, 10);
  EXPECT_EQ(parsed.appVersion, "1.4");
  EXPECT_EQ(parsed.platform, "macos");
}

TEST_F(ServiceDiscoveryNetns, TxtReplacementReachesBrowsersUnderTheSameName) {
  std::vector<ServiceAdvertiser::Event> events;
  auto advertiser = makeAdvertiser(events);
  ASSERT_TRUE(advertiser);
  const std::string name = "Kelmora (Before)-0001";
  ASSERT_TRUE(advertiser->publish({name, serviceType, 45679, linkTxt}));
  ASSERT_TRUE(queue.runUntil([&] { return registered(events, name); }, std::chrono::seconds(20)));

  // Our own browser stays open across the replacement and must hear the new record.
  std::vector<ResolvedService> resolved;
  auto browser = ServiceBrowser::make(serviceType, queue.executor(), [&](const ServiceBrowser::Event& event) {
    if (const auto* found = std::get_if<ServiceBrowser::Resolved>(&event)) {
      resolved.push_back(found->service);
    }
  });
  ASSERT_TRUE(browser);
  // Searches all records resolved so far, not just the newest. That works because the two display
  // names differ: the earlier "Studio" record can't satisfy the wait for "Darkroom".
  auto nameIn = [&](const std::string& displayName) {
    for (const auto& service : resolved) {
      for (const auto& [key, value] : service.txt) {
        if (service.name == name && key == "n" && value == displayName) {
          return true;
        }
      }
    }
    return false;
  };
  ASSERT_TRUE(queue.runUntil([&] { return nameIn("Studio"); }, std::chrono::seconds(20)));
  EXPECT_EQ(resolved.back().txt, linkTxt) << "entries keep their order";

  ASSERT_TRUE(advertiser->updateTxt(linkRecord("Darkroom")));
  EXPECT_TRUE(queue.runUntil([&] { return nameIn("Darkroom"); }, std::chrono::seconds(20)));

  const auto browsed = browsedNamed(name);
  ASSERT_TRUE(browsed.has_value()) << "the instance name stays";
  EXPECT_EQ(browsed->txt.at("n"), "Darkroom");
  EXPECT_EQ(advertiser->registeredName(), name);
}

TEST_F(ServiceDiscoveryNetns, BrowserResolvesAServicePublishedByAvahiPublish) {
  testing::BackgroundProcess publisher(
      {"avahi-publish", "-s", "Phone Test", serviceType, "4242", "plat=ios", "i=AB12", "n=Pocket"});
  std::vector<ResolvedService> resolved;
  auto browser = ServiceBrowser::make(serviceType, queue.executor(), [&](const ServiceBrowser::Event& event) {
    if (const auto* found = std::get_if<ServiceBrowser::Resolved>(&event)) {
      resolved.push_back(found->service);
    }
  });
  ASSERT_TRUE(browser) << browser.error().description();
  // Points into `resolved`, where another push_back may move the elements. It is used only after
  // the last run of the queue.
  const ResolvedService* phone = nullptr;
  ASSERT_TRUE(queue.runUntil(
      [&] {
        for (const auto& service : resolved) {
          if (service.name == "Phone Test") {
            phone = &service;
          }
        }
        return phone != nullptr;
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(phone->port, 4242);
  EXPECT_EQ(phone->type, serviceType);
  EXPECT_EQ(phone->address, "10.77.0.1");
  EXPECT_EQ(phone->txt, (TxtRecord{{"plat", "ios"}, {"i", "AB12"}, {"n", "Pocket"}}));
}

TEST_F(ServiceDiscoveryNetns, NameTakenByAnotherServiceIsRenamedAndReported) {
  std::vector<ServiceAdvertiser::Event> firstEvents;
  std::vector<ServiceAdvertiser::Event> secondEvents;
  auto first = makeAdvertiser(firstEvents);
  auto second = makeAdvertiser(secondEvents);
  ASSERT_TRUE(first && second);
  const std::string name = "Kelmora (Twin)-7777";
  ASSERT_TRUE(first->publish({name, serviceType, 45680, linkTxt}));
  // The first service must hold the name before the second asks for it; otherwise either of them
  // could be the one renamed.
  ASSERT_TRUE(queue.runUntil([&] { return registered(firstEvents, name); }, std::chrono::seconds(20)));
  ASSERT_TRUE(second->publish({name, serviceType, 45681, linkTxt}));
  ASSERT_TRUE(
      queue.runUntil([&] { return registered(secondEvents, name + " #2"); }, std::chrono::seconds(20)));
  ASSERT_FALSE(secondEvents.empty());
  // The rename must be the very first event, so that the owner learns of the new name before it is
  // reported as registered.
  const auto* renamed = std::get_if<ServiceAdvertiser::Renamed>(&secondEvents.front());
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->previousName, name);
  EXPECT_EQ(renamed->newName, name + " #2");
  EXPECT_EQ(second->registeredName(), name + " #2");
  EXPECT_TRUE(browsedNamed(name + " #2").has_value());
}

TEST_F(ServiceDiscoveryNetns, AStoppedDaemonIsReportedAndTheServiceReturnsWithTheDaemon) {
  std::vector<ServiceAdvertiser::Event> events;
  auto advertiser = makeAdvertiser(events);
  ASSERT_TRUE(advertiser);
  const std::string name = "Kelmora (Return)-0003";
  ASSERT_TRUE(advertiser->publish({name, serviceType, 45681, linkTxt}));
  ASSERT_TRUE(queue.runUntil([&] { return registered(events, name); }, std::chrono::seconds(20)));
  // Without this the registration from before the stop would satisfy the wait after the restart at
  // once.
  events.clear();

  ASSERT_TRUE(testing::stopNamespaceAvahi());
  ASSERT_TRUE(queue.runUntil(
      [&] {
        return !events.empty() && std::holds_alternative<ServiceAdvertiser::Unavailable>(events.back());
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(std::get<ServiceAdvertiser::Unavailable>(events.back()).error.kind,
            ServiceDiscoveryError::Kind::disconnected);
  EXPECT_EQ(advertiser->registeredName(), std::nullopt);

  ASSERT_TRUE(testing::startNamespaceAvahi());
  // There is no second publish() here: the advertiser has to remember the service and register it
  // again on its own.
  ASSERT_TRUE(queue.runUntil([&] { return registered(events, name); }, std::chrono::seconds(30)));
  EXPECT_EQ(advertiser->registeredName(), name);
  EXPECT_TRUE(browsedNamed(name).has_value());
}

// A plain TEST without the fixture, so it needs no namespace and runs everywhere.
TEST(ServiceDiscovery, WithoutADaemonTheAdvertiserSaysSoAndWaitsWhileTheBrowserFailsAtOnce) {
  // A bus address where nothing listens: nothing can be advertised, and the layer must say so.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kelmora-test-bus", 1);
  testing::TestQueue queue;
  std::vector<ServiceAdvertiser::Event> events;
  auto advertiser = ServiceAdvertiser::make(
      queue.executor(), [&events](const ServiceAdvertiser::Event& event) { events.push_back(event); });
  ASSERT_TRUE(advertiser) << advertiser.error().description();
  // Accepted although no daemon can be reached; the failure comes as an event, not as the result
  // of this call.
  EXPECT_TRUE((*advertiser)->publish({"Kelmora (Alone)-0004", serviceType, 45682, {}}));
  ASSERT_TRUE(queue.runUntil([&] { return !events.empty(); }, std::chrono::seconds(5)));
  ASSERT_EQ(events.size(), 1u);
  const auto* unavailable = std::get_if<ServiceAdvertiser::Unavailable>(&events.front());
  ASSERT_NE(unavailable, nullptr);
  EXPECT_EQ(unavailable->error.kind, ServiceDiscoveryError::Kind::daemonUnavailable);
  EXPECT_EQ((*advertiser)->registeredName(), std::nullopt);

  // Unlike the advertiser, the browser isn't created at all, so its handler can stay empty and the
  // reason is in the returned error.
  auto browser = ServiceBrowser::make(serviceType, queue.executor(), [](const ServiceBrowser::Event&) {});
  ASSERT_FALSE(browser);
  EXPECT_EQ(browser.error().kind, ServiceDiscoveryError::Kind::daemonUnavailable);
}

}  // namespace
}  // namespace kelmora
