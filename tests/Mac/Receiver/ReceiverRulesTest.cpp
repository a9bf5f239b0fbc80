// Guards the receiver's pure rules: a pairing code shown while two phones pair at once (the wrong phone
// could be paired), loopback or Wi-Fi addresses offered as cable links, and a status line that names
// the wrong peers.

#include <gtest/gtest.h>

#include "Mac/Receiver/ConnectedPeerInfo.hpp"
#include "Mac/Receiver/HostInterfaces.hpp"
#include "Mac/Receiver/PairingChallengeDisplay.hpp"

namespace kelmora {
namespace {

struct CodeCase {
  const char* name;
  std::vector<PairingChallengeCandidate> sessions;
  std::optional<std::string> preferred;
  std::optional<std::string> expected;
};

class VisibleCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(VisibleCode, ShowsACodeOnlyWhenItIsClearWhichPhoneItBelongsTo) {
  EXPECT_EQ(PairingChallengeDisplay::visibleCode(GetParam().sessions, GetParam().preferred),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleCode,
    ::testing::Values(
        CodeCase{"none", {}, std::nullopt, std::nullopt},
        CodeCase{"one", {{"a", "111 111", true}, {"b", "222 222", false}}, std::nullopt, "111 111"},
        CodeCase{"twoWithoutPreference",
                 {{"a", "111 111", true}, {"b", "222 222", true}},
                 std::nullopt,
                 std::nullopt},
        CodeCase{"twoPreferred", {{"a", "111 111", true}, {"b", "222 222", true}}, "b", "222 222"},
        CodeCase{"preferredNotPairing", {{"a", "111 111", true}, {"b", "222 222", false}}, "b", "111 111"},
        CodeCase{
            "preferredWithoutCode", {{"a", std::nullopt, true}, {"b", "222 222", true}}, "a", std::nullopt},
        CodeCase{"emptyCode", {{"a", "", true}}, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

using Entry = HostInterfaces::InterfaceAddress;
using Family = Entry::Family;

TEST(HostAddresses, CableAddressesStayApartFromWiFiAndLinkLocalComeFirst) {
  const std::vector<Entry> entries = {
      {"lo", true, true, Family::ipv4, "127.0.0.1"},
      {"lo", true, true, Family::ipv6, "::1"},
      {"wlp2s0", true, false, Family::ipv4, "192.168.1.20"},
      {"wlp2s0", true, false, Family::ipv6, "fe80::1%wlp2s0"},
      {"usb0", true, false, Family::ipv4, "169.254.3.9"},
      {"thunderbolt-bridge", true, false, Family::ipv4, "10.0.0.2"},
      {"enp0s31f6", false, false, Family::ipv4, "172.16.0.4"},  // down
      {"enp0s31f6", true, false, Family::other, std::nullopt},
      {"usb0", true, false, Family::ipv4, "169.254.3.9"},  // the same address twice
  };
  const auto lists = HostInterfaces::addressLists(entries, {"wlp2s0"});
  EXPECT_EQ(lists.all, (std::vector<std::string>{"169.254.3.9", "fe80::1", "10.0.0.2", "192.168.1.20"}));
  EXPECT_EQ(lists.wired, (std::vector<std::string>{"169.254.3.9", "10.0.0.2"}));
}

TEST(HostAddresses, WithoutCableInterfacesWiredFallsBackToEthernetLinkLocal) {
  const std::vector<Entry> entries = {
      {"en1", true, false, Family::ipv4, "169.254.8.1"},
      {"en1", true, false, Family::ipv4, "192.168.5.5"},
      {"en0", true, false, Family::ipv4, "169.254.9.9"},  // the Wi-Fi interface
  };
  const auto lists = HostInterfaces::addressLists(entries, {"en0"});
  EXPECT_EQ(lists.wired, (std::vector<std::string>{"169.254.8.1"}));
  EXPECT_EQ(lists.all, (std::vector<std::string>{"169.254.8.1", "169.254.9.9", "192.168.5.5"}));
}

ConnectedPeerInfo peer(std::string name, bool paired) {
  return {UUID::random(), std::move(name), "id", paired, ConnectionLinkKind::unknown};
}

TEST(PeerStatus, NamesAndStatusLineFollowThePairedPeers) {
  EXPECT_EQ(ConnectedPeers::shownName("192.168.1.4", " Studio "), "Studio");
  EXPECT_EQ(ConnectedPeers::shownName(std::nullopt, "  "), "iPhone");
  EXPECT_EQ(ConnectedPeers::shownName(" Anna ", std::nullopt), "Anna");

  std::vector<ConnectedPeerInfo> peers = {peer("bob", false), peer("Anna", true), peer("carl", false)};
  ConnectedPeers::sortByName(peers);
  EXPECT_EQ(peers.front().deviceName, "Anna");
  EXPECT_EQ(ConnectedPeers::statusLine(peers), "3 devices connected, paired: Anna");
  EXPECT_EQ(ConnectedPeers::statusLine({peer("bob", false), peer("carl", false)}),
            "2 devices are waiting for the pairing code");
  EXPECT_EQ(ConnectedPeers::statusLine({peer("bob", false)}), "bob is waiting for the pairing code");
  EXPECT_EQ(ConnectedPeers::statusLine({}), std::nullopt);
}

}  // namespace
}  // namespace kelmora
