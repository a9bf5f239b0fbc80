// Guards against a main window that shows the wrong section or sidebar, renders peer text as markup, opens
// sheets that are not window-modal, whose menu shortcuts and director do not reach the window, or whose
// sidebar says "Receiving" while phones cannot find the computer, or whose live banner clips a name
// that fits.
#include "Mac/Shell/Views/MacMainWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

#include <filesystem>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ElidedLabel.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainSidebar.hpp"
#include "Mac/Shell/Views/MainWindowDirector.hpp"
#include "Mac/Shell/Views/SceneRegistry.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Updater/Updater.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

// Parsed once at start-up and dereferenced unchecked, so the literal must stay a valid UUID. The
// fixture puts it in both liveHistory and liveShootingStatus: the status holds just an id and a
// count, and the banner can name the shooting because the history has an entry with the same id.
const UUID kShooting = *UUID::parse("6F1A3C7E-1111-4A2B-8C3D-000000000001");

// Expected texts are looked up by key, so rewording a string does not break the tests that compare
// against it.
QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// create_directories accepts a folder that is already there, so the tests can save pictures in
// whatever order they run.
std::filesystem::path screenshotFolder() {
  std::filesystem::path folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  return folder;
}

// grab() draws the widget itself rather than copying the screen, so windows lying over it do not
// show up in the picture. A failed ASSERT leaves just this function, and the calling test goes on.
// Two pictures saved under one name overwrite each other.
void saveScreenshot(QWidget& widget, const std::string& name) {
  QPixmap shot = widget.grab();
  ASSERT_FALSE(shot.isNull());
  auto path = screenshotFolder() / (name + ".png");
  ASSERT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
  EXPECT_GT(std::filesystem::file_size(path), 0u);
}

// The tests declare the fixture before the window, so the window is destroyed first. Keep that
// order: the window is built on the fixture's own receiver, and its reveal callback captures the
// fixture's this pointer.
struct WindowFixture {
  test::TempDir folder{"kelmora-window"};
  // Members are initialised in declaration order, so folder has to stand above this one, whose
  // path lies inside it. The settings file is in the temp folder, which keeps flags set by one
  // test away from the next.
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", folder / "app.kelmora.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  PlaceholderReceiver receiver;
  std::shared_ptr<PlaceholderIPhoneDiscovery> discovery = std::make_shared<PlaceholderIPhoneDiscovery>();
  std::shared_ptr<PlaceholderIPhoneSend> send = std::make_shared<PlaceholderIPhoneSend>();
  // Null unless a test sets it. This and openSettings are copied into the window by make(), so a
  // test has to assign them before that call; a later assignment does not reach the window.
  std::shared_ptr<Updater> updater;
  std::function<void()> openSettings;
  int reveals = 0;

