// Guards against two peers settling on a link version one of them does not speak, the wrong side being
// told to update, and feature gates opening for the wrong platform or version.
#include "Shared/Link/ProtocolCompatibility.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using Kind = ProtocolCompatibility::Outcome::Kind;
using std::nullopt;
using U16 = std::optional<std::uint16_t>;

// The limits can be absent, but the version is a plain number, so 0 stands for one that was not
// sent.
PeerAppInfo peer(U16 min, U16 max, std::uint16_t version) {
  PeerAppInfo info;
  info.protocolMin = min;
  info.protocolMax = max;
  info.protocolVersion = version;
  return info;
}

TEST(ProtocolCompatibilityTest, RangeOfAPeerAndNegotiationAgainstThisBuild) {
  struct Case {
    U16 min, max;
    std::uint16_t version;
    ProtocolVersionRange range;
    Kind outcome;
  };
  // A missing limit is taken from the version, held within the limit that was sent. With a maximum
  // of 12, version 9 gives 9 to 12, while 15 is cut to 12 and gives 12 to 12. With a minimum of 8,
  // version 3 is raised to 8. Version 0 is ignored in favour of the limit that is there, and
  // swapped limits are put in order.
  const Case cases[] = {
      {nullopt, nullopt, 0, {5, 5}, Kind::peerTooOld},  // nothing sent counts as version 5
      {nullopt, nullopt, 10, {10, 10}, Kind::compatible},
      {nullopt, 12, 9, {9, 12}, Kind::compatible},
      {nullopt, 12, 0, {12, 12}, Kind::localTooOld},
      {nullopt, 12, 15, {12, 12}, Kind::localTooOld},
      {8, nullopt, 3, {8, 8}, Kind::peerTooOld},
      {8, nullopt, 11, {8, 11}, Kind::compatible},
      {11, 9, 0, {9, 11}, Kind::compatible},  // given in the wrong order
  };
  for (const auto& c : cases) {
    const auto info = peer(c.min, c.max, c.version);
    EXPECT_EQ(info.protocolRange(), c.range) << c.range.min << "-" << c.range.max;
    const auto outcome = ProtocolCompatibility::negotiate(PeerAppInfo::local(), info);
    EXPECT_EQ(outcome.kind, c.outcome) << c.range.min << "-" << c.range.max;
    // This build speaks only version 10, so any agreement must be on 10, and a failed one must
    // yield no version at all.
    EXPECT_EQ(outcome.negotiatedProtocol(), c.outcome == Kind::compatible ? U16(10) : nullopt);
  }
  // Holds only while neither limit was sent; a single one is enough to end it.
  EXPECT_TRUE(peer(nullopt, nullopt, 0).isLegacyFieldsOnly());
  EXPECT_FALSE(peer(nullopt, 12, 0).isLegacyFieldsOnly());
}

TEST(ProtocolCompatibilityTest, NegotiatesTheHighestCommonVersion) {
  // Against 8 to 11 the overlap is 10 to 11, and the higher end is chosen. Without an overlap, the
  // side whose range lies lower is the one too old: 12 is below 13, and 9 is below 10.
  const ProtocolVersionRange local{10, 12};
  EXPECT_EQ(ProtocolCompatibility::negotiate(local, {8, 11}),
            (ProtocolCompatibility::Outcome{Kind::compatible, 11}));
  EXPECT_EQ(ProtocolCompatibility::negotiate(local, {13, 14}).kind, Kind::localTooOld);
  EXPECT_EQ(ProtocolCompatibility::negotiate(local, {3, 9}).kind, Kind::peerTooOld);

  // Kept in the same order as the codes below, since the loop pairs them by index. Only the
  // compatible outcome carries a version.
  const ProtocolCompatibility::Outcome reasons[] = {
      {Kind::compatible, 10}, {Kind::peerTooOld}, {Kind::localTooOld}, {Kind::incompatible}};
  const char* codes[] = {"ok", "peer_too_old", "local_too_old", "protocol_incompatible"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reasons[i].reasonCode(), codes[i]);

  // The constructor sorts its ends, so a range never has its minimum above its maximum.
  EXPECT_EQ(ProtocolVersionRange(12, 9), (ProtocolVersionRange{9, 12}));
  EXPECT_EQ(ProtocolVersionRange(9, 12).intersection({11, 20}), (ProtocolVersionRange{11, 12}));
  // Ranges that do not touch give nothing, not an empty or reversed range.
  EXPECT_EQ(ProtocolVersionRange(9, 10).intersection({11, 20}), nullopt);
}

