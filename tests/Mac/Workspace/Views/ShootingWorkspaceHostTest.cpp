// Guards against a workspace host that offers live callbacks without an opened shooting (or hides them
// with one), offers the capture group for a shooting that is not capturing, rebuilds the view for a
// changed destination callback alone, whose callbacks never reach the receiver's live side, or whose
// transfer picker leaves the transfer card's source out of the line it logs on opening.
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/LiveShooting/ShootingTransferPresenter.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHostSettings.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/Log/LogCapture.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"

namespace kelmora {
namespace {

namespace Settings = ShootingWorkspaceSettings;

// How the fixture's shooting stands when the host reads it: not opened at all, opened through the
// fixture's open(), or activated as the live shooting.
enum class Opened { none, ended, capturing };

// One row of the table: the state to set up, then what the inputs must show for it. `live` stands
// for six callbacks checked together, while `capture` is kept apart because a shooting can be
// opened without capturing. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct HostCase {
  const char* name;
  Opened opened;
  bool header, live, capture;
};

class ShootingWorkspaceHostTable : public ::testing::TestWithParam<HostCase> {};

TEST_P(ShootingWorkspaceHostTable, CallbacksFollowTheOpenedShooting) {
  const HostCase& c = GetParam();
  test::WorkspaceShootingFixture f;
  if (c.opened == Opened::ended) {
    ASSERT_TRUE(f.open());
  }
  if (c.opened == Opened::capturing) {
    ASSERT_TRUE(f.adapter->live().shootingActions().activateLiveShooting(f.shootingID, false));
  }
  // The status is published with a delay, so it is flushed here; otherwise makeInputs could read
  // the state from before the shooting was opened.
  f.adapter->live().status().flushPendingPublication();
  int destinations = 0;
  ShootingWorkspaceHost::Sources sources{f.adapter->workspaceAssembly(), &f.adapter->service(),
                                         &f.adapter->live(), nullptr, [&] { ++destinations; }};
  const ShootingLiveViewInputs in = ShootingWorkspaceHost::makeInputs(sources);
  EXPECT_EQ(in.showsHeader, c.header);
  EXPECT_EQ(in.openedLiveSessionID.has_value(), c.opened != Opened::none);
  // With no opened status the right side is 0, so the same line also demands an empty group list
  // for the nothing_opened row.
  EXPECT_EQ(in.liveGroups.size(), in.openedLiveStatus ? in.openedLiveStatus->groups.size() : 0u);
  // Each callback is turned into a bool that tells whether it was given. All six must agree with
  // the row, so one that is forgotten or offered too early fails.
  for (bool given :
       {bool(in.onAssignLiveGroup), bool(in.onCreateLiveGroup), bool(in.onAssignAttribute),
        bool(in.onAttributesChanged), bool(in.onTransferToShooting), bool(in.onCreateTransferShooting)}) {
    EXPECT_EQ(given, c.live);
  }
  EXPECT_EQ(bool(in.onCreateCaptureGroup), c.capture);
  // An assertion rather than an expectation, because the next line calls the callback and must not
  // run with an empty one.
  ASSERT_TRUE(in.transferDestinations && in.onManageDestination) << "always given";
  in.onManageDestination();
  EXPECT_EQ(destinations, 1);
}

// The header is expected just where the live callbacks are not. The middle row differs from the
// last in `capture` alone, which is what tells an opened shooting from a capturing one.
INSTANTIATE_TEST_SUITE_P(
    Host, ShootingWorkspaceHostTable,
    ::testing::Values(HostCase{"nothing_opened", Opened::none, true, false, false},
                      HostCase{"opened_not_capturing", Opened::ended, false, true, false},
                      HostCase{"opened_and_capturing", Opened::capturing, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixture's shooting opened, a second shooting beside it in the library, and the host's sources.
struct ShootingWorkspaceHostTwoShootings : ::testing::Test {
  // Declared first because `sources` keeps addresses taken from its adapter; members are destroyed
  // in reverse order, so the adapter outlives them.
  test::WorkspaceShootingFixture f;
  std::optional<LiveShootingSession> other;
  ShootingWorkspaceHost::Sources sources;

  void SetUp() override {
    ASSERT_TRUE(f.open());
    f.adapter->live().status().flushPendingPublication();
    other = f.adapter->live().coordinator().createDormantSession("Party", Date::now());
    ASSERT_TRUE(other);
    // The destination callback is left empty here, so that a test can add one later and have it be
    // the sole difference.
    sources = {f.adapter->workspaceAssembly(), &f.adapter->service(), &f.adapter->live(), nullptr, {}};
  }
};

// Follows one host through an update that must be ignored and one that must be shown, then calls
// the callbacks as the view holds them and looks for their effect in the live store.
TEST_F(ShootingWorkspaceHostTwoShootings, OnlyAnUnequalValueReachesTheViewAndCallbacksReachTheLiveSide) {
  ShootingWorkspaceHost host(ShootingWorkspaceHost::makeInputs(sources), f.defaults, nullptr,
                             test::plainLiveViewParts());
  ShootingLiveView* view = host.view();

  // Goes from an empty callback to a set one, with all other sources as they were. update() must
  // answer false, since a callback is no value the view could show differently.
  sources.onChooseDestination = [] {};
  EXPECT_FALSE(host.update(ShootingWorkspaceHost::makeInputs(sources))) << "a new destination callback alone";
  ShootingLiveViewInputs changed = ShootingWorkspaceHost::makeInputs(sources);
  ASSERT_TRUE(changed.openedLiveStatus);
  // One photo more is the smallest difference in value, enough to make update() answer true.
  changed.openedLiveStatus->photoCount += 1;
  EXPECT_TRUE(host.update(changed));
  EXPECT_EQ(host.view(), view) << "the view stays, with the new value";
  EXPECT_EQ(view->inputs().openedLiveStatus->photoCount, changed.openedLiveStatus->photoCount);

  // The other shooting of the library is offered, the source never.
  const auto choices = view->inputs().transferDestinations(f.shootingID);
  auto offered = [&](const UUID& id) {
    return std::any_of(choices.begin(), choices.end(), [&](const auto& choice) { return choice.id == id; });
  };
  EXPECT_TRUE(offered(other->sessionID));
  EXPECT_FALSE(offered(f.shootingID));

  const std::string photo = f.photoIDs[0];
  EXPECT_TRUE(view->inputs().onCreateLiveGroup("Ceremony", {photo}));
  auto stored = f.adapter->live().store().session(f.shootingID);
  ASSERT_TRUE(stored);
  // Must stop the test on failure, because front() on an empty list is undefined.
  ASSERT_EQ(stored->groups.size(), 1u);
  EXPECT_EQ(stored->groups.front().displayName, "Ceremony");

  // The count is compared right after the call, with no settling in between, so the shooting has
  // to be created within the call itself, whatever the transfer still has to do.
  const auto before = f.adapter->live().store().sessions().size();
  view->inputs().onCreateTransferShooting("Reception", Date::now(), {photo});
  EXPECT_EQ(f.adapter->live().store().sessions().size(), before + 1) << "the new shooting is made first";
}

// The card keeps the source of its last run until the opened shooting changes; a picker opened for
// another shooting then names both, which is what the open line is there to show.
TEST_F(ShootingWorkspaceHostTwoShootings, ThePickersOpenLineNamesTheTransferCardsSource) {
  // Built once and used for both openings. The second expected line names a source that did not
  // exist yet at this point, so the picker has to ask the card when it opens.
  const ShootingLiveViewInputs inputs = ShootingWorkspaceHost::makeInputs(sources);
  // Opens the picker for the given shooting and returns the first log line with the prefix. The
  // level and the capture last for this one call, so lines of an earlier opening cannot be
  // mistaken for this one. The fallback text makes a missing line readable in the failure.
  const auto openLine = [&](const UUID& workspaceShooting) {
    test::ScopedEnv verbose("KELMORA_LOG_LEVEL", "debug");
    test::LogCapture capture;
    inputs.transferDestinations(workspaceShooting);
    for (const auto& line : capture.lines())
      if (line.text.starts_with("TRANSFER TARGET OPEN ")) return line.text;
    return std::string("no open line");
  };
  const std::string shooting = f.shootingID.string();
  const std::string party = other->sessionID.string();

  // With no run on the card the presenter's source is "none", and the resolved source falls back
  // to the shooting the picker was opened for.
  EXPECT_EQ(openLine(f.shootingID), "TRANSFER TARGET OPEN workspaceSessionID=" + shooting +
                                        " presenterSourceSessionID=none resolvedSourceSessionID=" + shooting)
      << "no transfer yet";

  const auto& card = f.adapter->live().transfer();
  inputs.onTransferToShooting(other->sessionID, {f.photoIDs[0]});
  // The transfer runs on after the callback returns, so the test waits for its finished phase. The
  // snapshot is tested first because there is none before a run shows one.
  ASSERT_TRUE(test::settle([&] {
    const auto& shown = card->snapshot.value();
    return shown && shown->phase == LibraryShootTransferPhase::finished;
  }));
  // The card still names the first shooting while the picker is opened for "Party". The resolved
  // source must follow the workspace, not the card: presenter = shooting, resolved = party.
  EXPECT_EQ(openLine(other->sessionID), "TRANSFER TARGET OPEN workspaceSessionID=" + party +
                                            " presenterSourceSessionID=" + shooting +
                                            " resolvedSourceSessionID=" + party);
}

TEST(ShootingWorkspaceHost, AFreshSystemReadsEveryWorkspaceSettingsDefault) {
  test::XdgSandbox sandbox;
  // The file lies in the test's own sandbox and has not been written, so each get() below has to
  // answer from the setting's default and not from a stored value.
  Defaults fresh("app.kelmora", sandbox.configHome() / "fresh.json",
                 Defaults::Options{.autoFlushDelay = std::nullopt});
  EXPECT_EQ(fresh.get(Settings::inspectorPane), "adjustments");
  EXPECT_EQ(fresh.get(Settings::filmstripPlacement), "leading");
  EXPECT_EQ(fresh.get(Settings::filmstripWidthLeading), 260);
  EXPECT_EQ(fresh.get(Settings::filmstripHeightBottom), 148);
  EXPECT_EQ(fresh.get(Settings::inspectorWidth), 280);
  EXPECT_EQ(fresh.get(Settings::filmstripColumns), 2);
  EXPECT_TRUE(fresh.get(Settings::cropGuideGridEnabled));
  EXPECT_EQ(fresh.get(Settings::cropGuideGridHorizontal), 2);
  EXPECT_EQ(fresh.get(Settings::cropGuideGridVertical), 2);
}

}  // namespace
}  // namespace kelmora
