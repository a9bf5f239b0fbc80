// Guards against a send routed past the running shooting, to a phone without an identifier, to a folder
// when the export was asked for, or a cloud-only original refused or fetched against its policy.
#include "Shared/TransferDestinations/TransferDestinationRouter.hpp"

#include <gtest/gtest.h>

namespace kelmora::transfer_destination_router_test {
namespace {

using R = TransferDestinationRoute;
using Block = TransferDestinationRouteBlock;
using W = DestinationConfigurationWorkflow;
using K = TransferDestinationKind;
// The dereference relies on the literal being a well-formed UUID.
const UUID kFolder = *UUID::parse("00000000-0000-4000-8000-000000000001");

// The rows pin which rule wins when several could apply, so the order of the checks inside
// resolve() matters as much as each single answer.
TEST(TransferDestinationRouterTest, ResolveTable) {
  namespace T = TransferDestinationRouter;
  // The fields follow the order of the arguments to resolve(), then the route wanted and its
  // token. In the rows, {} stands for no phone or no folder.
  struct Row {
    const char* name;
    W workflow;
    bool active;
    std::optional<K> kind;
    bool configured, saveToFiles;
    std::optional<std::string> iPhone;
    std::optional<UUID> folder;
    R want;
    const char* token;
  };
  // While a shooting runs, a manual send goes to it even though a phone is fully configured. The
  // shooting and documentation workflows aren't redirected: they keep their own destination, and "
  // P " arrives as "P". A phone ID made of blanks counts as missing. With saveToFiles set, the
  // export wins over a folder that is also given, and without either the Files destination is
  // incomplete. No kind at all is a missing destination, even when the configured flag is set.
  for (const Row& r : {
           Row{"manualWhileLive",
               W::manual,
               true,
               K::iPhone,
               true,
               false,
               "P",
               {},
               R{R::LiveShooting{}},
               "liveShooting"},
           Row{"shootingWhileLive",
               W::shooting,
               true,
               K::iPhone,
               true,
               false,
               " P ",
               {},
               R{R::IPhone{"P"}},
               "iPhone"},
           Row{"blankPhone",
               W::shooting,
               true,
               K::iPhone,
               true,
               false,
               "  ",
               {},
               R{R::Unavailable{Block::incompleteIPhone}},
               "unavailable.incompleteIPhone"},
           Row{"macNotConfigured",
               W::manual,
               false,
               K::mac,
               false,
               false,
               {},
               {},
               R{R::Unavailable{Block::missingDestination}},
               "unavailable.missingDestination"},
           Row{"mac", W::documentation, true, K::mac, true, false, {}, {}, R{R::MacFolder{}}, "macFolder"},
           Row{"exportWins",
               W::shareExtension,
               false,
               K::files,
               true,
               true,
               {},
               kFolder,
               R{R::SaveToFiles{}},
               "saveToFiles"},
           Row{"folder",
               W::manual,
               false,
               K::files,
               true,
               false,
               {},
               kFolder,
               R{R::FilesFolder{kFolder}},
               "filesFolder"},
           Row{"filesIncomplete",
               W::manual,
               false,
               K::files,
               true,
               false,
               {},
               {},
               R{R::Unavailable{Block::incompleteFiles}},
               "unavailable.incompleteFiles"},
           Row{"noKind",
               W::manual,
               false,
               std::nullopt,
               true,
               false,
               {},
               {},
               R{R::Unavailable{Block::missingDestination}},
               "unavailable.missingDestination"},
       }) {
    const auto route =
        T::resolve(r.workflow, r.active, r.kind, r.configured, r.saveToFiles, r.iPhone, r.folder);
    EXPECT_EQ(route, r.want) << r.name;
    // For a route that isn't available the token also names the block, so two different failures
    // can be told apart.
    EXPECT_EQ(T::serviceToken(route), r.token) << r.name;
  }
  // Of these three routes only the export to Files forbids falling back to the Mac. An unavailable
  // route doesn't.
  EXPECT_TRUE(T::rejectsMacFallback({R::SaveToFiles{}}));
  EXPECT_FALSE(T::rejectsMacFallback({R::Unavailable{}}));
  EXPECT_FALSE(T::rejectsMacFallback({R::MacFolder{}}));
  // The stored spelling must match exactly. A different case gives no kind at all rather than a
  // near match.
  EXPECT_EQ(transferDestinationKindFromRaw("iPhone"), K::iPhone);
  EXPECT_FALSE(transferDestinationKindFromRaw("iphone"));
}

// Three inputs decide together. When a local original is required, an unknown first value gives
// sizeUnknown, true gives originalUnavailable and false lets the transfer proceed.
TEST(CloudOriginalPrepRulesTest, Decisions) {
  using D = CloudOriginalPrepDecision;
  using P = CloudOriginalPrepPolicy;
  EXPECT_EQ(CloudOriginalPrepRules::decision(std::nullopt, 0, P::requireLocalOriginal), D::sizeUnknown);
  EXPECT_EQ(CloudOriginalPrepRules::decision(true, 10, P::requireLocalOriginal), D::originalUnavailable);
  EXPECT_EQ(CloudOriginalPrepRules::decision(false, 10, P::requireLocalOriginal), D::proceed);
  // Once the network is allowed, neither the true flag nor a size of 0 holds the transfer back.
  EXPECT_EQ(CloudOriginalPrepRules::decision(true, 0, P::allowNetworkOriginal), D::proceed);
  // Pins the policy used for transferable originals, so that a change to it has to be made on
  // purpose.
  EXPECT_EQ(CloudOriginalPrepRules::transferableOriginals, P::allowNetworkOriginal);
}

TEST(TransferOverlayIdentityTest, PeerNames) {
  namespace O = TransferOverlayIdentity;
  // A peer name is shown only on a route to a phone, and only if something is left after trimming.
  // A Mac route, or no route, gives none even with a good name.
  EXPECT_EQ(O::progressPeerName(" Ann ", R{R::IPhone{}}), "Ann");
  EXPECT_FALSE(O::progressPeerName("  ", R{R::IPhone{}}));
  EXPECT_FALSE(O::progressPeerName("Ann", R{R::MacFolder{}}));
  EXPECT_FALSE(O::progressPeerName("Ann", std::nullopt));
  EXPECT_FALSE(O::successDeviceName(K::files, "Box", "Ann"));
  // A blank name for the Mac doesn't fall back to "Ann", so the name of another device can't
  // appear in the success message.
  EXPECT_FALSE(O::successDeviceName(K::mac, " ", "Ann"));
  EXPECT_EQ(O::successDeviceName(K::iPhone, " Ann ", std::nullopt), "Ann");
}

TEST(ManualMacTransferRulesTest, Handoff) {
  // The IDs are trimmed and the blank one is dropped, leaving "a" and "b" in that order; " MAC "
  // is trimmed as well.
  const auto h = ManualMacTransferRules::handoff({" b", "a", "   "}, " MAC ", "F1");
  // Must be fatal, because the handoff is dereferenced on the next line.
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, (ManualMacTransferHandoff{{"a", "b"}, "MAC", "F1"}));
  // There is no handoff without at least one item, nor with a folder ID that is only blanks.
  EXPECT_FALSE(ManualMacTransferRules::handoff({}, "MAC", "F1"));
  EXPECT_FALSE(ManualMacTransferRules::handoff({"a"}, "MAC", " "));
  // The sheet closes only when the transfer has started; after a failure it stays open.
  EXPECT_TRUE(ManualMacTransferRules::shouldCloseSheet({ManualMacTransferStart::Started{}}));
  EXPECT_FALSE(ManualMacTransferRules::shouldCloseSheet({ManualMacTransferStart::Failed{"connect"}}));
}

}  // namespace
}  // namespace kelmora::transfer_destination_router_test