TEST(ProtocolCompatibilityTest, LocalRecordCarriesRegisteredVersion) {
  auto info = PeerAppInfo::local();
  // Holds only if no earlier test in this process left a version registered, which is why every
  // test that sets one clears it at its end.
  EXPECT_EQ(info.appVersion, nullopt);
  EXPECT_EQ(info.platform, "macos");
  EXPECT_EQ(info.protocolRange(), (ProtocolVersionRange{10, 10}));
  setLocalApplicationVersion("1.4", "77");
  // The record is a snapshot, so it has to be fetched again to show the newly registered version.
  info = PeerAppInfo::local();
  EXPECT_EQ(info.appVersion, "1.4");
  EXPECT_EQ(info.appBuild, "77");
  setLocalApplicationVersion(nullopt, nullopt);
}

TEST(ProtocolCompatibilityTest, PlatformParsing) {
  using P = std::optional<PeerPlatform>;
  // Case and outer blanks are ignored, including the non-breaking and the ideographic space, which
  // a trim limited to ASCII would leave in place. "iPadOS" is not treated as iOS.
  const std::pair<std::optional<std::string>, P> cases[] = {
      {" iOS\n", PeerPlatform::ios},
      {"MACOS", PeerPlatform::macos},
      {"\u00a0macos\u3000", PeerPlatform::macos},
      {"iPadOS", nullopt},
      {"", nullopt},
      {nullopt, nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(PeerPlatformText::parse(text), expected) << text.value_or("<none>");
  // The raw form takes the exact lower-case spelling only, unlike parse().
  EXPECT_EQ(PeerPlatformText::fromRawValue("iOS"), nullopt);
  EXPECT_EQ(PeerPlatformText::fromRawValue("ios"), PeerPlatform::ios);
}

TEST(ProtocolCompatibilityTest, FeatureGates) {
  namespace PC = ProtocolCompatibility;
  // Folder browsing opens at version 9, and an unknown version keeps a gate closed.
  EXPECT_FALSE(PC::supportsFolderBrowse(8));
  EXPECT_TRUE(PC::supportsFolderBrowse(9));
  EXPECT_FALSE(PC::supportsFolderBrowse(nullopt));
  EXPECT_TRUE(PC::acceptsMacOSPeerHello(10));
  EXPECT_FALSE(PC::acceptsMacOSPeerHello(nullopt));

  struct Case {
    std::optional<std::string> platform;
    U16 max;
    bool offer, media, send, genericFile;
  };
  // For an iOS peer the gates open in steps: offers are open at 7, media opens at 8 and sending at
  // 10. Generic files need a macOS peer at 10. Without a platform or a version everything stays
  // closed.
  const Case cases[] = {
      {" IOS ", 10, true, true, true, false},       {"ios", 7, true, false, false, false},
      {"ios", 8, true, true, false, false},         {"ios", 9, true, true, false, false},
      {"ios", nullopt, false, false, false, false}, {"macos", 10, false, false, false, true},
      {nullopt, 10, false, false, false, false},    {"macos", 9, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform.value_or("<none>") + " " + std::to_string(c.max.value_or(0)));
    EXPECT_EQ(PC::supportsIPhonePeerTransferOffer(c.platform, c.max), c.offer);
    EXPECT_EQ(PC::supportsIPhonePeerMediaTransfer(c.platform, c.max), c.media);
    EXPECT_EQ(PC::supportsMacToIPhoneSend(c.platform, c.max), c.send);
    // Discovery must agree with sending, or a phone would be listed that cannot be sent to.
    EXPECT_EQ(PC::shouldIncludeInMacToIPhoneDiscovery(c.platform, c.max), c.send);
    EXPECT_EQ(PC::acceptsGenericFileKind(c.platform, c.max), c.genericFile);
  }
}

TEST(ProtocolCompatibilityTest, GuidanceNamesTheSideToUpdate) {
  namespace PC = ProtocolCompatibility;
  // "Peer" and "local" are relative, so the platform decides which device the text names. An
  // absent platform gives the Mac text here, and only "ios" turns it into the iPhone one.
  EXPECT_EQ(PC::iPhoneGuidanceKey({Kind::peerTooOld}, nullopt), "compatibility.update_mac");
  EXPECT_EQ(PC::iPhoneGuidanceKey({Kind::peerTooOld}, "ios"), "compatibility.update_iphone");
  EXPECT_EQ(PC::iPhoneGuidanceKey({Kind::localTooOld}, "macos"), "compatibility.update_iphone");
  // The blank keeps this from matching "macos", so the answer flips from the iPhone text to the
  // Mac one. PeerPlatformText::parse() would have accepted the same text.
  EXPECT_EQ(PC::iPhoneGuidanceKey({Kind::localTooOld}, " macos"), "compatibility.update_mac");  // not trimmed
  EXPECT_EQ(PC::iPhoneGuidanceKey({Kind::incompatible}, "ios"), "compatibility.incompatible");
  // An empty key means there is nothing to tell the user.
  EXPECT_EQ(PC::iPhoneGuidanceKey({Kind::compatible, 10}, "ios"), "");
}

}  // namespace
}  // namespace kelmora
