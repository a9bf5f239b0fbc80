// Guards against a live screen that fires the shutter into a shooting the phone is not in, closes on
// a shooting that ended elsewhere, stays after its own shooting ended, or counts a confirmation twice.
#include "Shared/LiveSend/LiveShootingParticipationRules.hpp"

#include <gtest/gtest.h>

#include "Shared/LiveSend/CameraTransferSuccessBoard.hpp"

namespace kelmora::live_shooting_participation_rules_test {
namespace {

using V = LiveShootingParticipationValidity;
using P = LiveShootingBatchPresentation;
using Ack = LiveShootingPhotoAck;
// kS is in most cases the shooting the phone expects or has joined, and kT stands for a different
// one, so a mix-up of ids changes the result.
const UUID kS = *UUID::parse("00000000-0000-4000-8000-000000000001");
const UUID kT = *UUID::parse("00000000-0000-4000-8000-000000000002");
const auto kLive = ShootingWorkflow::liveShooting;
const auto kFolder = ShootingWorkflow::saveToFolder;
const auto kEnded = LiveShootingLifecycle::ended;

// One argument sets both the connection and the availability of live shooting, so these tests do
// not tell the two apart. Advertised and joined ids stay separate because several rules depend on
// their difference.
LiveShootingLinkCapability cap(bool connected, bool running, std::optional<UUID> advertised,
                               std::optional<UUID> joined) {
  LiveShootingLinkCapability c;
  c.compatibleMacConnected = c.liveShootingAvailable = connected;
  c.runningSessionAvailable = running;
  c.availableSessionID = advertised;
  c.joinedSessionID = joined;
  return c;
}

TEST(LiveShootingPipelineRulesTest, PresentationTable) {
  namespace R = LiveShootingPipelineRules;
  // Finding is shown while nothing has been counted yet; the 4 in the last argument does not
  // change that. With 2 already transferred the same flag gives Transferring instead.
  EXPECT_EQ(R::presentation(true, 0, 0, 0, 4), (P{P::Finding{}}));
  // Mixed comes before Unresolved: with 1 failure the remaining 2 are not shown, and without a
  // failure they are.
  EXPECT_EQ(R::presentation(false, 3, 1, 0, 2), (P{P::Mixed{3, 1}}));
  EXPECT_EQ(R::presentation(false, 3, 0, 0, 2), (P{P::Unresolved{3, 2}}));
  EXPECT_EQ(R::presentation(false, 3, 0, 0, 0), (P{P::Transferred{3}}));
  EXPECT_EQ(R::presentation(false, 0, 0, 0, 0), (P{P::Idle{}}));
  EXPECT_EQ(R::presentation(true, 2, 0, 0, 0), (P{P::Transferring{2, 2}}));
  EXPECT_EQ(R::presentation(false, 0, 0, 1, 0), (P{P::Transferring{0, 1}}));
  // A value in the fourth argument means work is running, and this outranks the failures. The
  // total is 1 + 2 + 3 = 6; the last argument, 9, is not part of it.
  EXPECT_EQ(R::presentation(false, 1, 2, 3, 9), (P{P::Transferring{1, 6}}));
}

TEST(LiveShootingPipelineRulesTest, ShutterAndUnavailable) {
  namespace R = LiveShootingPipelineRules;
  // Saving to a folder needs no link, so an empty capability is enough. The last flag still
  // switches the shutter off in the next line, although the shooting is joined there.
  EXPECT_TRUE(R::kelmoraCameraShutterEnabled(kFolder, false, cap(false, false, {}, {}), true));
  EXPECT_FALSE(R::kelmoraCameraShutterEnabled(kFolder, true, cap(true, true, kS, kS), false));
  EXPECT_TRUE(R::kelmoraCameraShutterEnabled(kLive, false, cap(true, true, kS, kS), true));
  // Being joined is not enough: the joined id must match the advertised one. The two lines after
  // it take away the joined id and then the connection, and each alone blocks the shutter.
  EXPECT_FALSE(R::kelmoraCameraShutterEnabled(kLive, true, cap(true, true, kS, kT), true));
  EXPECT_FALSE(R::kelmoraCameraShutterEnabled(kLive, true, cap(true, true, kS, {}), true));
  EXPECT_FALSE(R::kelmoraCameraShutterEnabled(kLive, true, cap(false, true, kS, kS), true));
  EXPECT_TRUE(R::showsLiveUnavailable(kLive, cap(true, false, {}, {})));
  EXPECT_FALSE(R::showsLiveUnavailable(kFolder, cap(true, false, {}, {})));
}

TEST(LiveShootingActiveUIRulesTest, ClearingAndEndControlAreOpposites) {
  namespace R = LiveShootingActiveUIRules;
  // Every row feeds the same inputs to both rules, because the end control must disappear exactly
  // when the live screen is cleared. If they drifted apart, a user could be left with an ended
  // shooting or without a way to end a running one.
  struct Row {
    std::optional<LiveShootingLifecycle> state;
    std::optional<UUID> authoritative, local;
    bool clears;
  };
  // An ended state clears the screen when it names the local shooting or names none. When it names
  // kS while the phone is in kT, the screen stays.
  for (const Row& r :
       {Row{kEnded, kS, kS, true}, Row{kEnded, kS, kT, false}, Row{kEnded, std::nullopt, kS, true},
        Row{LiveShootingLifecycle::active, kS, kS, false}, Row{std::nullopt, kS, kS, false}}) {
    EXPECT_EQ(R::shouldClearActiveLiveUI(kLive, true, r.state, r.authoritative, r.local), r.clears);
    EXPECT_EQ(R::showsEndShooting(true, kLive, r.state, r.authoritative, r.local), !r.clears);
  }
  // The two rules are opposites only inside the live workflow with the first flag set. Outside it
  // both can be false, as these two lines show.
  EXPECT_FALSE(R::shouldClearActiveLiveUI(kFolder, true, kEnded, kS, kS));
  EXPECT_FALSE(R::showsEndShooting(false, kLive, std::nullopt, kS, kS));
}

TEST(LiveShootingParticipationRulesTest, ValidityTable) {
  namespace R = LiveShootingParticipationRules;
  // The rows follow an order of precedence: workflow, running validation, a known end, transport
  // and connection, and last the session ids. A row often carries values that a later check would
  // judge differently, which shows that the earlier check wins.
  struct Row {
    const char* name;
    ShootingWorkflow workflow;
    LiveShootingLinkCapability c;
    std::optional<LiveShootingLifecycle> state;
    std::optional<UUID> authoritative, expected;
    bool inFlight, transport;
    V want;
  };
  // Shared by several rows so that they differ in the lifecycle, the ids or the transport alone.
  const auto joined = cap(true, true, kS, kS);
  // While validation is in flight even an ended state stays unconfirmed. An end of the expected
  // shooting holds offline too, but an end of kT says nothing about kS. "notYetJoined" and
  // "runsAnother" differ only in the advertised id: kS may still be joined and is unconfirmed, kT
  // proves that the expected shooting is not the running one.
  for (const Row& r : {
           Row{"folderAlwaysActive", kFolder, cap(false, false, {}, {}), kEnded, kS, kS, true, false,
               V::confirmedActive},
           Row{"validating", kLive, joined, kEnded, kS, kS, true, true, V::unconfirmed},
           Row{"endedHereOffline", kLive, cap(false, false, {}, {}), kEnded, kS, kS, false, false,
               V::confirmedInvalid},
           Row{"endedUnnamed", kLive, joined, kEnded, std::nullopt, kS, false, true, V::confirmedInvalid},
           Row{"endedElsewhereOffline", kLive, joined, kEnded, kT, kS, false, false, V::unconfirmed},
           Row{"noCompatibleMac",
               kLive,
               cap(false, true, kS, kS),
               std::nullopt,
               {},
               kS,
               false,
               true,
               V::unconfirmed},
           Row{"joined", kLive, joined, std::nullopt, {}, kS, false, true, V::confirmedActive},
           Row{"joinedButExpectsAnother",
               kLive,
               joined,
               std::nullopt,
               {},
               kT,
               false,
               true,
               V::confirmedInvalid},
           Row{"notRunning",
               kLive,
               cap(true, false, kS, {}),
               std::nullopt,
               {},
               kS,
               false,
               true,
               V::confirmedInvalid},
           Row{"notYetJoined",
               kLive,
               cap(true, true, kS, {}),
               std::nullopt,
               {},
               kS,
               false,
               true,
               V::unconfirmed},
           Row{"runsAnother",
               kLive,
               cap(true, true, kT, {}),
               std::nullopt,
               {},
               kS,
               false,
               true,
               V::confirmedInvalid},
       }) {
    EXPECT_EQ(
        R::validity(r.workflow, true, r.c, r.state, r.authoritative, r.expected, r.inFlight, r.transport),
        r.want)
        << r.name;
  }
  // With the second argument false there is no live screen to judge, so the answer is active
  // although everything else speaks against it.
  EXPECT_EQ(R::validity(kLive, false, cap(false, false, {}, {}), kEnded, kS, kS, false, false),
            V::confirmedActive);
  // Unconfirmed lies between the two: the screen stays open, so a short loss of the link does not
  // close it, but the controls of an active shooting are hidden.
  EXPECT_TRUE(R::shouldLeaveActiveLiveUI(V::confirmedInvalid));
  EXPECT_FALSE(R::shouldLeaveActiveLiveUI(V::unconfirmed));
  EXPECT_FALSE(R::showsActiveShootingChrome(true, V::unconfirmed));
}

TEST(LiveShootingParticipationRulesTest, EnteringStartingAndCamera) {
  namespace R = LiveShootingParticipationRules;
  const auto joined = cap(true, true, kS, kS);
  // Entering needs the flag and a joined id equal to the expected one; the next two lines break
  // one condition each.
  EXPECT_TRUE(R::canEnterActiveLiveUI(joined, true, kS));
  EXPECT_FALSE(R::canEnterActiveLiveUI(joined, true, kT));
  EXPECT_FALSE(R::canEnterActiveLiveUI(joined, false, kS));
  // Starting does not need a joined id, as the phone joins only afterwards. The last flag decides
  // between the two calls.
  EXPECT_TRUE(R::canAttemptLiveStart(cap(true, true, kS, {}), true));
  EXPECT_FALSE(R::canAttemptLiveStart(cap(true, true, kS, {}), false));
  EXPECT_TRUE(R::canPresentKelmoraCamera(kFolder, false, cap(false, false, {}, {}), true, false));
  // This is the accepted live case. The next two lines each turn one flag, the fourth argument and
  // then the second, and each is enough to refuse the camera.
  EXPECT_TRUE(R::canPresentKelmoraCamera(kLive, true, joined, false, true));
  EXPECT_FALSE(R::canPresentKelmoraCamera(kLive, true, joined, true, true));
  EXPECT_FALSE(R::canPresentKelmoraCamera(kLive, false, joined, false, true));
  EXPECT_FALSE(R::showsExternalCameraGuidance("kelmora"));
  EXPECT_TRUE(R::showsExternalCameraGuidance("halide"));
}

TEST(CameraTransferSuccessBoardTest, CountsEachIdentityOnceAndSparesNewerNotices) {
  // The calls share one board, so each expected count and id depends on the notes before it and
  // the order must stay.
  CameraTransferSuccessBoard board;
  // A failed transfer and a blank identity give no notice, and neither uses up a notice id: the
  // first success below still gets 1.
  EXPECT_FALSE(board.note("a", Ack::failed, "W", "G"));
  EXPECT_FALSE(board.note("  ", Ack::received, "W", "G"));
  const auto first = board.note(" a ", Ack::received, " W ", "G");
  ASSERT_TRUE(first);
  // The fields are the count for this destination, its two names, the notice id and a duration.
  // Spaces around the identity and the names are gone.
  EXPECT_EQ(*first, (CameraTransferSuccessNotice{1, "W", "G", 1, 2.0}));
  EXPECT_EQ(board.note("a", Ack::duplicate, "W", "G"), first);  // counted already
  // A duplicate confirmation counts when the identity is new to the board. " G " is trimmed to the
  // same destination, so the count rises to 2.
  const auto second = board.note("b", Ack::duplicate, "W", " G ");
  EXPECT_EQ(*second, (CameraTransferSuccessNotice{2, "W", "G", 2, 2.0}));
  const auto other = board.note("c", Ack::received, "W", "  ");
  // A blank group becomes no group, which is another destination. The count starts again at 1
  // while the notice id goes on to 3.
  EXPECT_EQ(*other, (CameraTransferSuccessNotice{1, "W", std::nullopt, 3, 2.0}));
  // A dismissal carries the id it was meant for. Number 2 has already been replaced, so a late
  // call for it must leave the newer notice 3 standing.
  board.dismiss(2);
  EXPECT_TRUE(board.notice);
  board.dismiss(3);
  EXPECT_FALSE(board.notice);
}

TEST(CameraTransferSuccessLayoutTest, WidthAndLines) {
  namespace L = CameraTransferSuccessLayout;
  // 300 less twice 10 is 280, and a further 32 comes off to leave 248. With 40 the same sum is
  // -12, which is raised to 0.
  EXPECT_DOUBLE_EQ(L::contentWidth(300, 10, 10), 248);
  EXPECT_DOUBLE_EQ(L::contentWidth(40, 10, 10), 0);
  // At these sizes ten characters fit and the eleventh needs a second line. A line break in the
  // text needs several lines however wide the space is.
  EXPECT_FALSE(L::usesMultipleLines("0123456789", 130, 25));
  EXPECT_TRUE(L::usesMultipleLines("0123456789A", 130, 25));
  EXPECT_TRUE(L::usesMultipleLines("a\nb", 1000, 10));
  EXPECT_FALSE(L::usesMultipleLines("x", 0, 0));  // both raised to 1: capacity 1
  EXPECT_FALSE(L::interceptsTouches);
}

}  // namespace
}  // namespace kelmora::live_shooting_participation_rules_test
