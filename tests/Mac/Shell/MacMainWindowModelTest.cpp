// Guards against the main window switching to the wrong section, keeping a workspace or sheet that should
// go, losing the stored section, or wiring the services' callbacks and change handlers wrongly.
#include "Mac/Shell/MacMainWindowModel.hpp"

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using Form = ShootingStatusBanner::Form;
using Row = MacMainSidebarSelection::Row;

const UUID kShootingA = *UUID::parse("6F1A3C7E-1111-4A2B-8C3D-000000000001");
// Differs from the first ID in the last digit only.
const UUID kShootingB = *UUID::parse("6F1A3C7E-1111-4A2B-8C3D-000000000002");

// Wires a real window model to placeholder services whose state and counters the tests set and
// read. A test may change the receiver, defaults or discovery before make(), to check what the
// model reads at its start, or afterwards, to check its change handlers. The model is declared
// after the services, so it is destroyed before them.
struct Fixture {
  test::TempDir folder{"kelmora-shell"};
  // The file lies in the temporary folder, so the stored section and settings of one test cannot
  // reach another.
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", folder / "app.kelmora.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  PlaceholderReceiver receiver;
  std::shared_ptr<PlaceholderIPhoneDiscovery> discovery = std::make_shared<PlaceholderIPhoneDiscovery>();
  std::shared_ptr<PlaceholderIPhoneSend> send = std::make_shared<PlaceholderIPhoneSend>();
  // An own center, so that a posted notification reaches this fixture's model alone.
  NotificationCenter center;
  int reveals = 0;
  int settingsOpened = 0;
  std::vector<std::filesystem::path> revealed;
  std::unique_ptr<MacMainWindowModel> model;

  PlaceholderShootingWorkspace& workspace() { return receiver.workspace(); }

  // Builds the model from the current state and returns a reference to the object that `model`
  // owns. A second call replaces that object and leaves the earlier reference dangling, so a test
  // calls it once per fixture. The callbacks capture `this`, so the fixture must stay in place.
  MacMainWindowModel& make() {
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    environment.notifications = &center;
    environment.reveal = [this] { ++reveals; };
    environment.openSettings = [this] { ++settingsOpened; };
    // The first ten characters of the ISO text are the date, such as "2023-11-14", which keeps
    // expected names free of the machine's locale.
    environment.formatShortDate = [](Date date) { return date.iso8601String().substr(0, 10); };
    // Reads the member at each call, so a test can move the time after the model is built.
    environment.now = [this] { return now; };
    // The parameter hides the fixture's own `folder` member; what is recorded is the path the
    // model asked to reveal.
    environment.revealInFileManager = [this](const std::filesystem::path& folder) {
      revealed.push_back(folder);
    };
    model = std::make_unique<MacMainWindowModel>(receiver, discovery, send, std::move(environment));
    return *model;
  }

  // Puts the shooting into the history first, because the receiver opens only what it finds there.
  // This replaces the whole history. A failed ASSERT leaves this helper but not the calling test.
  void openShooting(const UUID& id) {
    receiver.update([&](auto& s) { s.liveHistory = {{id, "Studio", Date::fromSecondsSince1970(100), 3}}; });
    ASSERT_TRUE(receiver.openLiveShootingHistory(id));
  }

