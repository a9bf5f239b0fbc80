// Guards against a start screen that lets the photographer into a live shooting the phone has not
// joined or while the computer is gone, reports a failed join as started, or logs the wrong words.
#include "Shared/CameraStart/ShootingStartEvaluation.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/CameraStart/ShootingEntryPresentation.hpp"
#include "Shared/Json/JsonDocument.hpp"

namespace kelmora::shooting_start_evaluation_test {
namespace {

using Block = ShootingLiveStartBlock;
using O = ShootingLiveJoinOutcome;
// kS is the session each join below asks for; kOther stands for a different one the computer
// advertises.
const UUID kS = *UUID::parse("00000000-0000-4000-8000-000000000001");
const UUID kOther = *UUID::parse("00000000-0000-4000-8000-000000000002");

// Three flags and two optional ids follow one another, so a swapped argument would still compile.
// The order is connected, available, running, advertised, joined.
LiveShootingLinkCapability cap(bool connected, bool available, bool running, std::optional<UUID> advertised,
                               std::optional<UUID> joined) {
  LiveShootingLinkCapability c;
  c.compatibleMacConnected = connected;
  c.liveShootingAvailable = available;
  c.runningSessionAvailable = running;
  c.availableSessionID = advertised;
  c.joinedSessionID = joined;
  return c;
}

TEST(ShootingStartRulesTest, JoinInterpretationAndBlocks) {
  struct Row {
    const char* name;
    LiveShootingLinkCapability c;
    bool alreadyJoined;
    std::optional<Block> block;
    O join;
    const char* result;
    const char* reason;
  };
  // Most rows spoil a single condition of the "started" row, so each failure has one cause. The
  // last two differ only in alreadyJoined, which separates a rejoin from a first start once the
  // joined id is confirmed.
  for (const Row& r : {
           Row{"macGone", cap(false, true, true, kS, kS), false, Block::macDisconnected,
               O{O::Failed{Block::macDisconnected}}, "failed", "macDisconnected"},
           Row{"liveOff", cap(true, false, true, kS, kS), false, Block::macDisconnected,
               O{O::Failed{Block::macDisconnected}}, "failed", "macDisconnected"},
           Row{"runningWithoutID", cap(true, true, true, std::nullopt, kS), false, Block::noRunningSession,
               O{O::Failed{Block::sessionUnavailable}}, "failed", "sessionUnavailable"},
           Row{"notRunning", cap(true, true, false, kS, kS), false, Block::noRunningSession,
               O{O::Failed{Block::sessionUnavailable}}, "failed", "sessionUnavailable"},
           Row{"advertisesAnother", cap(true, true, true, kOther, kS), false, std::nullopt,
               O{O::Failed{Block::sessionUnavailable}}, "failed", "sessionUnavailable"},
           Row{"notJoined", cap(true, true, true, kS, std::nullopt), false, std::nullopt,
               O{O::Failed{Block::joinFailed}}, "failed", "joinFailed"},
           Row{"started", cap(true, true, true, kS, kS), false, std::nullopt, O{O::Started{}}, "started",
               "joined"},
           Row{"rejoined", cap(true, true, true, kS, kS), true, std::nullopt, O{O::Rejoined{}}, "rejoined",
               "alreadyJoined"},
       }) {
    // The block and the join answer different questions. The block asks only whether some running
    // session is advertised, so "advertisesAnother" and "notJoined" show none. The join also
    // compares ids with kS and fails for both.
    EXPECT_EQ(ShootingStartRules::liveAvailabilityBlock(r.c), r.block) << r.name;
    // The connection is judged before the ids: "macGone" carries a matching joined session and
    // must still fail as macDisconnected.
    const auto outcome = ShootingStartRules::interpretJoin(kS, r.alreadyJoined, r.c);
    EXPECT_EQ(outcome, r.join) << r.name;
    EXPECT_EQ(outcome.logResult(), r.result) << r.name;
    EXPECT_EQ(outcome.logReason(), r.reason) << r.name;
  }
  // The rows above never produce these two outcomes, so their log words are checked directly.
  EXPECT_EQ(O{O::Stored{}}.logReason(), "dormant");
  EXPECT_EQ(O{O::Failed{Block::noRunningSession}}.logReason(), "noRunningSession");
}

TEST(ShootingStartRulesTest, EvaluateLiveAndFolder) {
  // The phone still holds the joined session id, but live shooting is off. That leftover id must
  // not lift the block.
  const auto joinedButOff = cap(true, false, true, kS, kS);
  const auto live = ShootingStartRules::evaluate(ShootingCameraSource::otherCamera,
                                                 ShootingWorkflow::liveShooting, false, joinedButOff);
  // The whole value is compared, so a change in any flag fails the test, not only one in the
  // block.
  EXPECT_EQ(live, (ShootingStartEvaluation{ShootingCameraSource::otherCamera, ShootingWorkflow::liveShooting,
                                           false, false, false, true, Block::macDisconnected}));
  const auto running =
      ShootingStartRules::evaluate(ShootingCameraSource::kelmoraCamera, ShootingWorkflow::liveShooting, false,
                                   cap(true, true, true, kS, kS));
  EXPECT_TRUE(running.canEnter);
  EXPECT_TRUE(running.canAttemptLiveJoin);
  // Nothing is connected or available, yet saving to a folder reports no live block, because that
  // workflow does not depend on the session.
  const auto folder =
      ShootingStartRules::evaluate(ShootingCameraSource::kelmoraCamera, ShootingWorkflow::saveToFolder, true,
                                   cap(false, false, false, {}, {}));
  EXPECT_EQ(folder,
            (ShootingStartEvaluation{ShootingCameraSource::kelmoraCamera, ShootingWorkflow::saveToFolder,
                                     true, true, false, false, std::nullopt}));
}

TEST(ShootingStartRulesTest, SmallRules) {
  using Card = ShootingLiveIdleDestinationCard;
  // A blank session name still means an active session, only without a name to show.
  EXPECT_EQ(ShootingStartRules::liveIdleDestinationCard(true, true, "   "), (Card{Card::ActiveMacSession{}}));
  EXPECT_EQ(ShootingStartRules::liveIdleDestinationCard(true, true, " Wedding "),
            (Card{Card::ActiveMacSession{"Wedding"}}));
  // The missing connection is reported first, even though a session is marked active and has a
  // name.
  EXPECT_EQ(ShootingStartRules::liveIdleDestinationCard(false, true, "W"),
            (Card{Card::NeedsMacConnection{}}));
  EXPECT_EQ(ShootingStartRules::liveIdleDestinationCard(true, false, "W"),
            (Card{Card::WaitingForActiveMacSession{}}));
  // For live shooting the first argument alone decides: the same workflow needs a folder when it
  // is false.
  EXPECT_FALSE(ShootingStartRules::requiresFolderDestination(true, ShootingWorkflow::liveShooting));
  EXPECT_TRUE(ShootingStartRules::requiresFolderDestination(false, ShootingWorkflow::liveShooting));
  // A receiver id of only white space counts as missing.
  EXPECT_FALSE(ShootingStartRules::macReceiverReady(" \n"));
  EXPECT_TRUE(ShootingStartRules::macReceiverReady("mac-1"));
  EXPECT_EQ(ShootingStartRules::groupDisplayName(" G "), "G");
  EXPECT_FALSE(ShootingStartRules::groupDisplayName("  "));
}

TEST(ShootingEntryRulesTest, CardsWarningsBadgesAndPresentation) {
  using S = ShootingDestinationCardStatus;
  const auto live = ShootingWorkflow::liveShooting;
  const auto folder = ShootingWorkflow::saveToFolder;
  // For live shooting the third argument decides whether a connection is needed, and then the
  // fourth separates active from waiting. For a folder, a false second argument gives none before
  // the connection is looked at; otherwise the third picks connected or notConnected.
  EXPECT_EQ(ShootingEntryRules::destinationCardStatus(live, true, false, true), S::needsConnection);
  EXPECT_EQ(ShootingEntryRules::destinationCardStatus(live, false, true, true), S::liveActive);
  EXPECT_EQ(ShootingEntryRules::destinationCardStatus(live, false, true, false), S::waiting);
  EXPECT_EQ(ShootingEntryRules::destinationCardStatus(folder, false, true, true), S::none);
  EXPECT_EQ(ShootingEntryRules::destinationCardStatus(folder, true, true, false), S::connected);
  EXPECT_EQ(ShootingEntryRules::destinationCardStatus(folder, true, false, false), S::notConnected);
  EXPECT_EQ(ShootingEntryRules::liveAppearance(true, false), ShootingLiveEntryAppearance::waiting);
  // Live shooting counts as committed without a chosen destination, while saving to a folder needs
  // one.
  EXPECT_TRUE(ShootingEntryRules::hasCommittedDestination(live, false));
  EXPECT_FALSE(ShootingEntryRules::hasCommittedDestination(folder, false));

  // With both flags set, a warning comes when the workflow is not already the folder one or when
  // the two keys differ: none against "k" warns, "k" against "k" does not. A false first flag
  // silences it, even with live shooting and different keys.
  EXPECT_FALSE(ShootingEntryRules::shouldWarnBeforeMacFolder(true, true, folder, std::nullopt, std::nullopt));
  EXPECT_TRUE(ShootingEntryRules::shouldWarnBeforeMacFolder(true, true, live, std::nullopt, std::nullopt));
  EXPECT_TRUE(ShootingEntryRules::shouldWarnBeforeMacFolder(true, true, folder, std::nullopt, "k"));
  EXPECT_FALSE(ShootingEntryRules::shouldWarnBeforeMacFolder(true, true, folder, "k", "k"));
  EXPECT_FALSE(ShootingEntryRules::shouldWarnBeforeMacFolder(false, true, live, "a", "b"));

  using B = ShootingCameraModeBadge;
  // Live shooting wins over the destination kind, so files still gives a Live badge. In the folder
  // workflow the kind decides and the name is ignored; with no kind the result is a Folder badge
  // with an empty name.
  EXPECT_EQ(B::make(folder, std::nullopt, std::nullopt), (B{B::Folder{""}}));
  EXPECT_EQ(B::make(live, ShootingCameraDestinationKind::files, " Mac "), (B{B::Live{"Mac"}}));
  EXPECT_EQ(B::make(folder, ShootingCameraDestinationKind::iPhone, "Mac"), (B{B::IPhone{}}));
  EXPECT_EQ(B::make(folder, ShootingCameraDestinationKind::files, "Mac"), (B{B::Files{}}));

  using P = LiveShootingDestinationPresentation;
  // Names are trimmed, and a blank computer name becomes absent.
  EXPECT_EQ(P::make(" Studio ", std::nullopt, " Wedding ", "  ", "Local"),
            (P{"Studio", "Wedding", std::nullopt, false}));
  // The true flag replaces even a given library name with the local one. A missing session name
  // becomes empty text here, while a missing computer name stays absent.
  EXPECT_EQ(P::make("Studio", true, std::nullopt, "Mac", "Local"), (P{"Local", "", "Mac", false}));
  EXPECT_EQ(P::make(" ", false, "W", "Mac", "Local").libraryName, "Local");
}

TEST(CameraLaunchPolicyTest, OpensAutomaticallyAndOutcome) {
  using namespace CameraLaunchPolicy;
  // The native camera does not open by itself, even with both kinds of address given.
  EXPECT_FALSE(opensAutomatically("native", {"x"}, "x"));
  EXPECT_FALSE(opensAutomatically("custom", {"x"}, "   "));
  EXPECT_TRUE(opensAutomatically("custom", {}, "cam://"));
  EXPECT_TRUE(opensAutomatically("halide", {"", " a "}, ""));
  EXPECT_FALSE(opensAutomatically("halide", {}, "cam://"));
  // The first flag is looked at before the second, so a reported success cannot turn this case
  // into opened.
  EXPECT_EQ(outcome(false, true), Outcome::openCameraYourself);
  EXPECT_EQ(outcome(true, false), Outcome::openFailed);
  EXPECT_EQ(outcome(true, true), Outcome::opened);
}

TEST(ShootingCameraSourceTest, RawValuesLogTokensAndJson) {
  EXPECT_EQ(rawValue(ShootingCameraSource::otherCamera), "otherCamera");
  // The log token is shorter than the raw value, and JSON uses the raw value only. The last check
  // makes sure a log token is not accepted as stored data.
  EXPECT_EQ(logToken(ShootingCameraSource::kelmoraCamera), "kelmora");
  EXPECT_EQ(decodeJson<ShootingCameraSource>(R"("kelmoraCamera")"), ShootingCameraSource::kelmoraCamera);
  EXPECT_FALSE(decodeJson<ShootingCameraSource>(R"("kelmora")"));
}

}  // namespace
}  // namespace kelmora::shooting_start_evaluation_test
