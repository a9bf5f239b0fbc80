// Guards the companion's start and destination rules against identifiers compared untrimmed or without
// regard to letter case, a pick applied from a picker that was not shown, and banners shown for a
// shooting that is over.
#include "Shared/SaveToFolder/ShootingStartRules.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace ShootingMacDestinationStatusRules;
using std::nullopt;

// Identifiers are compared after trimming but with letter case kept, so " A\n" matches "A" while
// "a" does not. Both sides need real text before a mismatch counts: a blank or absent identifier
// is treated as unknown and does not contradict a live connection.
TEST(ShootingStartRules, ChosenComputerStatusComparesTrimmedIdentifiersExactly) {
  const struct {
    bool live;
    std::optional<std::string_view> selected, connected;
    bool expected;
  } liveCases[] = {
      {false, "A", "A", false}, {true, " A\n", "A", true},  {true, "a", "A", false},
      {true, "A", "  ", true},  {true, nullopt, "B", true}, {true, "A", "B", false},
  };
  // The first case shows that equal identifiers are not enough, because the live flag must also be
  // set. "A" against "B" is the one pair refused for two different names.
  for (const auto& c : liveCases) {
    EXPECT_EQ(isLiveConnected(c.live, c.selected, c.connected), c.expected)
        << c.live << " " << c.selected.value_or("-") << "/" << c.connected.value_or("-");
  }

  // The third argument outranks the fourth whenever it holds a value: nullopt falls back to the
  // fourth, giving true, while an explicit false beats a fourth of true. Either of the first two
  // arguments being true suppresses the hint whatever follows.
  EXPECT_TRUE(shouldShowPairedOfflineHint(false, false, nullopt, true));
  EXPECT_FALSE(shouldShowPairedOfflineHint(false, false, false, true));
  EXPECT_TRUE(shouldShowPairedOfflineHint(false, false, true, false));
  EXPECT_FALSE(shouldShowPairedOfflineHint(true, false, true, true));
  EXPECT_FALSE(shouldShowPairedOfflineHint(false, true, true, true));

  // The two calls differ only in the first argument, so that flag alone is enough to switch the
  // fallback off.
  EXPECT_TRUE(shouldFallBackToLiveDisplayName(false, false, true));
  EXPECT_FALSE(shouldFallBackToLiveDisplayName(true, false, true));

  // A blank third identifier gives nothing to reconcile with, even though the second and fourth
  // agree. When the second and third agree, a fourth naming another identifier still blocks the
  // result. An absent second and a blank fourth raise no objection, so " A" alone suffices.
  EXPECT_FALSE(shouldReconcileSelectionIdentity(true, "A", " ", "A"));
  EXPECT_FALSE(shouldReconcileSelectionIdentity(true, "A", "A", "B"));
  EXPECT_TRUE(shouldReconcileSelectionIdentity(true, nullopt, " A", ""));
  EXPECT_FALSE(shouldReconcileSelectionIdentity(true, "B", "A", nullopt));
  EXPECT_FALSE(shouldReconcileSelectionIdentity(false, "A", "A", "A"));
}

TEST(ShootingStartRules, PickGateAppliesOnlyAPickMadeWhileShown) {
  // A new gate is not presented, so this choice is dropped instead of being kept for a later
  // showing.
  ShootingDestinationPickGate gate;
  gate.choose(ShootingIdleDestinationPick::files);
  EXPECT_FALSE(gate.pendingApply.has_value());

  gate.present();
  // Choosing closes the picker and leaves the pick pending. Taking it also clears it, so the
  // second take returns nullopt and one pick cannot be applied twice.
  gate.choose(ShootingIdleDestinationPick::macFolder);
  EXPECT_FALSE(gate.isPresented);
  EXPECT_EQ(gate.takePendingApply(), ShootingIdleDestinationPick::macFolder);
  EXPECT_EQ(gate.takePendingApply(), nullopt);

  gate.present();
  gate.choose(ShootingIdleDestinationPick::iPhone);
  gate.present();  // a new showing drops the old pick
  EXPECT_EQ(gate.takePendingApply(), nullopt);
  // The gate is still presented from the last present call, so this pick is accepted. Dismissing
  // must then drop it as well as close the picker, which comparing the whole gate with a default
  // one checks at once.
  gate.choose(ShootingIdleDestinationPick::iPhone);
  gate.dismissWithoutSelection();
  EXPECT_EQ(gate, ShootingDestinationPickGate{});
}

