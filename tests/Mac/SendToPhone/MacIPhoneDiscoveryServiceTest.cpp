// Guards against a phone list that offers the wrong phones: this computer's own advertisement, other
// computers and phones too old to receive; one phone split into rows per interface; paired phones lost
// or shown as available while offline; names sorted with letter case; and a phone that advertised anew
// listed where it was before.
#include <gtest/gtest.h>

#include "Mac/SendToPhone/MacIPhoneDiscoveryService.hpp"

namespace kelmora {
namespace {

using Presence = MacAvailableIPhone::Presence;
using Result = MacIPhoneDiscoveryService::BrowseResult;

// The identifier the service is given as this computer's own; an advertisement that carries it
// must not be listed.
constexpr const char* ownID = "0A1B2C3D-0000-4000-8000-00000000C0DE";

// One browse result as the service receives it. The defaults describe a phone with an IPv4 address
// on interface 2, so a test names only what it varies.
Result advert(std::string name, TxtRecord txt, std::string address = "10.0.0.2",
              std::uint32_t interface = 2) {
  return {{std::move(name), "_kelmora._tcp", "local", std::move(address), 5050, interface}, std::move(txt)};
}

// The TXT entries of a phone. By default it supports just protocol 10, as pmin and pmax are both
// 10; "8" and "9" would describe one that stops below that.
TxtRecord phoneTxt(std::string id, std::string name, std::string pmin = "10", std::string pmax = "10",
                   std::string plat = "ios") {
  return {{"i", std::move(id)},
          {"n", std::move(name)},
          {"pmin", std::move(pmin)},
          {"pmax", std::move(pmax)},
          {"plat", std::move(plat)}};
}

// The factory always fails, so no daemon is needed: the tests hand their results straight to
// applyBrowseResults.
MacIPhoneDiscoveryService makeService() {
  return MacIPhoneDiscoveryService(ownID, [](ServiceBrowser::EventHandler) {
    return std::expected<std::unique_ptr<ServiceBrowser>, ServiceDiscoveryError>(
        std::unexpected(ServiceDiscoveryError{}));
  });
}

std::vector<std::string> names(const std::vector<MacAvailableIPhone>& phones) {
  std::vector<std::string> out;
  for (const auto& p : phones) out.push_back(p.displayName);
  return out;
}

TEST(MacIPhoneDiscoveryService, AdmitsOnlyPhonesThatCanReceive) {
  auto service = makeService();
  // Refused are the own ID, even with white space around it, the platform macos or none, a pmax of
  // 9 or none, and an empty record. Admitted are " IOS " in any case and spacing, the range 8 to
  // 12, which contains 10, and 11 to 12.
  service.applyBrowseResults({
      advert("Kelmora (Studio)", phoneTxt(std::string(" ") + ownID + "\n", "Own")),
      advert("Kelmora (Mac)", phoneTxt("M1", "Other computer", "10", "10", "macos")),
      advert("Kelmora (NoPlat)", {{"i", "P0"}, {"pmax", "10"}}),
      advert("Kelmora (Old)", phoneTxt("P9", "Old", "8", "9")),
      advert("Kelmora (NoMax)", {{"i", "PX"}, {"plat", "ios"}}),
      advert("Kelmora (Empty)", {}),
      advert("Kelmora (Upper)", phoneTxt("P1", "Upper", "10", "10", " IOS ")),
      advert("Kelmora (Wide)", phoneTxt("P2", "Wide", "8", "12")),
      advert("Kelmora (Newer)", phoneTxt("P3", "Newer", "11", "12")),
      advert("Kelmora (Ann's phone)-1A2B", {{"pmax", "10"}, {"plat", "ios"}}),
  });
  EXPECT_EQ(names(service.phones()), (std::vector<std::string>{"Ann's phone", "Newer", "Upper", "Wide"}));
  // A phone that starts at 11 is too new for this computer. It stays in the list, so the user can
  // see it, but is left out of the available ones.
  const auto newer = service.phone("P3");
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->compatibility.kind, ProtocolCompatibility::Outcome::Kind::localTooOld);
  EXPECT_EQ(names(service.availablePhones()), (std::vector<std::string>{"Ann's phone", "Upper", "Wide"}));
  EXPECT_TRUE(service.offlineKnownPhones().empty());
  // This advertisement has neither an ID nor a name entry: its service name serves as the ID, and
  // the part in parentheses, "Ann's phone", as the display name.
  EXPECT_EQ(service.phone("Kelmora (Ann's phone)-1A2B")->presence, Presence::nearby);
}

TEST(MacIPhoneDiscoveryService, OnePhoneOnThreeInterfacesIsOneRowPreferringIPv4) {
  auto service = makeService();
  // The link-local IPv6 address comes first in the results, so a service that kept the first one
  // it saw would fail here.
  service.applyBrowseResults({advert("Kelmora (A)", phoneTxt("P1", "Ann"), "fe80::1%3", 3),
                              advert("Kelmora (A)", phoneTxt("P1", "Ann"), "10.0.1.2", 4),
                              advert("Kelmora (A)", phoneTxt("P1", "Ann"), "10.0.0.2", 2)});
  ASSERT_EQ(service.phones().size(), 1u);
  EXPECT_EQ(service.phones()[0].endpoint->address, "10.0.0.2");
}

TEST(MacIPhoneDiscoveryService, PairedPhonesMergeAndGoOffline) {
  auto service = makeService();
  // P1 is given twice and the later name counts, as the offline name further down shows. The entry
  // without an ID is dropped, which leaves P1 and P2.
  service.updateKnownIPhones({{"P1", "Old name"}, {"P1", "Ann (paired)"}, {"", "ignored"}, {"P2", "Bob"}});
  service.applyBrowseResults(
      {advert("Kelmora (A)", phoneTxt("P1", "Ann")), advert("Kelmora (C)", phoneTxt("P3", "Cy"))});
  ASSERT_EQ(service.phones().size(), 3u);
  EXPECT_EQ(service.phone("P1")->presence, Presence::known);
  // While a phone is advertised, the name it advertises goes before the name it was paired under.
  EXPECT_EQ(service.phone("P1")->displayName, "Ann");
  EXPECT_EQ(service.phone("P3")->presence, Presence::nearby);
  EXPECT_EQ(service.phone("P2")->presence, Presence::knownOffline);
  EXPECT_FALSE(service.phone("P2")->canConnect());
  EXPECT_EQ(names(service.offlineKnownPhones()), std::vector<std::string>{"Bob"});

  // Each call gives the whole set of results, not an addition. P1 is missing from this one, so it
  // falls back to its paired name and has no endpoint left to connect to.
  service.applyBrowseResults({advert("Kelmora (C)", phoneTxt("P3", "Cy"))});
  EXPECT_EQ(service.phone("P1")->presence, Presence::knownOffline);
  EXPECT_EQ(service.phone("P1")->displayName, "Ann (paired)");
  EXPECT_FALSE(service.phone("P1")->endpoint);

  // The paired list is replaced as a whole too. P1 is now neither paired nor advertised and
  // disappears, while P3 turns from nearby into known without a new advertisement.
  service.updateKnownIPhones({{"P3", "Cy"}});
  EXPECT_FALSE(service.phone("P1"));
  EXPECT_EQ(service.phone("P3")->presence, Presence::known);

  // Stopping forgets the advertisements but not the pairings, so P3 stays in the list as an
  // offline phone.
  service.stop();
  EXPECT_EQ(names(service.phones()), std::vector<std::string>{"Cy"});
  EXPECT_TRUE(service.availablePhones().empty());
}

// Compared byte by byte, capitals would come first and give "ANNA 2", "Bob", "anna". Without case,
// "anna" is the beginning of "ANNA 2" and goes before it.
TEST(MacIPhoneDiscoveryService, NamesSortWithoutRegardToCase) {
  auto service = makeService();
  service.applyBrowseResults({advert("Kelmora (B)", phoneTxt("P1", "Bob")),
                              advert("Kelmora (A2)", phoneTxt("P2", "ANNA 2")),
                              advert("Kelmora (A)", phoneTxt("P3", "anna"))});
  EXPECT_EQ(names(service.phones()), (std::vector<std::string>{"anna", "ANNA 2", "Bob"}));
}

// A phone that restarted its app advertises anew, under another name and port, while its old
// advertisement lingers (its goodbye was lost): the row is where the phone is now, whichever name sorts
// first, and stays there when the old one finally goes.
TEST(MacIPhoneDiscoveryService, APhoneAdvertisedAnewIsListedAtItsNewestAdvertisement) {
  // The same two names in both orders: a service that chose by name instead of by age would pass
  // one of them and fail the other.
  const std::pair<const char*, const char*> orders[] = {{"Kelmora (Ann)-1A2B", "Kelmora (Ann)-9F3C"},
                                                        {"Kelmora (Ann)-9F3C", "Kelmora (Ann)-1A2B"}};
  for (const auto& [before, after] : orders) {
    SCOPED_TRACE(after);
    ServiceBrowser::EventHandler browser;
    // Keeps the handler the service passes in, then reports failure. The test can send browser
    // events through it although no browser was made.
    MacIPhoneDiscoveryService service(ownID, [&](ServiceBrowser::EventHandler handler) {
      browser = std::move(handler);  // the events of a browser; the daemon itself is never reached
      return std::expected<std::unique_ptr<ServiceBrowser>, ServiceDiscoveryError>(
          std::unexpected(ServiceDiscoveryError{}));
    });
    service.start();
    ASSERT_TRUE(browser);
    const auto resolved = [&](const char* name, std::uint16_t port) {
      ResolvedService found;
      found.name = name;
      found.type = "_kelmora._tcp";
      found.domain = "local";
      found.address = "10.0.0.2";
      found.port = port;
      found.txt = phoneTxt("P1", "Ann");
      found.interfaceIndex = 2;
      // Goes through the event path and not applyBrowseResults, because only single events tell
      // which advertisement came later.
      browser(ServiceBrowser::Resolved{found});
    };
    resolved(before, 5050);
    resolved(after, 6060);
    ASSERT_EQ(service.phones().size(), 1u);
    ASSERT_TRUE(service.phones()[0].endpoint);
    EXPECT_EQ(service.phones()[0].endpoint->port, 6060);
    // Removes the older advertisement by its name. The phone's ID is still advertised under the
    // newer name, so its row must neither vanish nor return to port 5050.
    browser(ServiceBrowser::Removed{before, "_kelmora._tcp", "local", 2});
    ASSERT_EQ(service.phones().size(), 1u);
    EXPECT_EQ(service.phones()[0].endpoint->port, 6060);
  }
}

TEST(MacIPhoneDiscoveryService, BrowserIsMadeOnceAndTriedAgainWithoutDaemon) {
  int made = 0;
  MacIPhoneDiscoveryService service(
      ownID,
      [&](ServiceBrowser::EventHandler) {
        ++made;
        return std::expected<std::unique_ptr<ServiceBrowser>, ServiceDiscoveryError>(
            std::unexpected(ServiceDiscoveryError{}));
      },
      std::chrono::milliseconds(1));
  // The factory fails, yet the service counts as having a browser afterwards, so the second
  // start() does not call it again at once.
  service.start();
  service.start();
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(service.hasBrowser());
}

}  // namespace
}  // namespace kelmora
