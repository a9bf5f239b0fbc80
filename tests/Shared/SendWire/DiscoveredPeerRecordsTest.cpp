// Guards against the discovered-peer records deciding wrongly what a phone can take part in: an identity
// taken from a blank id, a name trimmed or replaced, gates that read `protocolMin`, endpoints compared
// by address alone, and equality that ignores the order of interfaces.
#include <gtest/gtest.h>

#include <unordered_set>

#include "Shared/SendWire/DiscoveredIPhonePeer.hpp"
#include "Shared/SendWire/IPhonePeerTestOffers.hpp"
#include "Shared/SendWire/IPhonePeerTestState.hpp"
#include "Shared/SendWire/PendingIncomingIPhoneOffer.hpp"

namespace kelmora {
namespace {

NWEndpointBox serviceEndpoint(std::string address, std::uint32_t interfaceIndex = 2) {
  return {"Kelmora (Ann's phone)-1A2B", "_kelmora._tcp", "local", std::move(address), 5050, interfaceIndex};
}

DiscoveredIPhonePeer peer(std::optional<std::string> id, std::optional<std::string> display,
                          std::optional<std::uint16_t> pmin, std::optional<std::uint16_t> pmax) {
  return DiscoveredIPhonePeer("Kelmora (Ann's phone)-1A2B", serviceEndpoint("10.0.0.2"), std::move(id),
                              std::move(display), "2.1", pmin, pmax, {{"eth0", 2}});
}

struct GateCase {
  const char* name;
  std::optional<std::uint16_t> pmin, pmax;
  bool transfer, media, send;
};

TEST(DiscoveredIPhonePeer, GatesReadOnlyTheHighestVersion) {
  const GateCase cases[] = {
      {"none", 12, std::nullopt, false, false, false},
      {"six", std::nullopt, 6, false, false, false},
      {"seven", 1, 7, true, false, false},
      {"eight", 20, 8, true, true, false},
      {"nine", std::nullopt, 9, true, true, false},
      {"ten", std::nullopt, 10, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = peer("ID", "Ann", c.pmin, c.pmax);
    EXPECT_EQ(p.supportsIPhonePeerTransfer(), c.transfer);
    EXPECT_EQ(p.supportsIPhonePeerMedia(), c.media);
    EXPECT_EQ(p.supportsMacToIPhoneSend(), c.send);
    EXPECT_EQ(p.isReadyForIPhonePeerTransfer(), c.transfer);
  }
}

TEST(DiscoveredIPhonePeer, IdentityAndShownName) {
  const auto noID = peer(std::nullopt, std::nullopt, 10, 10);
  EXPECT_EQ(noID.id(), "Kelmora (Ann's phone)-1A2B");
  EXPECT_EQ(noID.userFacingName(), "Ann's phone");
  EXPECT_FALSE(noID.hasStableInstallationID());

  const auto blankID = peer(" \n", "", 10, 10);
  EXPECT_EQ(blankID.id(), " \n");
  EXPECT_FALSE(blankID.hasStableInstallationID());
  EXPECT_FALSE(blankID.isReadyForIPhonePeerTransfer());
  EXPECT_EQ(blankID.userFacingName(), "Ann's phone");

  EXPECT_EQ(peer("ID", "  ", 10, 10).userFacingName(), "  ");
  EXPECT_TRUE(peer(" ID ", "  ", 10, 10).hasStableInstallationID());
}

TEST(DiscoveredIPhonePeer, EqualityCoversEndpointTextAndInterfaceOrder) {
  auto a = peer("ID", "Ann", 10, 10);
  auto b = a;
  EXPECT_EQ(a, b);
  a.discoveredOnInterfaces = {{"eth0", 2}, {"wlan0", 3}};
  b.discoveredOnInterfaces = {{"wlan0", 3}, {"eth0", 2}};
  EXPECT_NE(a, b);

  const DiscoveredIPhonePeer onOtherInterface("Kelmora (Ann's phone)-1A2B", serviceEndpoint("10.0.0.2", 3),
                                              "ID", "Ann", "2.1", 10, 10, {{"eth0", 2}});
  EXPECT_NE(onOtherInterface, peer("ID", "Ann", 10, 10));

  std::unordered_set<DiscoveredIPhonePeer> set{peer("ID", "Ann", 10, 10), peer("ID", "Ann", 10, 10),
                                               onOtherInterface};
  EXPECT_EQ(set.size(), 2u);
}

TEST(NWEndpointBox, TextKeepsAddressFamiliesAndScopesApart) {
  EXPECT_EQ(serviceEndpoint("10.0.0.2").text(),
            "Kelmora (Ann's phone)-1A2B._kelmora._tcp.local.@10.0.0.2:5050%2");
  EXPECT_EQ((NWEndpointBox{"", "", "", "fe80::1%3", 80, 3}.text()), "[fe80::1%3]:80%3");
  EXPECT_NE(serviceEndpoint("10.0.0.2", 2), serviceEndpoint("10.0.0.2", 3));
}

TEST(IPhonePeerTestState, CasesCarryThePeerExceptIdle) {
  const IPhonePeerTestState idle;
  EXPECT_EQ(idle.peerID(), std::nullopt);
  EXPECT_EQ(idle.displayName(), std::nullopt);

  const IPhonePeerTestState failedA{IPhonePeerTestState::Failed{"P", "Ann", "lost"}};
  const IPhonePeerTestState failedB{IPhonePeerTestState::Failed{"P", "Ann", "refused"}};
  EXPECT_NE(failedA, failedB);
  EXPECT_EQ(failedA.peerID(), "P");
  EXPECT_EQ(failedA.displayName(), "Ann");
  EXPECT_NE((IPhonePeerTestState{IPhonePeerTestState::Accepted{"P", "Ann"}}),
            (IPhonePeerTestState{IPhonePeerTestState::Declined{"P", "Ann"}}));
  EXPECT_EQ((IPhonePeerTestState{IPhonePeerTestState::Transferring{"P", "Ann", 1, 3, "a.jpg"}}).peerID(),
            "P");
}

TEST(PendingIncomingIPhoneOffer, IdentityJoinsSessionOfferAndGeneration) {
  PendingIncomingIPhoneOffer pending{"s1", "o2", 3, {}};
  EXPECT_EQ(pending.id(), "s1-o2-3");
  auto later = pending;
  later.generation = 4;
  EXPECT_NE(pending, later);
}

TEST(IPhonePeerTestOffers, FixedCountsAndFreshIdentifiers) {
  const auto phase4 = IPhonePeerPhase4TestOffer::make("I", "Ann");
  EXPECT_EQ(phase4.itemCount, 3);
  EXPECT_EQ(phase4.totalByteCount, 12345678);
  EXPECT_EQ(phase4.mediaTypes, std::vector<std::string>{"image"});
  EXPECT_EQ(phase4.senderPlatform, std::nullopt);
  EXPECT_EQ(phase4.photoLibraryCompatibleCount, std::nullopt);

  const auto mixed = IPhonePeerMacTestOffer::mixed("I", "Studio", "3.0");
  EXPECT_EQ(mixed.mediaTypes, (std::vector<std::string>{"image", "file"}));
  EXPECT_EQ(mixed.photoLibraryCompatibleCount, 7);
  EXPECT_EQ(mixed.otherFileCount, 3);
  EXPECT_EQ(mixed.senderPlatform, "macos");
  EXPECT_EQ(mixed.appVersion, "3.0");
  EXPECT_EQ(mixed.supportsResume, std::nullopt);

  const auto photos = IPhonePeerMacTestOffer::photosOnly("I", "Studio");
  EXPECT_EQ(photos.otherFileCount, 0);
  EXPECT_EQ(photos.photoLibraryCompatibleCount, 10);
  EXPECT_TRUE(photos.offerUUID().has_value());
  EXPECT_NE(photos.offerID, IPhonePeerMacTestOffer::photosOnly("I", "Studio").offerID);
}

}  // namespace
}  // namespace kelmora