  Date now = Date::fromSecondsSince1970(1'700'000'000);
};

TEST(MacMainWindowModel, StoredSectionIsReadExactlyAndEveryChangeIsStored) {
  struct Case {
    std::optional<std::string> stored;
    MacMainMode expected;
  };
  // The last two values differ from "shooting" by a capital letter and by a leading blank. The
  // stored text is neither trimmed nor folded to lower case, so both fall back to receive, as a
  // missing value does.
  for (const Case& c : {Case{std::nullopt, MacMainMode::receive}, Case{"send", MacMainMode::send},
                        Case{"imageConvert", MacMainMode::imageConvert},
                        Case{"Shooting", MacMainMode::receive}, Case{" shooting", MacMainMode::receive}}) {
    Fixture f;
    // Must come before make(), since the model takes the stored section when it is built.
    if (c.stored) f.defaults->setString("macMainMode", *c.stored);
    EXPECT_EQ(*f.make().mainMode, c.expected) << c.stored.value_or("<none>");
  }
  Fixture f;
  f.make().mainMode.set(MacMainMode::shooting);
  EXPECT_EQ(f.defaults->string("macMainMode"), "shooting");
}

TEST(MacMainWindowModel, ShowSectionNotificationLeavesAnOpenWorkspaceOrSwitchesAndIgnoresOtherObjects) {
  Fixture f;
  auto& model = f.make();
  // The workspace shows only in the shooting section, so the mode is set as well as a shooting
  // opened.
  model.mainMode.set(MacMainMode::shooting);
  f.openShooting(kShootingA);
  model.showsWorkspaceSidebar.set(true);
  ASSERT_TRUE(model.showingShootingWorkspace());

  // No object, a name that is no main section, and a section name in the wrong case: none of them
  // may change the mode, the workspace or the sidebar.
  for (std::optional<std::string> ignored :
       {std::optional<std::string>(), std::optional<std::string>("settings"),
        std::optional<std::string>("Receive")}) {
    f.center.post(ShowMainSectionNotification{ignored});
    EXPECT_TRUE(model.showingShootingWorkspace());
  }
  EXPECT_TRUE(*model.showsWorkspaceSidebar);

  // The model is already in this section, so the request cannot switch anything and closes the
  // open workspace instead.
  f.center.post(ShowMainSectionNotification{"shooting"});
  EXPECT_EQ(f.receiver.closeOpenedCount, 1);
  EXPECT_EQ(f.workspace().dismissLiveHistoryCount, 1) << "the model leaves its review inside the close only";
  EXPECT_EQ(*model.mainMode, MacMainMode::shooting);
  EXPECT_FALSE(model.showingShootingWorkspace());
  EXPECT_FALSE(*model.showsWorkspaceSidebar);

  // Opened again for the second half: asking for a different section hides the workspace through
  // the mode and leaves the shooting open in the receiver.
  f.openShooting(kShootingA);
  f.center.post(ShowMainSectionNotification{"receive"});
  EXPECT_EQ(*model.mainMode, MacMainMode::receive);
  EXPECT_FALSE(model.showingShootingWorkspace());
  EXPECT_TRUE(f.receiver.openedLiveSessionID()) << "switching sections keeps the shooting open";
}

TEST(MacMainWindowModel, ConversionNotificationsSetTheModeWithoutTouchingTheSlideInSidebar) {
  Fixture f;
  auto& model = f.make();
  model.mainMode.set(MacMainMode::shooting);
  f.openShooting(kShootingA);
  model.showsWorkspaceSidebar.set(true);
  // The mode is already shooting, so setting it again changes nothing. The section notification
  // with "shooting" would have closed the workspace here.
  f.center.post(NavigateBackToShootingNotification{});
  EXPECT_TRUE(model.showingShootingWorkspace()) << "never leaves the workspace";
  EXPECT_TRUE(*model.showsWorkspaceSidebar);
  // Changes the mode only. The sidebar closes as a consequence, because the shooting workspace is
  // no longer showing.
  f.center.post(NavigateToImageConvertNotification{});
  EXPECT_EQ(*model.mainMode, MacMainMode::imageConvert);
  EXPECT_TRUE(model.showsImageConvertWorkspace());
  EXPECT_TRUE(model.sectionScrollHidden());
  EXPECT_FALSE(*model.showsWorkspaceSidebar) << "the workspace ended, so its sidebar closed";
}

TEST(MacMainWindowModel, BannerFollowsEligibilitySessionStateAndLiveShooting) {
  using S = ShellSessionState;
  struct Case {
    MacMainMode mode;
    bool suppressed;
    std::optional<S> state;
    bool live;
    std::optional<Form> expected;
  };
  // The rows show which input wins. A live shooting is enough without any session state, and so is
  // a starting session without a live shooting. Ending keeps its own form even while a shooting is
  // live. Completed alone gives no banner, while interrupted with a live shooting gives the active
  // form.
  const Case cases[] = {
      {MacMainMode::shooting, false, S::active, true, std::nullopt},  // the section itself shows it
      {MacMainMode::receive, false, std::nullopt, false, std::nullopt},
      {MacMainMode::receive, false, std::nullopt, true, Form::active},
      {MacMainMode::receive, false, S::starting, false, Form::active},
      {MacMainMode::send, false, S::ending, true, Form::ending},
      {MacMainMode::receive, false, S::completed, false, std::nullopt},
      {MacMainMode::receive, false, S::interrupted, true, Form::active},
      {MacMainMode::shooting, true, S::active, false, Form::active},  // suppressed workspace, nothing opened
  };
  for (const Case& c : cases) {
    Fixture f;
    // The state is in place before the model exists, so the banner has to be derived from the
    // current state and not from a change that was seen.
    f.workspace().update([&](auto& s) {
      s.sessionState = c.state;
      s.workspaceSuppressed = c.suppressed;
    });
    // The count is 0 on purpose: a shooting without photos still counts as live.
    if (c.live) f.receiver.update([](auto& s) { s.liveShootingStatus = ShellLiveStatus{kShootingB, 0}; });
    auto& model = f.make();
    model.mainMode.set(c.mode);
    auto banner = model.shootingStatusBanner();
    // Both branches must share one type, so the form is wrapped in an optional. In the message, -1
    // marks a row without a session state.
    EXPECT_EQ(banner ? std::optional(banner->form) : std::nullopt, c.expected)
        << MacMainModes::rawValue(c.mode) << " state=" << (c.state ? static_cast<int>(*c.state) : -1);
  }
}

TEST(MacMainWindowModel, BannerDetailAndTitlePreferTheTransferLabelThenTheLivePhotoCount) {
  Fixture f;
  f.workspace().update([](auto& s) { s.sessionState = ShellSessionState::completed; });
  auto& model = f.make();
  EXPECT_EQ(model.shootingModeTitle(), "Shootings") << "a completed session without a live shooting";
  EXPECT_EQ(model.shootingDetail(), std::nullopt);

  // The session is still completed, so the live status alone brings up the title's suffix and the
  // banner.
  f.receiver.update([](auto& s) { s.liveShootingStatus = ShellLiveStatus{kShootingB, 0}; });
  EXPECT_EQ(model.shootingModeTitle(), "Shootings \u2022 0") << "a count of 0 is still shown";
  EXPECT_EQ(model.shootingDetail(), "0");
  EXPECT_EQ(model.shootingStatusBanner()->detail, "0");

  // The live count 0 is still set, so the label and the count compete here and the label wins in
  // title and banner alike.
  f.workspace().update([](auto& s) {
    s.sessionState = ShellSessionState::ending;
    s.transferredLabel = "12 of 40";
  });
  EXPECT_EQ(model.shootingModeTitle(), "Shootings \u2022 12 of 40");
  EXPECT_EQ(model.shootingStatusBanner()->detail, "12 of 40");
  EXPECT_TRUE(model.shootingIsLive());
}

TEST(MacMainWindowModel, BannerViewShowsTheSuppressedWorkspace) {
  Fixture f;
  f.workspace().update([](auto& s) {
    s.sessionState = ShellSessionState::active;
    s.workspaceSuppressed = true;
  });
  auto& model = f.make();
  model.mainMode.set(MacMainMode::shooting);
  // The section is right and the session active, but suppression hides the workspace, which is why
  // the banner appears inside its own section.
  EXPECT_FALSE(model.showingShootingWorkspace());
  ASSERT_TRUE(model.shootingStatusBanner());
  // Presenting lifts the suppression; the workspace then shows the session itself and the banner
  // has nothing left to announce.
  model.viewShootingFromBanner();
  EXPECT_EQ(f.workspace().presentCount, 1);
  EXPECT_TRUE(model.showingShootingWorkspace());
  EXPECT_FALSE(model.shootingStatusBanner());
}

TEST(MacMainWindowModel, LeavingTheWorkspaceRunsExactlyOneOfFourOperations) {
  // The four outcomes in the order in which the model prefers them.
  enum class Expect { close, dismissHistory, dismissCompleted, suppress };
  struct Case {
    bool opened;
    bool reviewing;
    std::optional<ShellSessionState> state;
    Expect expected;
  };
  // Each row takes away the condition that won in the row before. The first has an opened
  // shooting, a review and a completed session, and the opened shooting decides. Without it the
  // review decides, then the ended session. An active session may not be ended by leaving, so it
  // is merely suppressed.
  const Case cases[] = {
      {true, true, ShellSessionState::completed, Expect::close},
      {false, true, ShellSessionState::completed, Expect::dismissHistory},
      {false, false, ShellSessionState::interrupted, Expect::dismissCompleted},
      {false, false, ShellSessionState::active, Expect::suppress},
  };
  for (const Case& c : cases) {
    Fixture f;
    // A fresh fixture and an optional opening per row keep the counters below at 0 or 1.
    if (c.opened) f.openShooting(kShootingA);
    f.workspace().update([&](auto& s) {
      if (c.reviewing) s.reviewingLiveSessionID = kShootingA;
      s.sessionState = c.state;
    });
    f.make().exitShootingWorkspace();
    EXPECT_EQ(f.receiver.closeOpenedCount, c.expected == Expect::close ? 1 : 0);
    // Closing an opened shooting also dismisses its review, so this counter is 1 for two of the
    // outcomes; closeOpenedCount tells them apart.
    EXPECT_EQ(f.workspace().dismissLiveHistoryCount,
              c.expected == Expect::close || c.expected == Expect::dismissHistory ? 1 : 0);
    EXPECT_EQ(f.workspace().dismissCompletedReviewCount, c.expected == Expect::dismissCompleted ? 1 : 0);
    EXPECT_EQ(f.workspace().suppressCount, c.expected == Expect::suppress ? 1 : 0);
    if (c.expected == Expect::suppress) {
      EXPECT_EQ(f.workspace().sessionState(), ShellSessionState::active) << "the session goes on";
    }
  }
}

TEST(MacMainWindowModel, SidebarSelectionIsDerivedAndChoicesSwitchSectionsOrOpenShootings) {
  Fixture f;
  auto& model = f.make();
  EXPECT_EQ(model.sidebarSelection(), MacMainSidebarSelection::section(Row::receive));
  // A list can report that nothing is selected; that must not move the user to another section.
  model.setSidebarSelection(std::nullopt);
  EXPECT_EQ(*model.mainMode, MacMainMode::receive);

  // An unknown shooting cannot open; the switch of section stays.
  model.setSidebarSelection(MacMainSidebarSelection::recent(kShootingB));
  EXPECT_EQ(*model.mainMode, MacMainMode::shooting);
  // The placeholder records the request even though the history is empty and the opening fails.
  EXPECT_EQ(f.receiver.openRequests, std::vector<UUID>{kShootingB});
  // The selection is computed from the mode and the opened shooting. As none was opened, it falls
  // back to the section's row and not to the row that was chosen.
  EXPECT_EQ(model.sidebarSelection(), MacMainSidebarSelection::section(Row::shootings));

  // Now the history knows kShootingA, so the same kind of choice opens it and the selection names
  // the shooting.
  f.receiver.update([](auto& s) { s.liveHistory = {{kShootingA, "Studio", Date(), 1}}; });
  model.mainMode.set(MacMainMode::receive);
  model.setSidebarSelection(MacMainSidebarSelection::recent(kShootingA));
  EXPECT_EQ(model.sidebarSelection(), MacMainSidebarSelection::recent(kShootingA));

  // The slide-in sidebar: every choice closes it; "shootings" leaves the workspace; others only switch.
  model.showsWorkspaceSidebar.set(true);
  // No choice closes the sidebar and leaves the workspace as it is.
  model.setWorkspaceSidebarSelection(std::nullopt);
  EXPECT_FALSE(*model.showsWorkspaceSidebar);
  EXPECT_TRUE(model.showingShootingWorkspace());
  model.showsWorkspaceSidebar.set(true);
  // Another section switches the mode, but the shooting stays open in the receiver, which the step
  // back to shootings relies on.
  model.setWorkspaceSidebarSelection(MacMainSidebarSelection::section(Row::send));
  EXPECT_FALSE(*model.showsWorkspaceSidebar);
  EXPECT_EQ(*model.mainMode, MacMainMode::send);
  EXPECT_EQ(f.receiver.openedLiveSessionID(), kShootingA);
  // The main sidebar's shootings row only switches the section. The same row in the slide-in
  // sidebar, used next, closes the opened shooting.
  model.setSidebarSelection(MacMainSidebarSelection::section(Row::shootings));
  EXPECT_TRUE(model.showingShootingWorkspace()) << "back in the section, the opened shooting shows again";
  model.setWorkspaceSidebarSelection(MacMainSidebarSelection::section(Row::shootings));
  EXPECT_EQ(f.receiver.closeOpenedCount, 1);
  EXPECT_FALSE(model.showingShootingWorkspace());
}

// While a phone still asks to pair, a code that goes away keeps the sheet (the next code is another
// request and says so), for a few seconds at most; every new code on the sheet holds Allow for two
// seconds, and a press in that time allows nothing.
TEST(MacMainWindowModel, TheSheetOutlivesAGapInTheCodeAndEveryNewCodeHoldsAllow) {
  // Declared before the fixture, so it outlives the model whose holds run on it. Time moves only
  // through advance(), which makes the edges below exact to the millisecond.
  MainQueueTestClock clock;
  Fixture f;
  auto& model = f.make();
  // Sets the code and the asking flag in one update, so the model does not see a code that is gone
  // while the flag still has its old value.
  const auto pending = [&](std::optional<std::string> code, bool asking) {
    f.receiver.update([&](auto& s) {
      s.pairingSAS = code;
      s.pairingPending = asking;
    });
  };
  pending("123 456", true);
  ASSERT_TRUE(*model.showPairingSheet);
  EXPECT_TRUE(*model.pairingAllowHeld);
  EXPECT_FALSE(*model.pairingRequestReplaced) << "the first code replaces nothing";
  model.allowPairing("123 456");
  // One millisecond short of the hold, the press is still ignored. After the next millisecond the
  // same press goes through, and since exactly one entry is expected, the two early presses were
  // dropped and not queued.
  clock.advance(MacMainWindowModel::pairingAllowHold - std::chrono::milliseconds(1));
  model.allowPairing("123 456");
  EXPECT_TRUE(f.receiver.allows.empty()) << "allowed while Allow waited";
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(*model.pairingAllowHeld);
  model.allowPairing("123 456");
  EXPECT_EQ(f.receiver.allows, (std::vector<std::string>{"123 456"}));

  // Another phone's hello: no code for a moment, then its own.
  pending(std::nullopt, true);
  EXPECT_TRUE(*model.showPairingSheet) << "the sheet closed in the gap";
  // Far shorter than the gap's hold, so the new code arrives while the sheet is still open and is
  // marked as a replacement.
  clock.advance(std::chrono::milliseconds(80));
  pending("654 321", true);
  EXPECT_TRUE(*model.showPairingSheet);
  EXPECT_TRUE(*model.pairingRequestReplaced);
  EXPECT_TRUE(*model.pairingAllowHeld);
  // The hold of the first code had already run out; the new code starts a full one of its own, so
  // this press adds nothing to allows.
  model.allowPairing("654 321");
  EXPECT_EQ(f.receiver.allows.size(), 1u);
  EXPECT_EQ(f.receiver.rejectCount, 0) << "the gap refuses nobody";

  // A code that never comes closes the sheet after the gap's hold; a phone that goes closes it at once.
  pending(std::nullopt, true);
  // The gap's hold is tested at its edge too: the sheet is open one millisecond before the end and
  // closed at it.
  clock.advance(MacMainWindowModel::pairingCodeGapHold - std::chrono::milliseconds(1));
  EXPECT_TRUE(*model.showPairingSheet);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(*model.showPairingSheet);
  EXPECT_FALSE(*model.pairingRequestReplaced) << "a closed sheet forgets";
  EXPECT_FALSE(*model.pairingAllowHeld);
  // The same code change as before, but with the sheet closed, so it opens as a first request and
  // not as a replacement.
  pending("111 222", true);
  ASSERT_TRUE(*model.showPairingSheet);
  EXPECT_FALSE(*model.pairingRequestReplaced) << "a sheet opened afresh replaces nothing";
  // The two calls leave the code missing and change only the flag: with no phone asking any more,
  // the sheet closes without the clock moving.
  pending(std::nullopt, true);
  pending(std::nullopt, false);
  EXPECT_FALSE(*model.showPairingSheet);
  EXPECT_EQ(f.receiver.rejectCount, 0);
}

TEST(MacMainWindowModel, PairingCodeChangesDriveTheSheetAndOnlyTheUsersCloseRejects) {
  Fixture f;
  auto& model = f.make();
  // Here pairingPending is not set by the test, so the sheet is driven by the code alone.
  f.receiver.update([](auto& s) { s.pairingSAS = "123 456"; });
  EXPECT_TRUE(*model.showPairingSheet);
  EXPECT_EQ(f.reveals, 1);
  // One code follows another directly, without a gap, so the sheet has no reason to close.
  f.receiver.update([](auto& s) { s.pairingSAS = "654 321"; });
  EXPECT_TRUE(*model.showPairingSheet);
  EXPECT_EQ(f.receiver.rejectCount, 0);

  // The code goes away and no phone asks any more (it paired, or went): the sheet closes by itself and
  // nothing is refused; the next code opens it again.
  for (std::optional<std::string> gone : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    f.receiver.update([&](auto& s) { s.pairingSAS = gone; });
    EXPECT_FALSE(*model.showPairingSheet);
    EXPECT_EQ(f.receiver.rejectCount, 0) << "the code going away refuses nobody";
    f.receiver.update([](auto& s) { s.pairingSAS = "777 888"; });
    EXPECT_TRUE(*model.showPairingSheet);
  }

  // Set by hand, so that the check after the dismissal can see it being cleared.
  f.receiver.update([](auto& s) { s.pairingHelpOpenedByUser = true; });
  // This is the one path that refuses the phone. When the code goes away, the sheet closes without
  // passing through here, which is why rejectCount was still 0.
  model.pairingSheetDismissedByUser();
  EXPECT_FALSE(*model.showPairingSheet);
  EXPECT_EQ(f.receiver.rejectCount, 1);
  EXPECT_FALSE(f.receiver.state().pairingHelpOpenedByUser);

  // An empty code counts as none: the help opens, marked as the user's own request.
  f.receiver.update([](auto& s) { s.pairingSAS = std::nullopt; });
  // Earlier codes have already brought the window forward, so the number is taken here and the
  // check is made on the difference.
  const int reveals = f.reveals;
  model.presentPairingCode();
  EXPECT_TRUE(*model.showPairingHelp);
  EXPECT_FALSE(*model.showPairingSheet);
  EXPECT_TRUE(f.receiver.state().pairingHelpOpenedByUser);
  EXPECT_EQ(f.reveals, reveals + 2)
      << "presentPairingCode and the help it falls back to each bring the window forward";
  // Closing the help is a plain change of this property; the model reacts to it by clearing the
  // receiver's flag.
  model.showPairingHelp.set(false);
  EXPECT_FALSE(f.receiver.state().pairingHelpOpenedByUser);
  EXPECT_EQ(f.receiver.rejectCount, 1) << "closing the help rejects nothing";
}

TEST(MacMainWindowModel, AppearingInstallsCallbacksStartsWhatIsStoppedAndAsksForTheName) {
  Fixture f;
  // One paired phone gives the model something to hand to discovery and to select, and autoStart
  // allows it to start the receiver.
  f.receiver.update([](auto& s) {
    s.pairedDeviceFolders = {{"phone-1", "Anna"}};
    s.autoStart = true;
  });
  auto& model = f.make();
  // Starting away from the receive section makes the switch by presentReceiveDevice visible
  // further down.
  model.mainMode.set(MacMainMode::shooting);
  model.onAppear();
  EXPECT_EQ(f.receiver.startCount, 1);
  EXPECT_EQ(f.discovery->startCount, 1);
  EXPECT_EQ(f.discovery->knownIPhones(), f.receiver.pairedDeviceFolders());
  EXPECT_TRUE(*model.showNameSetup);
  EXPECT_EQ(*model.selectedReceiveDeviceID, "phone-1");

  // An ASSERT, because the next line calls through this pointer. The receiver does not own the
  // model it points to.
  ASSERT_EQ(f.receiver.navigation, &model);
  f.receiver.navigation->presentReceiveDevice("phone-9");
  EXPECT_EQ(*model.mainMode, MacMainMode::receive);
  EXPECT_EQ(*model.selectedReceiveDeviceID, "phone-9") << "selected even before it has a row";
  f.receiver.navigation->presentShootingWorkspace();
  EXPECT_EQ(*model.mainMode, MacMainMode::shooting);

  // Appearing again while listening and browsing starts nothing twice; a confirmed name asks nothing.
  f.receiver.update([](auto& s) { s.isListening = true; });
  f.defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
  // Reset by hand: if the confirmed name were not respected, onAppear would set it to true again.
  model.showNameSetup.set(false);
  model.onAppear();
  EXPECT_EQ(f.receiver.startCount, 1);
  EXPECT_EQ(f.discovery->startCount, 1);
  EXPECT_FALSE(*model.showNameSetup);

  // false cancels the sending and stops the discovery; true starts the discovery again, which
  // brings its count from 1 to 2.
  f.receiver.onConsoleSessionChanged(false);
  EXPECT_EQ(f.send->cancelCount, 1);
  EXPECT_EQ(f.discovery->stopCount, 1);
  f.receiver.onConsoleSessionChanged(true);
  EXPECT_EQ(f.discovery->startCount, 2);
}

TEST(MacMainWindowModel, TheLoginSessionCallbackDoesNothingForServicesThatAreGone) {
  Fixture f;
  auto& model = f.make();
  model.onAppear();
  // Copied out of the receiver, so that it can still be called after the model has gone.
  auto callback = f.receiver.onConsoleSessionChanged;
  std::weak_ptr<PlaceholderIPhoneSend> send = f.send;
  // The model goes first, as it shares ownership of both services; the fixture then gives up its
  // own references.
  f.model.reset();
  f.send.reset();
  f.discovery.reset();
  // Proves that nothing, the copied callback included, keeps the send service alive. A callback
  // that owned the service would fail here.
  ASSERT_TRUE(send.expired());
  // There is nothing left to check a result on: the test passes if both calls return without
  // touching the destroyed model or services.
  callback(false);
  callback(true);
}

TEST(MacMainWindowModel, ReceiveSelectionStaysOnAnExistingRowElsePrefersAConnectedPairedPhone) {
  Fixture f;
  const UUID connection = *UUID::parse("AAAAAAAA-0000-4000-8000-000000000001");
  // Two paired phones that are not connected and one connected phone that is not paired, so no row
  // meets both conditions at first.
  f.receiver.update([&](auto& s) {
    s.pairedDeviceFolders = {{"phone-1", "Anna"}, {"phone-2", "Ben"}};
    s.connectedPeers = {{connection, "New phone", std::nullopt, false, ShellLinkKind::wifi}};
  });
  auto& model = f.make();
  model.reconcileSelectedReceiveDevice();
  EXPECT_EQ(*model.selectedReceiveDeviceID, "phone-1") << "no paired phone connected: the first row";

  // A phone that is still pairing has no device ID, so its connection's upper-case text is its
  // key. The row exists, so reconciling must keep it although it is not the first.
  model.selectedReceiveDeviceID.set(connection.string());
  model.reconcileSelectedReceiveDevice();
  EXPECT_EQ(*model.selectedReceiveDeviceID, connection.string())
      << "a pairing row is keyed by its connection";

  // The selected phone is unpaired while phone-2 is connected and paired: the selection moves there.
  model.selectedReceiveDeviceID.set("phone-1");
  // No reconcile call follows: the change of the receiver's lists must trigger it. With phone-1
  // gone, the new phone's row still exists, but phone-2 is both paired and connected and is
  // preferred.
  f.receiver.update([&](auto& s) {
    s.pairedDeviceFolders = {{"phone-2", "Ben"}};
    s.connectedPeers.push_back(
        {UUID::random(), "Ben", std::string("phone-2"), true, ShellLinkKind::usbThunderbolt});
  });
  EXPECT_EQ(*model.selectedReceiveDeviceID, "phone-2");

  f.receiver.update([](auto& s) {
    s.pairedDeviceFolders.clear();
    s.connectedPeers.clear();
  });
  // Without any row the selection becomes empty and does not keep the ID of a phone that is gone.
  EXPECT_EQ(*model.selectedReceiveDeviceID, std::nullopt);
}

TEST(MacMainWindowModel, PhoneListChangesReachTheSendServiceAndPairedChangesReachDiscovery) {
  Fixture f;
  // The reference is not needed. Building the model is enough to connect the handlers; onAppear is
  // not called in this test.
  f.make();
  // One change has two effects: the send service receives the list and refreshes once.
  f.discovery->setPhones({{"phone-1", "Anna", true}});
  EXPECT_EQ(f.send->lastPhones.size(), 1u);
  EXPECT_EQ(f.send->refreshCount, 1);
  // Equal content in a new list: the comparison is by value, so the refresh count stays at 1.
  f.discovery->setPhones({{"phone-1", "Anna", true}});
  EXPECT_EQ(f.send->refreshCount, 1) << "an unchanged list is no change";
  // The opposite direction: the receiver's paired phones become the ones that discovery knows.
  f.receiver.update([](auto& s) { s.pairedDeviceFolders = {{"phone-3", "Cleo"}}; });
  EXPECT_EQ(f.discovery->knownIPhones().front().deviceID, "phone-3");
}

TEST(MacMainWindowModel, FolderAccessSettingsAndNewShootingRequests) {
  Fixture f;
  auto& model = f.make();
  // The model offers the receiver's pending ID as its own, so closing the sheet has to clear it in
  // the receiver.
  f.receiver.update([](auto& s) { s.pendingFolderAccessDeviceID = "phone-1"; });
  EXPECT_EQ(model.folderAccessDeviceID(), "phone-1");
  model.folderAccessSheetClosed();
  EXPECT_EQ(f.receiver.pendingFolderAccessDeviceID(), std::nullopt);

  model.requestSettings("phone-1");
  // The same device again: the stored values do not change, so opening the window must not depend
  // on a change in the defaults.
  model.requestSettings("phone-1");
  EXPECT_EQ(f.settingsOpened, 2) << "each request opens the settings window";
  EXPECT_EQ(f.defaults->string("macSettingsSection"), "iphones");
  EXPECT_EQ(f.defaults->string("macSettingsSelectedDeviceID"), "phone-1");

  // The name comes from the fixture's clock: second 1'700'000'000 falls on 2023-11-14 in UTC, and
  // formatShortDate keeps just that part.
  model.newShooting();
  EXPECT_TRUE(*model.showNewLive);
  EXPECT_EQ(model.newLiveName, "Shooting 2023-11-14");
  // 86'400 seconds are one day. A name made once and kept would still end in 14.
  f.now = f.now.addingSeconds(86'400);
  model.newShooting();
  EXPECT_EQ(model.newLiveName, "Shooting 2023-11-15") << "the name is made at each request";
  EXPECT_EQ(model.newLiveDate, f.now);
}

TEST(MacMainWindowModel, LibraryActionsPassTheNameAsTypedAndRevealOnlyAnOpenLibrary) {
  Fixture f;
  auto& model = f.make();
  // The receiver has no library root yet, so the call must do nothing instead of revealing an
  // empty path.
  model.revealLibrary();
  EXPECT_TRUE(f.revealed.empty()) << "no library open";
  f.receiver.update([](auto& s) { s.activeLibraryRoot = "/data/Studio.kelmoralibrary"; });
  model.revealLibrary();
  EXPECT_EQ(f.revealed, std::vector<std::filesystem::path>{"/data/Studio.kelmoralibrary"});
  // Two blanks, which a trimming window would shorten or swallow; they must arrive unchanged.
  model.renameLibrary("  ");
  EXPECT_EQ(f.receiver.renames, std::vector<std::string>{"  "})
      << "the catalog, not the window, judges the name";
}

TEST(MacMainWindowModel, NoticesShowTheReceiversTextsAndEachDismissClearsOnlyItsOwn) {
  Fixture f;
  auto& model = f.make();
  EXPECT_TRUE(model.notices().empty());

  // Title and message are catalog keys, looked up in the comparison below.
  struct Case {
    LiveStorageNotice notice;
    std::string_view title;
    std::string_view message;
  };
  for (const Case& c :
       {Case{LiveStorageNotice::keptUnknownFiles, "shooting.storage.move",
             "shooting.storage.move.keptUnknown"},
        Case{LiveStorageNotice::moveFailed, "shooting.storage.move", "shooting.storage.move.failed"},
        Case{LiveStorageNotice::deleteUnsafe, "shooting.storage.delete", "shooting.storage.delete.unsafe"},
        Case{LiveStorageNotice::deleteUnavailable, "shooting.storage.unavailable",
             "shooting.storage.resume.unavailable"}}) {
    // The receiver holds one storage notice at a time, so each round replaces the one before and
    // the list keeps the size 1.
    f.receiver.update([&](auto& s) { s.liveStorageNotice = c.notice; });
    auto notices = model.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              (MainWindowNotice{MainWindowNotice::Kind::storage, L::text(c.title), L::text(c.message)}));
  }

  // The storage notice of the last round is still set, so now two kinds stand side by side. The
  // manage notice comes first, has no title and carries the receiver's text as it is.
  f.receiver.update([](auto& s) { s.shootingManageNotice = "End the live shooting first."; });
  auto both = model.notices();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], (MainWindowNotice{MainWindowNotice::Kind::manage, "", "End the live shooting first."}));
  EXPECT_EQ(both[1].kind, MainWindowNotice::Kind::storage);

  // The dismissal goes through to the receiver's state. The manage notice must survive it, which
  // the check after the next one confirms.
  model.dismissNotice(MainWindowNotice::Kind::storage);
  EXPECT_EQ(f.receiver.state().liveStorageNotice, LiveStorageNotice::none);
  EXPECT_TRUE(f.receiver.state().shootingManageNotice.has_value());
  model.dismissNotice(MainWindowNotice::Kind::manage);
  EXPECT_FALSE(f.receiver.state().shootingManageNotice.has_value());
  EXPECT_TRUE(model.notices().empty());
}

