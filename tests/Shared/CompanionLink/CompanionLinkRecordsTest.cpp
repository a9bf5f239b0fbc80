// Guards against a phone that loses a computer's identity when it is renamed, shows the raw service
// name, forgets a remembered identity fingerprint on a re-pairing, or keeps a blank pairing token.
#include "Shared/CompanionLink/DiscoveredMac.hpp"

#include <gtest/gtest.h>

#include "Shared/CompanionLink/CompanionConnectionState.hpp"
#include "Shared/CompanionLink/PairingSecretMemory.hpp"

namespace kelmora::companion_link_records_test {
namespace {

// The address is the only part that varies between these endpoints, so any inequality a test sees
// between two of them comes from the address.
NWEndpointBox endpoint(std::string address) {
  return {"", "", "", std::move(address), 51234, 0};
}

TEST(DiscoveredMacTest, IdentityNameAndPeerFacts) {
  // Until an instance ID is set, the service name serves as the identity. Once it is set, the ID
  // wins, so renaming the computer no longer changes who it is.
  DiscoveredMac mac("Kelmora (Studio)-3F2A", endpoint("10.0.0.5"));
  EXPECT_EQ(mac.id(), "Kelmora (Studio)-3F2A");
  mac.macInstanceID = "MAC-1";
  EXPECT_EQ(mac.id(), "MAC-1");
  // An empty advertised name counts as missing. The name shown then comes from the parentheses in
  // the service name: "Kelmora (Studio)-3F2A" gives "Studio".
  mac.advertisedDisplayName = "";
  EXPECT_EQ(mac.userFacingName(), "Studio");
  mac.advertisedDisplayName = "Ann's Mac";
  EXPECT_EQ(mac.userFacingName(), "Ann's Mac");

  // Peer facts need at least one protocol bound. With only the minimum 8 the version is 8; once
  // the maximum 10 is set, that one is reported.
  EXPECT_FALSE(mac.bonjourPeerInfo());
  mac.protocolMin = 8;
  const auto info = mac.bonjourPeerInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->protocolVersion, 8);
  EXPECT_EQ(info->platform, "macos");
  mac.protocolMax = 10;
  EXPECT_EQ(mac.bonjourPeerInfo()->protocolVersion, 10);

  // replacingEndpoint hands back a changed copy and leaves mac at 10.0.0.5. The equality and hash
  // checks below rely on that, as equal values must hash alike.
  const auto moved = mac.replacingEndpoint(endpoint("10.0.0.6"));
  EXPECT_EQ(moved.endpoint(), endpoint("10.0.0.6"));
  EXPECT_NE(moved, mac);
  EXPECT_EQ(mac.replacingEndpoint(endpoint("10.0.0.5")), mac);
  EXPECT_EQ(std::hash<DiscoveredMac>{}(mac.replacingEndpoint(endpoint("10.0.0.5"))),
            std::hash<DiscoveredMac>{}(mac));
}

TEST(CompanionRecordsTest, ConnectionStatesCompareTheirTexts) {
  EXPECT_NE(CompanionConnectionState{CompanionConnectionState::Connected{"A"}},
            CompanionConnectionState{CompanionConnectionState::Connected{"B"}});
  EXPECT_EQ(CompanionConnectionState{}, CompanionConnectionState{CompanionConnectionState::Idle{}});
}

TEST(PairingPersistenceTest, CommitTrimsAndKeepsAnEarlierFingerprint) {
  PairingSecretMemory memory;
  EXPECT_FALSE(PairingPersistence::commit("   ", "token", std::nullopt, memory));
  EXPECT_FALSE(PairingPersistence::commit("mac", " \n", std::nullopt, memory));
  EXPECT_TRUE(memory.tokens.empty());

  const std::vector<std::uint8_t> print{1, 2, 3};
  // Both ID and token are trimmed before they are stored, so " mac " lands under the key "mac".
  EXPECT_TRUE(PairingPersistence::commit(" mac ", " t1 ", print, memory));
  EXPECT_EQ(memory.tokens.at("mac"), "t1");
  // An empty fingerprint counts as none given: the token becomes t2 while the bytes 1, 2, 3 stay.
  EXPECT_TRUE(PairingPersistence::commit("mac", "t2", std::vector<std::uint8_t>{}, memory));
  EXPECT_EQ(memory.fingerprints.at("mac"), print);
  EXPECT_EQ(PairingPersistence::restore("mac", memory), (PairingPersistence::Restored{true, true}));
  // restore looks up the ID exactly as passed. Callers must hand it the trimmed form that commit
  // stored.
  EXPECT_EQ(PairingPersistence::restore(" mac ", memory), (PairingPersistence::Restored{false, false}));
  // The map is filled directly because commit refuses blank tokens. An empty stored text must
  // still read as no token.
  memory.tokens["empty"] = "";
  EXPECT_FALSE(PairingPersistence::restore("empty", memory).token);
}

TEST(PairingFlowPolicyTest, Rules) {
  EXPECT_FALSE(PairingFlowPolicy::mayBeginConnectAttempt(true, true));
  EXPECT_TRUE(PairingFlowPolicy::mayBeginConnectAttempt(true, false));
  EXPECT_TRUE(PairingFlowPolicy::swallowsEventWhileNeedsPairing(false, PairingUINoise::browsing));
  EXPECT_FALSE(PairingFlowPolicy::swallowsEventWhileNeedsPairing(false, PairingUINoise::other));
  EXPECT_FALSE(PairingFlowPolicy::swallowsEventWhileNeedsPairing(true, PairingUINoise::idle));
  // With the second flag set, the first decides; with it clear, code entry opens even though the
  // first is false.
  EXPECT_TRUE(PairingFlowPolicy::shouldEnterCodeEntry(true, true));
  EXPECT_FALSE(PairingFlowPolicy::shouldEnterCodeEntry(false, true));
  EXPECT_TRUE(PairingFlowPolicy::shouldEnterCodeEntry(false, false));
}

}  // namespace
}  // namespace kelmora::companion_link_records_test
