// Guards the receiver's pure rules: a pairing code shown while two phones pair at once (the wrong phone
// could be paired) and a status line that names the wrong peers.

#include <gtest/gtest.h>

#include "Mac/Receiver/ConnectedPeerInfo.hpp"
#include "Mac/Receiver/PairingChallengeDisplay.hpp"

namespace kelmora {
namespace {

// Each session gives an id, its code if it has one, and whether it is pairing now. preferred names
// a session by its id, and an expected value of nullopt means that no code is shown.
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

// A preference counts only if that session is pairing: with b preferred but idle, the code of a is
// shown. If the preferred session pairs but has no code yet, nothing is shown, never the other
// phone's code. The names have no spaces because GoogleTest accepts only letters, digits and
// underscores in them.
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

ConnectedPeerInfo peer(std::string name, bool paired) {
  return {UUID::random(), std::move(name), "id", paired, ConnectionLinkKind::unknown};
}

TEST(PeerStatus, NamesAndStatusLineFollowThePairedPeers) {
  // The second name wins once trimmed, and a blank one counts as missing. With neither left, the
  // fallback is "iPhone".
  EXPECT_EQ(ConnectedPeers::shownName("192.168.1.4", " Studio "), "Studio");
  EXPECT_EQ(ConnectedPeers::shownName(std::nullopt, "  "), "iPhone");
  EXPECT_EQ(ConnectedPeers::shownName(" Anna ", std::nullopt), "Anna");
  // The right-to-left override and the zero-width space could disguise a name, so each becomes an
  // underscore.
  EXPECT_EQ(ConnectedPeers::shownName("Anna\u202E\u200Bsoh", std::nullopt), "Anna__soh");

  std::vector<ConnectedPeerInfo> peers = {peer("bob", false), peer("Anna", true), peer("carl", false)};
  ConnectedPeers::sortByName(peers);
  EXPECT_EQ(peers.front().deviceName, "Anna");
  // The number covers all three peers, but only the paired one is named. With none paired, a
  // single peer is named and several are counted.
  EXPECT_EQ(ConnectedPeers::statusLine(peers), "3 devices connected, paired: Anna");
  EXPECT_EQ(ConnectedPeers::statusLine({peer("bob", false), peer("carl", false)}),
            "2 devices are waiting for the pairing code");
  EXPECT_EQ(ConnectedPeers::statusLine({peer("bob", false)}), "bob is waiting for the pairing code");
  EXPECT_EQ(ConnectedPeers::statusLine({}), std::nullopt);
}

}  // namespace
}  // namespace kelmora