TEST(MacMainWindowModel, UnsavedShootingsAreNamedByWhyAndADismissedSetReturnsWhenItChanges) {
  Fixture f;
  auto& model = f.make();
  // The last field selects the text: false leads to the message for a failed write, true to the
  // one for an unavailable place. Both share one title.
  const ShellUnsavedShooting studio{kShootingA, "Studio", false};
  const ShellUnsavedShooting away{kShootingB, "On the Road", true};
  // The notices follow the order of this list, one for each shooting.
  f.receiver.update([&](auto& s) { s.unsavedShootings = {studio, away}; });
  const std::string title = L::text("shooting.storage.unsaved");
  EXPECT_EQ(
      model.notices(),
      (std::vector<MainWindowNotice>{
          {MainWindowNotice::Kind::unsaved, title,
           L::format("shooting.storage.unsaved.failed", {std::string("\u201cStudio\u201d")})},
          {MainWindowNotice::Kind::unsaved, title,
           L::format("shooting.storage.unsaved.unavailable", {std::string("\u201cOn the Road\u201d")})}}));
  // The expected texts above are made with the same L::format, so they would match even if the
  // catalog text had no place for the name. This check closes that gap.
  EXPECT_NE(model.notices()[0].message.find("Studio"), std::string::npos) << "the catalog text has the name";

  // One dismissal covers the whole kind, so both shootings' notices go together.
  model.dismissNotice(MainWindowNotice::Kind::unsaved);
  EXPECT_TRUE(model.notices().empty());
  // The dismissed set was studio and away. With studio alone it is a different set, so the notice
  // returns although this shooting had been dismissed before.
  f.receiver.update([&](auto& s) { s.unsavedShootings = {studio}; });
  // Shootings that leave the set can bring notices of other kinds, so the sizes below count the
  // unsaved kind alone.
  const auto unsavedOnly = [&] {
    auto notices = model.notices();
    std::erase_if(notices,
                  [](const MainWindowNotice& n) { return n.kind != MainWindowNotice::Kind::unsaved; });
    return notices;
  };
  ASSERT_EQ(unsavedOnly().size(), 1u) << "the set changed";
  model.dismissNotice(MainWindowNotice::Kind::unsaved);
  // The empty set in between matters: it makes the model forget the dismissal. Without it the next
  // update would bring the same dismissed set and stay silent.
  f.receiver.update([&](auto& s) { s.unsavedShootings = {}; });
  f.receiver.update([&](auto& s) { s.unsavedShootings = {studio}; });
  EXPECT_EQ(unsavedOnly().size(), 1u) << "saved in between, then failing again";
}