  WindowFixture() {
    // Marks the computer name as confirmed. Without this flag the name sheet would open over the
    // window at the start of each test that uses make().
    defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    receiver.update([](auto& s) {
      s.isListening = true;
      // Ben's name holds a tag and an entity on purpose: drawn as rich text it would lose both,
      // drawn as plain text it keeps every character. Ben is paired but not among the connected
      // peers, so his row is the offline one.
      s.pairedDeviceFolders = {{"phone-anna", "Anna's iPhone"}, {"phone-ben", "<b>Ben</b> &amp; iPhone"}};
      s.connectedPeers = {
          {UUID::random(), "Anna's iPhone", std::string("phone-anna"), true, ShellLinkKind::wifi}};
      s.liveHistory = {{kShooting, "Wedding <i>Kim</i>", Date::fromSecondsSince1970(1'700'000'000), 128}};
      s.liveShootingStatus = ShellLiveStatus{kShooting, 128};
    });
  }

  // refreshNow() brings the widgets up to date at once, without waiting for a turn of the event
  // loop. Tests do the same after changing the receiver or the model and before looking at the
  // widgets.
  std::unique_ptr<MacMainWindow> make() {
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    environment.reveal = [this] { ++reveals; };
    environment.openSettings = openSettings;
    auto window = std::make_unique<MacMainWindow>(receiver, discovery, send, std::move(environment), updater);
    window->show();
    window->refreshNow();
    return window;
  }
};

// The whole texts: a name label shows only what fits.
std::vector<QString> labelTexts(QWidget* root, const QString& objectName) {
  std::vector<QString> texts;
  // findChildren searches at every depth and returns hidden labels too. An empty result therefore
  // means that no such label exists, not merely that it is out of sight.
  for (QLabel* label : root->findChildren<QLabel*>(objectName)) {
    auto* name = qobject_cast<ElidedLabel*>(label);
    texts.push_back(name != nullptr ? name->fullText() : label->text());
  }
  return texts;
}

TEST(MacMainWindow, EachSectionShowsItsContentAndIsPhotographed) {
  WindowFixture f;
  auto window = f.make();
  EXPECT_EQ(window->windowTitle(), "Kelmora");
  EXPECT_EQ(window->objectName(), "main");
  EXPECT_EQ(window->minimumSize(), QSize(850, 560));
  struct Case {
    MacMainMode mode;
    const char* name;
    bool scrollVisible;
    bool convertLayer;
  };
  // The conversion section comes last so that the step after the loop leaves it. The scrolled
  // content and the conversion layer exclude each other: where one is expected, the other is not.
  for (const Case& c : {Case{MacMainMode::receive, "main-receive", true, false},
                        Case{MacMainMode::send, "main-send", true, false},
                        Case{MacMainMode::shooting, "main-shooting", true, false},
                        Case{MacMainMode::imageConvert, "main-imageConvert", false, true}}) {
    window->model().mainMode.set(c.mode);
    window->refreshNow();
    EXPECT_EQ(window->sectionScroll()->isVisible(), c.scrollVisible) << c.name;
    EXPECT_EQ(window->imageConvertLayer() != nullptr, c.convertLayer) << c.name;
    // The fixture has a live shooting throughout, so the banner is missing in the shooting section
    // because of the section, not for want of something to show.
    EXPECT_EQ(window->banner() != nullptr, c.mode != MacMainMode::shooting) << "the live shooting's banner";
    saveScreenshot(*window, c.name);
  }
  window->model().mainMode.set(MacMainMode::receive);
  window->refreshNow();
  EXPECT_EQ(window->imageConvertLayer(), nullptr) << "leaving the conversion section removes its workspace";
}

TEST(MacMainWindow, SidebarWithTwoPairedPhonesShowsPeerTextAsPlainText) {
  WindowFixture f;
  auto window = f.make();
  MacMainSidebar* sidebar = window->sidebar();
  // The rows follow the order of pairedDeviceFolders, and the statuses below follow the same
  // order: Wi-Fi for Anna, offline for Ben.
  EXPECT_EQ(labelTexts(sidebar, "deviceName"),
            (std::vector<QString>{"Anna's iPhone", "<b>Ben</b> &amp; iPhone"}));
  EXPECT_EQ(labelTexts(sidebar, "deviceStatus"),
            (std::vector<QString>{text("connection.wifi"), text("connection.status.offline")}));
  EXPECT_EQ(labelTexts(sidebar, "recentName"), (std::vector<QString>{"Wedding <i>Kim</i>"}));
  EXPECT_EQ(labelTexts(sidebar, "listeningText"), (std::vector<QString>{text("mac.receive.active")}));
  EXPECT_EQ(labelTexts(sidebar, "shootingDetail"), (std::vector<QString>{"128"}));
  // Comparing texts is not enough, since text() returns the source string however it is drawn.
  // QLabel's default format guesses and would render the tags, so every label in the window has to
  // be set to plain text, including labels added later.
  for (QLabel* label : window->findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
  saveScreenshot(*sidebar, "sidebar-two-phones");

  // The live status stays set here. Emptying the history alone has to be enough to remove the
  // recent section.
  f.receiver.update([](auto& s) {
    s.isListening = false;
    s.pairedDeviceFolders.clear();
    s.connectedPeers.clear();
    s.liveHistory.clear();
  });
  window->refreshNow();
  EXPECT_EQ(labelTexts(sidebar, "listeningText"), (std::vector<QString>{text("mac.receive.stopped")}));
  EXPECT_EQ(labelTexts(sidebar, "noDevices").size(), 1u);
  EXPECT_TRUE(sidebar->list()->findItems(text("mac.sidebar.recent"), Qt::MatchExactly).isEmpty())
      << "no recent section at all when there is no shooting";
}

TEST(MacMainWindow, SidebarSaysWhenPhonesCannotFindTheComputerAndWhichAddressToGiveThem) {
  WindowFixture f;
  auto window = f.make();
  MacMainSidebar* sidebar = window->sidebar();
  // Listening stays true, so the text must come from both values: the missing discovery takes
  // precedence over "active".
  f.receiver.update([](auto& s) {
    s.isListening = true;
    s.discoveryUnavailable = ShellDiscoveryUnavailable{{"192.168.1.20", "fe80::1"}, 50123};
  });
  window->refreshNow();
  EXPECT_EQ(labelTexts(sidebar, "listeningText"), (std::vector<QString>{text("mac.receive.undiscoverable")}));
  const auto detail = labelTexts(sidebar, "discoveryDetail");
  ASSERT_EQ(detail.size(), 1u);
  // The detail must carry the IPv4 address and the port. Whether the link-local fe80::1 is listed
  // as well is left open.
  EXPECT_TRUE(detail[0].contains("192.168.1.20")) << detail[0].toStdString();
  EXPECT_TRUE(detail[0].contains("50123")) << detail[0].toStdString();
  saveScreenshot(*sidebar, "sidebar-discovery-unavailable");

  // Clearing the value must bring back the normal text and remove the detail label altogether;
  // hiding it would not do, as labelTexts also finds hidden labels.
  f.receiver.update([](auto& s) { s.discoveryUnavailable.reset(); });
  window->refreshNow();
  EXPECT_EQ(labelTexts(sidebar, "listeningText"), (std::vector<QString>{text("mac.receive.active")}));
  EXPECT_TRUE(labelTexts(sidebar, "discoveryDetail").empty());
}

TEST(MacMainWindow, NoticesAreShownAsPlainTextUntilTheirButtonDismissesThem) {
  WindowFixture f;
  auto window = f.make();
  EXPECT_EQ(window->notices(), nullptr);
  // Two notices from separate state fields at once. They are expected in a fixed order, the manage
  // notice before the storage notice, and the first contains a link that must not become
  // clickable.
  f.receiver.update([](auto& s) {
    s.shootingManageNotice = "<a href=\"x\">Wedding</a> could not be moved.";
    s.liveStorageNotice = LiveStorageNotice::moveFailed;
  });
  window->refreshNow();
  ASSERT_NE(window->notices(), nullptr);
  for (QLabel* label : window->notices()->findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
  auto messages = labelTexts(window->notices(), "noticeMessage");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "<a href=\"x\">Wedding</a> could not be moved.");
  EXPECT_EQ(messages[1], text("shooting.storage.move.failed"));

  auto* dismiss = window->notices()->findChild<QPushButton*>("dismissManageNotice");
  ASSERT_NE(dismiss, nullptr);
  // The click changes the receiver's state straight away, which is checked before the refresh; the
  // list of notices follows with the refresh.
  dismiss->click();
  EXPECT_FALSE(f.receiver.state().shootingManageNotice.has_value());
  window->refreshNow();
  EXPECT_EQ(labelTexts(window->notices(), "noticeMessage").size(), 1u);
  // Looked up again instead of kept from before, because the refresh in between may have built new
  // buttons.
  window->notices()->findChild<QPushButton*>("dismissStorageNotice")->click();
  window->refreshNow();
  // With the last notice gone the accessor returns null again, as it did before the first one
  // came, so callers must check it before use.
  EXPECT_EQ(window->notices(), nullptr);
  EXPECT_EQ(f.receiver.state().liveStorageNotice, LiveStorageNotice::none);
}

TEST(MacMainWindow, ChoosingARecentShootingOpensItsWorkspaceWithTheSlideInSidebar) {
  WindowFixture f;
  auto window = f.make();
  QListWidget* list = window->sidebar()->list();
  QListWidgetItem* recent = nullptr;
  for (int i = 0; i < list->count(); ++i) {
    // Not every list item needs a widget of its own, so the pointer is tested before its name is
    // read. The fixture's history has one shooting, hence one matching row.
    if (list->itemWidget(list->item(i)) && list->itemWidget(list->item(i))->objectName() == "recentRow") {
      recent = list->item(i);
    }
  }
  ASSERT_NE(recent, nullptr);
  // Selecting the row is what opens the shooting, with no click involved; the refresh then shows
  // the workspace.
  recent->setSelected(true);
  window->refreshNow();
  EXPECT_EQ(*window->model().mainMode, MacMainMode::shooting);
  ASSERT_TRUE(window->workspaceLayer()->isVisible());
  EXPECT_NE(window->workspaceLayer()->findChild<QWidget*>("liveShootingPanel"), nullptr);
  EXPECT_TRUE(window->sidebarToggleAction()->isVisible());

  window->sidebarToggleAction()->trigger();
  window->refreshNow();
  EXPECT_TRUE(window->workspaceSidebar()->isVisible());
  QTest::keyClick(window.get(), Qt::Key_Escape);
  window->refreshNow();
  EXPECT_FALSE(*window->model().showsWorkspaceSidebar);

  // The mode is already shooting at this point, so setting the mode alone would change nothing.
  // showMainSection also has to leave the opened shooting, which is why the workspace and its
  // toggle disappear.
  window->model().showMainSection(MacMainMode::shooting);
  window->refreshNow();
  EXPECT_FALSE(window->workspaceLayer()->isVisible());
  EXPECT_FALSE(window->sidebarToggleAction()->isVisible());
}

TEST(MacMainWindow, SheetsAreWindowModalAndTheirCloseClearsTheFlag) {
  WindowFixture f;
  auto window = f.make();
  f.receiver.update([](auto& s) { s.pairingSAS = "482 913"; });
  window->refreshNow();
  QDialog* sheet = window->visibleSheet("pairingSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(labelTexts(sheet, "pairingCode"), (std::vector<QString>{"482 913"}));
  // Escape and the title bar's close button also end a QDialog through reject(), so this stands
  // for every way of dismissing the sheet without an answer.
  sheet->reject();
  // The pending events are run before the result is read, so a reaction to the close that is
  // posted for a later turn counts as well.
  QApplication::processEvents();
  EXPECT_FALSE(*window->model().showPairingSheet);
  EXPECT_EQ(f.receiver.rejectCount, 1) << "closing the pairing sheet refuses the pending pairing";

  f.receiver.update([](auto& s) { s.pendingFolderAccessDeviceID = "phone-ben"; });
  window->refreshNow();
  ASSERT_NE(window->visibleSheet("folderAccessSheet"), nullptr);
  window->visibleSheet("folderAccessSheet")->reject();
  QApplication::processEvents();
  // Dismissing the sheet has to clear the request itself. A request left in the state would still
  // be pending after the user had turned it down.
  EXPECT_EQ(f.receiver.pendingFolderAccessDeviceID(), std::nullopt);
}

TEST(MacMainWindow, SectionShortcutsReachTheWindowThroughTheShowSectionNotification) {
  WindowFixture f;
  auto window = f.make();
  QApplication::setActiveWindow(window.get());
  QList<QAction*> actions = window->menuBar()->findChildren<QAction*>();
  // Finds the item by its key sequence rather than its title, so the check does not depend on
  // wording. Returns null when no item has the shortcut.
  auto find = [&](const QKeySequence& keys) -> QAction* {
    for (QAction* action : actions) {
      if (action->shortcut() == keys) return action;
    }
    return nullptr;
  };
  // Neighbouring entries never share a mode, so from the second entry on a shortcut that does
  // nothing leaves the previous mode in place and fails.
  for (auto [key, mode] :
       {std::pair{Qt::Key_3, MacMainMode::shooting}, std::pair{Qt::Key_2, MacMainMode::send},
        std::pair{Qt::Key_4, MacMainMode::imageConvert}, std::pair{Qt::Key_1, MacMainMode::receive}}) {
    QAction* action = find(QKeySequence(Qt::CTRL | key));
    ASSERT_NE(action, nullptr);
    // Triggers the action directly: this checks which keys belong to the item and what the item
    // does, not how the key press travels. The mode must have changed by the time trigger()
    // returns, as no events are run in between.
    action->trigger();
    EXPECT_EQ(*window->model().mainMode, mode);
  }
  QAction* showMain = find(QKeySequence(Qt::CTRL | Qt::Key_0));
  ASSERT_NE(showMain, nullptr);
  // The item brings the window forward whether it is open or not; with the window open it must not say
  // "Open".
  EXPECT_FALSE(showMain->text().startsWith("Open")) << showMain->text().toStdString();
}

// Without an application menu, a Linux user looks for the settings in the menu bar and presses Ctrl+,.
TEST(MacMainWindow, SettingsInTheEditMenuAndCtrlCommaOpenTheSettingsWindow) {
  // The registry is one object shared by all tests, and the builder below refers to a local
  // counter of this test. It is emptied first so that no earlier scene is found, and again at the
  // end so that this builder does not stay behind.
  SceneRegistry::shared().reset();
  int built = 0;
  SceneRegistry::shared().registerScene(SceneID::settings, [&built] {
    ++built;
    return std::make_unique<QWidget>();
  });
  WindowFixture f;
  // Has to be set before make(), which copies it into the window's environment.
  f.openSettings = [] { SceneRegistry::shared().open(SceneID::settings); };
  auto window = f.make();
  QApplication::setActiveWindow(window.get());
  QAction* settings = nullptr;
  for (QAction* action : window->menuBar()->findChildren<QAction*>("settings")) settings = action;
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->text(), QString::fromUtf8("Settings\u2026"));
  EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  QMenu* edit = window->menuBar()->findChild<QMenu*>("editMenu");
  ASSERT_NE(edit, nullptr);
  // The menu must hold the very same action that carries the shortcut, not a second one with an
  // equal title.
  EXPECT_TRUE(edit->actions().contains(settings));

  settings->trigger();
  EXPECT_EQ(built, 1);
  QWidget* opened = SceneRegistry::shared().window(SceneID::settings);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->isVisible()) << "the settings window is on screen";
  QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(built, 1) << "a second Ctrl+, brings the same window forward";
  SceneRegistry::shared().reset();
}

// At the first start the name sheet opened in a screen corner, and without a window manager behind the
// window: it opens once the window is on screen, centred over it.
TEST(MacMainWindow, TheFirstStartNameSheetOpensCentredOverTheShownWindow) {
  WindowFixture f;
  // Undoes the confirmation made by the fixture's constructor, so the window starts as on a first
  // run.
  f.defaults->setBool("kelmoraMacDisplayNameConfirmed", false);
  MacMainWindowModel::Environment environment;
  environment.defaults = f.defaults;
  environment.reveal = [] {};
  // Built by hand because make() calls refreshNow(), while this test needs to see the sheet arrive
  // through the event loop alone.
  MacMainWindow window(f.receiver, f.discovery, f.send, std::move(environment));
  window.move(60, 40);
  window.show();
  EXPECT_EQ(window.visibleSheet("nameSetupSheet"), nullptr) << "not while the window is being shown";
  QApplication::processEvents();
  QDialog* sheet = window.visibleSheet("nameSetupSheet");
  ASSERT_NE(sheet, nullptr);
  // QRect::center() works in whole pixels: a frame 850 wide starting at 60 ends at 909, and its
  // centre is given as 484 instead of 484.5. Frames of odd and even size can thus differ slightly
  // although centred, hence the tolerance of 2.
  EXPECT_LE(std::abs(sheet->frameGeometry().center().x() - window.frameGeometry().center().x()), 2);
  EXPECT_LE(std::abs(sheet->frameGeometry().center().y() - window.frameGeometry().center().y()), 2);
}

TEST(MacMainWindow, CheckForUpdatesFollowsTheUpdatersFlag) {
  WindowFixture f;
  // Stands in for the download and fails every time, so the test needs no network and its outcome
  // is fixed.
  f.updater = Updater::make(f.defaults, "1.0.0", [](const std::string&, std::size_t) {
    return std::expected<std::string, std::string>(std::unexpect, "offline");
  });
  auto window = f.make();
  EXPECT_FALSE(window->checkForUpdatesAction()->isEnabled());
  f.updater->start();
  EXPECT_FALSE(window->checkForUpdatesAction()->isEnabled())
      << "no feed address: updates come from the package manager";
  // The item is read right after this without a refresh, so its enabled state must follow the
  // setting by itself.
  f.defaults->setString("updates.feedURL", "https://updates.example.org/feed.json");
  EXPECT_TRUE(window->checkForUpdatesAction()->isEnabled());

  // The feed cannot be fetched: the user's own check is answered, and the box says so in words.
  window->checkForUpdatesAction()->trigger();
  QMessageBox* box = nullptr;
  // The answer to the check may arrive in a later turn, so the main queue is run until a box is
  // visible, for at most five seconds.
  ASSERT_TRUE(MainQueue::runUntil(
      [&] {
        for (QMessageBox* candidate : window->findChildren<QMessageBox*>()) {
          if (candidate->isVisible()) box = candidate;
        }
        return box != nullptr;
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(box->text(), text("mac.update.failed.fetch"));
  // Should the lookup give back the key in place of a text, the comparison above would still hold,
  // since both sides use the same key. The key contains "fetch", so that case is caught here.
  EXPECT_FALSE(box->text().contains("fetch"));
  box->close();
}

// The live banner names the shooting its photo count belongs to ("Shooting in progress 128" told
// neither which shooting nor what was counted), in plain text as the user typed it.
TEST(MacMainWindow, TheLiveBannerNamesItsShooting) {
  WindowFixture f;
  auto window = f.make();
  window->resize(1100, 700);
  window->model().mainMode.set(MacMainMode::receive);
  window->refreshNow();
  // Whether a label is elided depends on its final width, so the layout has to settle after the
  // resize before isElided() means anything.
  QApplication::processEvents();
  ASSERT_NE(window->banner(), nullptr);
  auto* name = window->banner()->findChild<ElidedLabel*>("bannerName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->fullText(), "Wedding <i>Kim</i>");
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_FALSE(name->isElided());
  EXPECT_TRUE(name->isVisible());
  saveScreenshot(*window->banner(), "main-live-banner-named");
}

// The banner's detail (the transfer label, which can name the shooting) is shown whole wherever the row
// has room: a label given exactly its text's rounded width was a fraction of a pixel short and elided.
TEST(MacMainWindow, TheBannerShowsItsDetailWholeWhereTheRowHasRoom) {
  // Wide enough to overflow in practically any font: at only 5 pixels a letter, 200 of them need
  // 1000 pixels, more than the whole 850-pixel window.
  const std::string tooLong(200, 'W');
  struct Case {
    std::string label;
    int width;
    bool elided;
  };
  // 850 is the window's minimum width and so the tightest row there is. The same label at 850 and
  // at 1700 checks that the result does not hinge on one particular width.
  const std::vector<Case> cases = {
      {"12 of 40", 850, false},
      {"Hochzeit Anna und Ben im Schlossgarten 12 of 40", 850, false},
      {"Hochzeit Anna und Ben im Schlossgarten 12 of 40", 1700, false},
      {"Sommerfest der Gemeinde Unterwössen, Bühne und Publikum 3 of 7", 1000, false},
      {tooLong, 850, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " at " + std::to_string(c.width));
    // A new fixture and window for each case, so no label or width carries over from the one
    // before.
    WindowFixture f;
    f.receiver.workspace().update([&](auto& s) { s.transferredLabel = c.label; });
    auto window = f.make();
    window->resize(c.width, 700);
    window->refreshNow();
    QApplication::processEvents();
    ASSERT_NE(window->banner(), nullptr);
    auto* detail = window->banner()->findChild<ElidedLabel*>("bannerDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->isElided(), c.elided) << detail->text().toStdString();
    // The tooltip carries the full label only when the row cuts it; a label shown whole has none.
    EXPECT_EQ(detail->toolTip(), c.elided ? QString::fromStdString(c.label) : QString());
  }
  WindowFixture f;
  f.receiver.workspace().update(
      [](auto& s) { s.transferredLabel = "Hochzeit Anna und Ben im Schlossgarten 12 of 40"; });
  auto window = f.make();
  window->resize(1300, 700);
  window->refreshNow();
  saveScreenshot(*window->banner(), "main-live-banner");
}

// The registry and the director's open action are shared by the whole process, so both are cleared
// before and after each test. The destructor clears them while built still exists, which matters
// because the registered builder captures this.
struct DirectorFixture {
  DirectorFixture() {
    SceneRegistry::shared().reset();
    MainWindowDirector::setOpenMain(nullptr);
  }
  ~DirectorFixture() {
    SceneRegistry::shared().reset();
    MainWindowDirector::setOpenMain(nullptr);
  }
  int built = 0;
  void registerMain() {
    SceneRegistry::shared().registerScene(SceneID::main, [this] {
      ++built;
      auto window = std::make_unique<QWidget>();
      window->setWindowTitle("Kelmora");
      return window;
    });
  }
};

TEST(MainWindowDirector, RevealBringsBackAMinimisedOrClosedWindowAndNothingBeforeRegistration) {
  DirectorFixture f;
  f.registerMain();
  // The scene is registered but the open action is not. The director must go through that action
  // and not reach for the registry on its own.
  MainWindowDirector::reveal();
  QApplication::processEvents();
  EXPECT_EQ(MainWindowDirector::existingMainWindow(), nullptr) << "no open action registered yet";
  EXPECT_EQ(f.built, 0);

  MainWindowDirector::setOpenMain([] { SceneRegistry::shared().open(SceneID::main); });
  MainWindowDirector::reveal();
  QApplication::processEvents();
  QWidget* main = MainWindowDirector::existingMainWindow();
  ASSERT_NE(main, nullptr);
  // The builder sets a title but no object name, so the name must have been given to the window
  // when the registry opened it.
  EXPECT_EQ(main->objectName(), "main");
  EXPECT_EQ(SceneRegistry::shared().open(SceneID::main), main) << "each scene exists at most once";

  main->showMinimized();
  MainWindowDirector::reveal();
  EXPECT_FALSE(main->isMinimized());
  EXPECT_TRUE(main->isVisible());

  main->close();
  QApplication::processEvents(QEventLoop::AllEvents);
  // processEvents() does not carry out deferred deletes here, so they are sent by hand. Without
  // this a window released with deleteLater() would still be found below.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(MainWindowDirector::existingMainWindow(), nullptr);
  MainWindowDirector::reveal();
  QApplication::processEvents();
  EXPECT_NE(MainWindowDirector::existingMainWindow(), nullptr);
  // One window for the first reveal and one after the close. Restoring the minimised window must
  // not have built another.
  EXPECT_EQ(f.built, 2);
}

// Without a window manager's placement a new window opened in a screen corner; it opens centred over
// the main window (or the screen) and inside the screen.
TEST(SceneRegistry, ANewWindowOpensCentredOverTheMainWindowInsideTheScreen) {
  DirectorFixture f;
  auto& scenes = SceneRegistry::shared();
  scenes.registerScene(SceneID::settings, [] {
    auto window = std::make_unique<QWidget>();
    window->resize(420, 300);
    return window;
  });
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget* alone = scenes.open(SceneID::settings);
  ASSERT_NE(alone, nullptr);
  EXPECT_LE(std::abs(alone->frameGeometry().center().x() - area.center().x()), 2);
  EXPECT_LE(std::abs(alone->frameGeometry().center().y() - area.center().y()), 2);
  // Removed so that the second open builds the window afresh; a scene that still exists is handed
  // back as it is and would not be placed again.
  delete alone;

  scenes.registerScene(SceneID::main, [&area] {
    auto window = std::make_unique<QWidget>();
    // Placed near the corner so that its centre is far from the screen's, which tells the two
    // rules apart. Frames aside, a 420 by 300 window centred over this one starts 80 pixels from
    // the left and top of the usable area, so it can be centred and still lie inside.
    window->setGeometry(area.left() + 40, area.top() + 30, 500, 400);
    return window;
  });
  QWidget* main = scenes.open(SceneID::main);
  ASSERT_NE(main, nullptr);
  QWidget* settings = scenes.open(SceneID::settings);
  ASSERT_NE(settings, nullptr);
  const QRect placed = settings->frameGeometry();
  EXPECT_LE(std::abs(placed.center().x() - main->frameGeometry().center().x()), 2);
  EXPECT_LE(std::abs(placed.center().y() - main->frameGeometry().center().y()), 2);
  EXPECT_TRUE(area.contains(placed)) << "inside the screen's usable area";
}

TEST(MainWindowDirector, APanelTitledWithTheProductNameIsNeverTheMainWindow) {
  DirectorFixture f;
  QDialog panel;
  panel.setWindowTitle("Kelmora");
  panel.show();
  EXPECT_EQ(MainWindowDirector::existingMainWindow(), nullptr);
  // Same title but a plain widget: this one is accepted although it was not opened through the
  // registry and has no object name. The dialog is still showing, so the kind of window decides,
  // not the title alone.
  QWidget titled;
  titled.setWindowTitle("Kelmora");
  titled.show();
  EXPECT_EQ(MainWindowDirector::existingMainWindow(), &titled);
}

}  // namespace
}  // namespace kelmora
