// Guards the workspace's values reached by name against a name that is missing or reaches the wrong
// value, a write that skips the property's own setter or its subscribers, and model observers that are
// told of a change after the property's subscribers (or never, for a component's value).

#include "Mac/Workspace/ShootingWorkspaceAssemblyKeyPaths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Dispatch/ControlledMemoryPressure.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

using keys = ShootingWorkspaceKeyPaths;

// Runs a real workspace assembly on a sandboxed store and defaults file. The members are declared
// in order of dependence: the sandbox supplies the paths, and the workspace, which receives a raw
// pointer to the store, comes after it.
struct KeyPaths : ::testing::Test {
  test::XdgSandbox sandbox;
  LiveShootingStore store{LiveShootingStore::Locations{sandbox.root() / "Library", std::nullopt}};
  // Kept in the sandbox's config folder, so writing a preference here does not touch the user's
  // own settings.
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", sandbox.configHome() / "defaults.json", Defaults::Options{std::nullopt});
  test::ControlledMemoryPressure memoryPressure;  // never the machine's
  std::unique_ptr<ShootingWorkspaceAssembly> workspace;
  // A single log for both kinds of observer, which is what makes their relative order testable.
  std::vector<std::string> events;
  Subscription willChange;

  void SetUp() override {
    ShootingWorkspaceAssembly::Options options;
    options.environment.store = &store;
    options.environment.defaults = defaults;
    options.memoryPressure = memoryPressure.options();
    workspace = std::make_unique<ShootingWorkspaceAssembly>(std::move(options));
    // Subscribed once the assembly is complete, so changes published while it is being built are
    // not logged.
    willChange = workspace->model()->objectWillChange().subscribe([this] { events.push_back("willChange"); });
  }
  void TearDown() override {
    // The order matters: the observer goes first so teardown logs nothing, then the workspace, and
    // last the queue is drained while the store and sandbox still exist, so leftover main-queue
    // work does not run in the next test.
    willChange = Subscription();
    workspace.reset();
    MainQueue::runUntilIdle();
  }

  // Writes `value` through the key path: the read gives it back, and the model's observers hear of it
  // before the property's subscribers, exactly once each.
  template <class T>
  void roundTrip(const ShootingWorkspaceKeyPath<T>& path, T value, const T& direct) {
    // Names the key path in a failure message, since every call shares the expectations below.
    SCOPED_TRACE(std::string(path.name));
    // Compared before the write, with a value the caller took from the property directly. The new
    // value should differ from it, or the later read would pass even if the write did nothing.
    EXPECT_EQ(path.read(*workspace), direct) << "reads the property itself";
    // Drops what the setup or an earlier round trip logged.
    events.clear();
    // Without skipFirst the current value would be delivered on subscribing and add a "value"
    // entry ahead of the write. The handle lives until the end of this call, so one trip's
    // callback does not log into the next.
    auto seen = path.subscribe(*workspace, [&](const T&) { events.push_back("value"); }, {.skipFirst = true});
    path.write(*workspace, value);
    EXPECT_EQ(path.read(*workspace), value);
    // Comparing the whole list catches a missing notice, a repeated one and the reverse order in
    // one check.
    EXPECT_EQ(events, (std::vector<std::string>{"willChange", "value"}));
  }
};

TEST_F(KeyPaths, EveryNameIsReachableOnce) {
  // Every published value the window binds, the camera path's included.
  const std::vector<std::string_view> expected = {"availability",
                                                  "transferringCount",
                                                  "errorCount",
                                                  "reviewFilter",
                                                  "selectionFilter",
                                                  "liveSelections",
                                                  "liveSelectionCursors",
                                                  "liveSelectionComparisons",
                                                  "filmstripItems",
                                                  "liveGroupBrowse",
                                                  "filmstripSort",
                                                  "liveGroupBrowseEnabled",
                                                  "attributeBrowse",
                                                  "liveAttributeCatalog",
                                                  "reviewingLiveSessionID",
                                                  "whiteBalanceRevision",
                                                  "whiteBalanceProgress",
                                                  "whiteBalanceProgressShown",
                                                  "whiteBalanceProgressNotice",
                                                  "rawPreviewNotice",
                                                  "suggestedFileNeutralTemperature",
                                                  "shootingPreviewActive",
                                                  "shootingPreviewBalance",
                                                  "shootingPreviewCommitShowsBusy",
                                                  "liveReviewTitle",
                                                  "selectedPhotoID",
                                                  "selectedPhotoIDs",
                                                  "latestReceivedPhotoID",
                                                  "followLatest",
                                                  "destinationLabel",
                                                  "largePreview",
                                                  "inspectionPreview",
                                                  "viewerPreviewTier",
                                                  "loadingOriginalResolution",
                                                  "depthAvailability",
                                                  "depthEdit",
                                                  "depthPreview",
                                                  "depthPreviewID",
                                                  "depthAperture",
                                                  "depthInteractionStatus",
                                                  "photoCrops",
                                                  "workspaceSuppressed",
                                                  "session",
                                                  "lastExternalEditMessage",
                                                  "sourceRelayConnected",
                                                  "developDisplayRevision",
                                                  "depthBlurStrengthScale",
                                                  "lightroomVersionPickCandidates",
                                                  "diagnosticFileCount",
                                                  "advanceAfterRating"};
  // Vector equality covers count, spelling and order, so a name that is added, dropped, repeated
  // or moved fails here until the expected list is changed to match.
  EXPECT_EQ(std::vector<std::string_view>(std::begin(keys::names), std::end(keys::names)), expected);
}