// A shooting that leaves the unsaved set was written after all, and the window says so, with the time;
// one that left it with its removal from the library was not, whichever of the two the window hears
// first.
TEST(MacMainWindowModel, AShootingWrittenAfterAllIsToldWithItsTimeAndARemovedOneIsNot) {
  Fixture f;
  // A fixed time, because the saved notice contains it and the expected text is built from the
  // same value.
  f.now = Date::fromSecondsSince1970(1'798'000'000);
  auto& model = f.make();
  const ShellUnsavedShooting studio{kShootingA, "Studio", false};
  const ShellUnsavedShooting road{kShootingB, "On the Road", true};
  f.receiver.update([&](auto& s) {
    // Both shootings are in the library's list at first. That list later decides whether one that
    // leaves the unsaved set was written or removed.
    s.liveHistory = {{kShootingA, "Studio", f.now, 3}, {kShootingB, "On the Road", f.now, 5}};
    s.unsavedShootings = {road, studio};
  });
  // Builds the expected notice; the names are passed with their quotation marks, as the message
  // shows them.
  const auto saved = [&](const std::string& names) {
    return MainWindowNotice{MainWindowNotice::Kind::saved, L::text("shooting.storage.saved"),
                            L::format("shooting.storage.saved.message", {names, L::formatTime(f.now)})};
  };
  // "On the Road" is removed: it leaves the set before the library's list says it went.
  f.receiver.update([&](auto& s) { s.unsavedShootings = {studio}; });
  // Checked only after this second update: between the two, the shooting has left the unsaved set
  // while the list still names it, which looks just like a successful write.
  f.receiver.update([&](auto& s) { s.liveHistory = {{kShootingA, "Studio", f.now, 3}}; });
  EXPECT_EQ(model.notices().size(), 1u) << "a removed shooting was not written";
  EXPECT_EQ(model.notices()[0].kind, MainWindowNotice::Kind::unsaved);

  // Studio leaves the set and is still in the library's list, so it counts as written and the
  // saved notice replaces the unsaved one.
  f.receiver.update([&](auto& s) { s.unsavedShootings = {}; });
  EXPECT_EQ(model.notices(), (std::vector<MainWindowNotice>{saved("\u201cStudio\u201d")}));
  // Failing again takes it back; the OK dismisses it.
  f.receiver.update([&](auto& s) { s.unsavedShootings = {studio}; });
  // One notice, not two: the saved notice must not stand beside the new failure of the same
  // shooting.
  ASSERT_EQ(model.notices().size(), 1u);
  EXPECT_EQ(model.notices()[0].kind, MainWindowNotice::Kind::unsaved);
  f.receiver.update([&](auto& s) { s.unsavedShootings = {}; });
  // The set is empty by now, so once the saved notice is dismissed nothing may remain.
  model.dismissNotice(MainWindowNotice::Kind::saved);
  EXPECT_TRUE(model.notices().empty());
}

}  // namespace
}  // namespace kelmora