TEST(ShootingStartRules, ArrivalsRoutingAndBanners) {
  using ShootingIncomingPhoto::kind;
  // With the second argument false, the identifier's form decides: the bare "file:" name is a live
  // capture, while the same name with a "|s:4096" suffix belongs to a manual batch. With the
  // argument true, even "asset:1" is a live capture.
  EXPECT_EQ(kind("file:IMG_1.HEIC", false), ShootingArrivalKind::liveCapture);
  EXPECT_EQ(kind("file:IMG_1.HEIC|s:4096", false), ShootingArrivalKind::manualBatch);
  EXPECT_EQ(kind(" file:IMG_1.HEIC", false), ShootingArrivalKind::manualBatch);  // untrimmed
  EXPECT_EQ(kind("asset:1", true), ShootingArrivalKind::liveCapture);

  using ShootingArrivalSelection::decision;
  // The extra parentheses around the expected value are required, because the preprocessor would
  // otherwise split the macro arguments at the comma inside the braces.
  EXPECT_EQ(decision(ShootingArrivalKind::manualBatch, false, false), (ShootingArrivalDecision{true, true}));
  EXPECT_EQ(decision(ShootingArrivalKind::manualBatch, true, true), (ShootingArrivalDecision{false, false}));
  EXPECT_EQ(decision(ShootingArrivalKind::liveCapture, true, true), (ShootingArrivalDecision{true, true}));
  EXPECT_EQ(decision(ShootingArrivalKind::liveCapture, false, true, true),
            (ShootingArrivalDecision{false, false}));
  // These are the arguments of the first decision call plus a fourth set to true, and the result
  // is the same, so that flag does not hold back a first manual arrival.
  EXPECT_EQ(decision(ShootingArrivalKind::manualBatch, false, false, true),
            (ShootingArrivalDecision{true, true}));

  using ShootingAwayStatusBanner::Presentation;
  using ShootingAwayStatusBanner::presentation;
  // The session state picks the banner and the second argument can keep one alive: completed with
  // true still shows active, whereas interrupted or no session with false shows nothing.
  EXPECT_EQ(presentation(ShootingSessionState::starting, false), Presentation::active);
  EXPECT_EQ(presentation(ShootingSessionState::ending, true), Presentation::ending);
  EXPECT_EQ(presentation(ShootingSessionState::interrupted, false), nullopt);
  EXPECT_EQ(presentation(ShootingSessionState::completed, true), Presentation::active);
  EXPECT_EQ(presentation(nullopt, false), nullopt);

  using namespace ShootingDestinationRouting;
  // Each route depends on the intent and the workflow together. For captureWindow, changing only
  // the workflow closes the workspace route, and for saveToFolder, changing only the intent turns
  // remote transfer off.
  EXPECT_TRUE(opensImageCaptureWorkspace(PhotoSendIntent::captureWindow, ShootingWorkflow::saveToFolder));
  EXPECT_FALSE(opensImageCaptureWorkspace(PhotoSendIntent::captureWindow, ShootingWorkflow::liveShooting));
  EXPECT_TRUE(usesRemoteFolderTransfer(PhotoSendIntent::manualSelection, ShootingWorkflow::saveToFolder));
  EXPECT_FALSE(usesRemoteFolderTransfer(PhotoSendIntent::captureWindow, ShootingWorkflow::saveToFolder));
  EXPECT_FALSE(autoTransferOpensFolderSheet(ShootingWorkflow::liveShooting));
  EXPECT_EQ(logToken(ShootingWorkflow::liveShooting), "live");
  EXPECT_TRUE(ShootingMacWaitingCopy::showsWaitingForDevice(false, false));
  EXPECT_FALSE(ShootingMacWaitingCopy::showsWaitingForDevice(true, false));
}

TEST(ShootingStartRules, IdleDestinationNamesParseExactly) {
  // The list is written by hand, so a new pick is covered only once it is added here.
  for (auto pick : {ShootingIdleDestinationPick::liveShooting, ShootingIdleDestinationPick::macFolder,
                    ShootingIdleDestinationPick::iPhone, ShootingIdleDestinationPick::files}) {
    EXPECT_EQ(shootingIdleDestinationPickFromRaw(rawValue(pick)), pick);
  }
  // The round trip above would pass with any spelling the two functions agree on, so one raw name
  // is pinned literally. Parsing respects letter case and refuses empty text.
  EXPECT_EQ(rawValue(ShootingIdleDestinationPick::iPhone), "iPhone");
  EXPECT_EQ(shootingIdleDestinationPickFromRaw("macfolder"), std::nullopt);
  EXPECT_EQ(shootingIdleDestinationPickFromRaw("Files"), std::nullopt);
  EXPECT_EQ(shootingIdleDestinationPickFromRaw(""), std::nullopt);
}

// Checks how often a batch of arrivals moves the primary photo, so that a large manual batch does
// not cause one change per photo.
TEST(ShootingStartRules, BatchPresentationCountsPrimaryChanges) {
  struct Case {
    std::int64_t count;
    ShootingArrivalKind kind;
    bool followLatest;
    bool selected;
    std::int64_t changes;
  };
  // Three live captures that are followed give 3 changes, and none if following is off. Five
  // manual arrivals give 1 change when nothing is selected, since the first fills the selection
  // and the other four leave it alone, and 0 when something already is.
  const Case cases[] = {
      {3, ShootingArrivalKind::liveCapture, true, false, 3},
      {3, ShootingArrivalKind::liveCapture, true, true, 3},
      {3, ShootingArrivalKind::liveCapture, false, false, 0},
      {5, ShootingArrivalKind::manualBatch, false, false, 1},
      {5, ShootingArrivalKind::manualBatch, true, false, 1},
      {5, ShootingArrivalKind::manualBatch, true, true, 0},
      {1, ShootingArrivalKind::liveCapture, true, true, 1},
  };
  for (const Case& c : cases) {
    const auto counter = ShootingBatchPresentation::simulate(c.count, c.kind, c.followLatest, c.selected);
    // The counter is filled by position: the first field is the number of arrivals, and the other
    // three must all equal the number of primary changes.
    EXPECT_EQ(counter, (ShootingBatchUICounter{c.count, c.changes, c.changes, c.changes}))
        << c.count << " " << static_cast<int>(c.kind) << " " << c.followLatest << " " << c.selected;
  }
  // A count of zero or below yields an untouched counter, so -2 never shows up as a negative
  // number of arrivals.
  for (std::int64_t count : {0, -2}) {
    EXPECT_EQ(ShootingBatchPresentation::simulate(count, ShootingArrivalKind::liveCapture, true, false),
              ShootingBatchUICounter{});
  }
}

}  // namespace
}  // namespace kelmora
