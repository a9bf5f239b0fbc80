// Guards against the sidebar listing too many or the wrong shootings and devices, in the wrong order, or a
// phone twice, and a receive status line that says "Receiving" while phones cannot find the computer or
// that offers a port nobody can type in.
#include "Mac/Shell/MacMainSidebarRules.hpp"

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"

namespace kelmora {
namespace {

using MacMainSidebarRules::FooterDevice;

// Builds a summary that can be recognised by its number: shooting(2, 70) is named "S2", starts at
// second 70 and has an ID whose last byte is 2. The cast keeps the low eight bits, so IDs are
// distinct for n from 0 to 255.
ShellShootingSummary shooting(int n, double started) {
  UUID::Bytes bytes{};
  bytes[15] = static_cast<std::uint8_t>(n);
  std::string name = "S";
  name += std::to_string(n);
  return {UUID(bytes), name, Date::fromSecondsSince1970(started), n};
}

TEST(MacMainSidebarRules, RecentShootingsAreTheFiveNewestWithEqualStartsInHistoryOrder) {
  // Sorted by start, newest first, this gives 70, 70, 60, 50, 30; the starts 20 and 10 fall off
  // the end. S2 and S4 share the start 70 and keep the order they have here, which takes a stable
  // sort or an equal rule.
  std::vector<ShellShootingSummary> history = {shooting(1, 10), shooting(2, 70), shooting(3, 30),
                                               shooting(4, 70), shooting(5, 50), shooting(6, 20),
                                               shooting(7, 60)};
  auto recent = MacMainSidebarRules::recentShootings(history);
  std::vector<std::string> names;
  for (const auto& s : recent) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"S2", "S4", "S7", "S5", "S3"}));
  EXPECT_TRUE(MacMainSidebarRules::recentShootings({}).empty());
}

TEST(MacMainSidebarRules, FooterListsConnectedPhonesFirstOncePerKeyAndAtMostFour) {
  const UUID c1 = *UUID::parse("AAAAAAAA-0000-4000-8000-000000000001");
  // Written in lower case on purpose, so the expected keys below show that the text form is
  // normalised.
  const UUID c2 = *UUID::parse("aaaaaaaa-0000-4000-8000-000000000002");
  struct Case {
    const char* name;
    std::vector<ShellConnectedPeer> peers;
    std::vector<ShellPairedDevice> paired;
    std::vector<FooterDevice> expected;
  };
  // An expected entry reads key, name, status text, connected. In the second row the peer's name
  // "Anna" wins over the paired entry's name. In the last row three peers take three of the four
  // places, so x fits and y and z are left out; a link of unknown kind reads "Connected".
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"connected and paired phone shows once, as connected",
       {{c1, "Anna", std::string("p1"), true, ShellLinkKind::wifi}},
       {{"p1", "Anna (paired)"}},
       {{"p1", "Anna", "Wi-Fi", true}}},
      {"a peer without device ID is keyed by its connection, so its paired entry shows too",
       {{c2, "Ben", std::nullopt, false, ShellLinkKind::usbThunderbolt}},
       {{"p2", "Ben"}},
       {{c2.string(), "Ben", "USB", true}, {"p2", "Ben", "Offline", false}}},
      {"duplicate paired entries give the first",
       {},
       {{"p3", "Cleo"}, {"p3", "Cleo again"}},
       {{"p3", "Cleo", "Offline", false}}},
      {"three connected push all but one paired out",
       {{c1, "A", std::string("a"), true, ShellLinkKind::wifi},
        {c2, "B", std::string("b"), false, ShellLinkKind::unknown},
        {UUID::random(), "C", std::string("c"), true, ShellLinkKind::usbThunderbolt}},
       {{"x", "X"}, {"y", "Y"}, {"z", "Z"}},
       {{"a", "A", "Wi-Fi", true},
        {"b", "B", "Connected", true},
        {"c", "C", "USB", true},
        {"x", "X", "Offline", false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacMainSidebarRules::footerDevices(c.peers, c.paired), c.expected) << c.name;
  }
  EXPECT_EQ(c2.string(), "AAAAAAAA-0000-4000-8000-000000000002") << "keys use the upper-case text";
}

TEST(MacMainSidebarRules, TheStatusLineSaysWhenPhonesMustBeGivenTheAddress) {
  using Line = MacMainSidebarRules::ReceiveStatusLine;
  const ShellDiscoveryUnavailable lan{{"fe80::1", "169.254.3.9", "2001:db8::5", "192.168.1.20", "10.0.0.2"},
                                      50123};
  // The stopped row is given the same unavailable addresses as the undiscoverable one and still
  // expects no detail: not listening takes precedence. The last row has a port but no address, so
  // it gets a text of its own instead of an empty list.
  const struct {
    const char* name;
    bool listening;
    std::optional<ShellDiscoveryUnavailable> unavailable;
    Line expected;
  } cases[] = {
      {"receiving",
       true,
       std::nullopt,
       {Line::State::receiving, L::text("mac.receive.active"), std::nullopt}},
      {"stopped", false, lan, {Line::State::stopped, L::text("mac.receive.stopped"), std::nullopt}},
      {"undiscoverable",
       true,
       lan,
       {Line::State::undiscoverable, L::text("mac.receive.undiscoverable"),
        L::format("mac.receive.undiscoverable_detail", {"192.168.1.20, 10.0.0.2, 169.254.3.9", "50123"})}},
      {"noAddress",
       true,
       ShellDiscoveryUnavailable{{}, 50123},
       {Line::State::undiscoverable, L::text("mac.receive.undiscoverable"),
        L::text("mac.receive.undiscoverable_detail_no_address")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MacMainSidebarRules::receiveStatusLine(c.listening, c.unavailable), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kelmora