TEST_F(KeyPaths, WritesAreAssignmentsThatTellTheModelFirst) {
  // These references point into the workspace and are valid until TearDown resets it.
  auto& m = *workspace->model();
  auto& e = *workspace->edits();
  auto& v = *workspace->viewer();
  auto& r = *workspace->removal();
  // One value of each owner and of the kinds the window binds.
  roundTrip<std::int64_t>(keys::errorCount, 3, m.errorCount.value());
  // The type argument is spelled out in these calls because a braced value gives the compiler
  // nothing to deduce from, and a plain 3 would deduce int against the path's std::int64_t.
  roundTrip<ImageCaptureAvailability>(keys::availability, {ImageCaptureAvailability::Kind::error, "gone"},
                                      m.availability.value());
  roundTrip<bool>(keys::sourceRelayConnected, true, m.sourceRelayConnected.value());
  roundTrip<std::int64_t>(keys::diagnosticFileCount, 12, m.diagnosticFileCount.value());
  roundTrip<ShootingReviewFilter>(keys::reviewFilter, ShootingReviewFilter::picks,
                                  m.filters().reviewFilter.value());
  // No photo "a" or "b" was added to the store, yet both ids must read back: the write is a plain
  // assignment, not a selection checked against the filmstrip.
  roundTrip<std::set<std::string>>(keys::selectedPhotoIDs, {"a", "b"},
                                   m.selection().selectedPhotoIDs.value());
  // Following starts out on, so false is the value that makes a change.
  roundTrip<bool>(keys::followLatest, false, m.selection().followLatest.value());
  roundTrip<std::int64_t>(keys::whiteBalanceRevision, 9, e.whiteBalanceRevision.value());
  roundTrip<float>(keys::depthAperture, 2.8f, e.depthAperture.value());
  roundTrip<std::int64_t>(keys::developDisplayRevision, 4, e.developDisplayRevision.value());
  roundTrip<std::optional<std::string>>(keys::rawPreviewNotice, "embedded", v.rawPreviewNotice.value());
  roundTrip<bool>(keys::loadingOriginalResolution, true, v.loadingOriginalResolution.value());
  roundTrip<std::optional<std::string>>(keys::lastExternalEditMessage, "sent",
                                        r.lastExternalEditMessage.value());
  // Addresses are compared here because equal values could not show that a name reaches this very
  // property and not another holding the same value.
  EXPECT_EQ(&keys::selectedPhotoID.published(*workspace), &m.selection().selectedPhotoID.published());
  EXPECT_EQ(&keys::whiteBalanceProgressShown.published(*workspace), &e.whiteBalanceProgressShown);
  EXPECT_EQ(&keys::largePreview.published(*workspace), &v.largePreview);
  EXPECT_EQ(&keys::lightroomVersionPickCandidates.published(*workspace), &r.lightroomVersionPickCandidates);
}

TEST_F(KeyPaths, AdvanceAfterRatingGoesThroughItsSetterToTheUserDefault) {
  // Reading first and writing the opposite makes the test a real change whatever the starting
  // value is.
  const bool before = keys::advanceAfterRating.read(*workspace);
  keys::advanceAfterRating.write(*workspace, !before);
  EXPECT_EQ(workspace->model()->advanceAfterRating.value(), !before);
  // Compared as an optional, so a key that was never written fails the check even when the
  // expected value is false.
  EXPECT_EQ(defaults->boolValue("shooting.review.advanceAfterRating"), std::optional<bool>(!before));
}

}  // namespace
}  // namespace kelmora
