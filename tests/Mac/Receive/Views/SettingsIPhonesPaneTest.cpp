// Guards against an iPhones settings pane that shows a phone other than the one the main window asked
// for, clears a stored choice the user never changed, forgets a phone without confirmation or keeps
// showing it afterwards, hides that the fallback folder is in use, or shortens paths wrongly.
#include "Mac/Receive/Views/SettingsIPhonesPane.hpp"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Settings/Views/MacSettingsWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Updater/Updater.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

// Gathers label texts in findChildren order. isVisibleTo(root) also drops a label whose ancestor
// below root is hidden, such as a line waiting for deletion after a rebuild. No match gives an
// empty vector, which the tests compare against as well.
std::vector<QString> shown(QWidget* root, const QString& name) {
  std::vector<QString> out;
  for (QLabel* label : root->findChildren<QLabel*>(name)) {
    if (label->isVisibleTo(root)) out.push_back(label->text());
  }
  return out;
}

// The sandbox is declared first, so it is built before the service and the settings file that use
// its folders, and destroyed after them.
struct Fixture {
  test::XdgSandbox sandbox;
  std::shared_ptr<MacReceiverService> receiver;
  std::shared_ptr<Defaults> defaults;
  std::string home;

  Fixture() {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    receiver = MacReceiverService::make(std::move(options));
    // Whatever make() put on the main queue runs here, before the rows are set by hand below.
    MainQueue::runUntilIdle();
    defaults = std::make_shared<Defaults>("app.kelmora.settings", sandbox.root() / "settings.json",
                                          Defaults::Options{.autoFlushDelay = std::nullopt});
    home = sandbox.home().string();
    // The order matters: Anna is row 0 and Ben row 1, and the arrow keys, item(0) and the fallback
    // to the first phone depend on it. Anna carries the folder error and the active fallback;
    // Ben's name carries markup that a rich text label would swallow.
    receiver->pairedDeviceFolders = {
        {"phone-anna", "Anna's iPhone", "/media/card/DCIM/Import/2024", home + "/Pictures/Kelmora/Anna",
         home + "/Pictures/Kelmora/Anna", true,
         std::string("The folder is not available. Is its volume connected?")},
        {"phone-ben", "<b>Ben</b>'s iPhone", home + "/Pictures/Kelmora", home + "/Pictures/Kelmora/Ben",
         home + "/Pictures/Kelmora", false, std::nullopt}};
  }
};

TEST(SettingsIPhonesPane, PathsShortenInsideAndOutsideTheHomeFolder) {
  test::XdgSandbox sandbox;
  const std::string home = std::getenv("HOME");
  struct Case {
    std::string path;
    std::string expected;
  };
  // Outside the home folder the last three components stay behind an ellipsis.
  // "/Volumes/Card/DCIM/Import/2024" has five and loses two, while "/Volumes/Card/DCIM" has just
  // three and stays whole. Doubled and trailing slashes add no component, so
  // "Volumes//Card/DCIM/100/" counts four. home + "x" begins with the same characters as the home
  // folder but lies beside it, so it gets no "~".
  for (const Case& c : std::vector<Case>{{"/Volumes/Card/DCIM/Import/2024", "\u2026/DCIM/Import/2024"},
                                         {"/Volumes/Card/DCIM", "/Volumes/Card/DCIM"},
                                         {"Volumes//Card/DCIM/100/", "\u2026/Card/DCIM/100"},
                                         {"/", "/"},
                                         {home + "/Pictures/Kelmora", "~/Pictures/Kelmora"},
                                         {home, "~"},
                                         {home + "x/Pictures/a/b", "\u2026/Pictures/a/b"}}) {
    EXPECT_EQ(SettingsIPhonesPane::displayPath(c.path), c.expected) << c.path;
  }
}

// One pane goes through all the steps, and each step starts from the selection and rows the step
// before it left, so moving one changes what the later ones prove.
TEST(SettingsIPhonesPane, ShowsTheStoredPhoneFallsBackToTheFirstAndForgetsOnlyAfterConfirmation) {
  Fixture f;
  // The main window asked for Ben.
  f.defaults->setString(SettingsIPhonesPane::selectedDeviceKey, "phone-ben");
  SettingsIPhonesPane pane(*f.receiver, f.defaults);
  pane.resize(760, 600);
  pane.show();
  EXPECT_EQ(pane.effectiveDeviceID(), "phone-ben");
  EXPECT_EQ(shown(&pane, "iphoneName"), std::vector<QString>{"<b>Ben</b>'s iPhone"});
  // text() returns the raw string whatever the format, so the name check above would pass even if
  // the tags were drawn as bold. This one makes sure they show as typed.
  for (QLabel* label : pane.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  auto* card = pane.findChild<DeviceSharedFoldersCard*>("deviceSharedFoldersCard");
  ASSERT_NE(card, nullptr);
  // A folder shared from the card offers the way to the folder library in its banner.
  {
    const auto shared = f.sandbox.home() / "Pictures" / "Shared";
    std::filesystem::create_directories(shared);
    // The panel hook is shared beyond this test. The replacement captures `shared` by reference,
    // so the saved hook must be back before this block ends; that works because shareNew() asks
    // for the folder before it returns.
    ReceiverFolderPanels::Panel saved = ReceiverFolderPanels::panel();
    ReceiverFolderPanels::panel() = [&](QWidget*, const MacReceiverService::FolderPanelRequest&) {
      return std::optional<std::filesystem::path>(shared);
    };
    card->shareNew();
    ReceiverFolderPanels::panel() = saved;
  }
  auto* library = card->findChild<QPushButton*>("openFolderLibrary");
  ASSERT_NE(library, nullptr);
  library->click();
  EXPECT_EQ(f.defaults->string(SettingsIPhonesPane::sectionKey), "folders");

  // The main window asks for Anna while the window is open: she shows when the window is raised.
  f.defaults->setString(SettingsIPhonesPane::selectedDeviceKey, "phone-anna");
  // sendEvent hands the activation straight to the pane, so the check does not wait for a window
  // system to raise it. processEvents then runs what the pane posted in answer.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&pane, &activate);
  QApplication::processEvents();
  EXPECT_EQ(shown(&pane, "iphoneName"), std::vector<QString>{"Anna's iPhone"});
  // Besides testing the way back, this leaves Ben selected on row 1, where the Key_Up below has to
  // start.
  f.defaults->setString(SettingsIPhonesPane::selectedDeviceKey, "phone-ben");
  QApplication::sendEvent(&pane, &activate);
  QApplication::processEvents();
  EXPECT_EQ(shown(&pane, "iphoneName"), std::vector<QString>{"<b>Ben</b>'s iPhone"});

  // Choosing Anna in the list stores her, by arrow key as by pointer, and the keyboard stays in the
  // list; her unavailable receive folder and the fallback in use show.
  auto visibleList = [&pane] {
    // Looked up afresh for each use, because a selection can rebuild the page and leave an older
    // list of the same name hidden in the pane.
    for (auto* list : pane.findChildren<QListWidget*>("iphonesList")) {
      if (list->isVisibleTo(&pane)) return list;
    }
    // The cast gives both returns one type; a bare nullptr would break the lambda's return type
    // deduction.
    return static_cast<QListWidget*>(nullptr);
  };
  ASSERT_NE(visibleList(), nullptr);
  // Keyboard focus goes to a widget of the active window, and focusWidget() below relies on it.
  pane.activateWindow();
  visibleList()->setFocus();
  QTest::keyClick(visibleList(), Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_EQ(f.defaults->string(SettingsIPhonesPane::selectedDeviceKey), "phone-anna");
  // The key goes to whichever widget has the focus, not to visibleList(). Had the change to Anna
  // taken the focus out of the list, this key would miss it and the stored value would stay
  // "phone-anna".
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(f.defaults->string(SettingsIPhonesPane::selectedDeviceKey), "phone-ben");
  QListWidget* list = visibleList();
  const QRect annaRow = list->visualItemRect(list->item(0));
  // Item views take mouse input on their viewport, and visualItemRect() gives coordinates in that
  // same viewport.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, annaRow.center());
  QApplication::processEvents();
  EXPECT_EQ(f.defaults->string(SettingsIPhonesPane::selectedDeviceKey), "phone-anna");
  EXPECT_EQ(shown(&pane, "iphoneName"), std::vector<QString>{"Anna's iPhone"});
  // The receive folder comes first, then the fallback. "/media/card/DCIM/Import/2024" has five
  // components and keeps three; the fallback lies under the sandbox home and gets "~".
  EXPECT_EQ(shown(&pane, "folderPath"),
            (std::vector<QString>{QString::fromUtf8("\u2026/DCIM/Import/2024"), "~/Pictures/Kelmora/Anna"}));
  // The first note is the error text from Anna's row as it stands, the second the localised line
  // for a fallback in use.
  EXPECT_EQ(shown(&pane, "folderNote"),
            (std::vector<QString>{"The folder is not available. Is its volume connected?",
                                  QString::fromStdString(L::text("mac.folder.fallback_active"))}));
  test::saveReceiveScreenshot(pane, "settings-iphones-pane");

  // Return keeps Anna (forgetting is never the default); confirming forgets her and the pane shows Ben,
  // the stored value staying until the user picks another phone.
  auto answer = [](bool forget) {
    // Armed before the click, because a modal box can hold click() in its own event loop until it
    // is answered. The zero timer fires inside that loop, finds the visible box and closes it. It
    // fires once, so each click needs its own call.
    QTimer::singleShot(0, [forget] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
          if (!forget) {
            // Return presses the box's default button, so this fails the size check below if
            // forgetting ever becomes the default.
            QTest::keyClick(box, Qt::Key_Return);
            continue;
          }
          for (QAbstractButton* b : box->buttons()) {
            // Chosen by role, so neither the button's language nor its place in the box matters.
            if (box->buttonRole(b) == QMessageBox::DestructiveRole) b->click();
          }
        }
      }
    });
  };
  answer(false);
  for (QPushButton* button : pane.findChildren<QPushButton*>("forgetDevice")) {
    if (button->isVisibleTo(&pane)) button->click();
  }
  QApplication::processEvents();
  EXPECT_EQ(f.receiver->pairedDeviceFolders->size(), 2u);
  answer(true);
  for (QPushButton* button : pane.findChildren<QPushButton*>("forgetDevice")) {
    if (button->isVisibleTo(&pane)) button->click();
  }
  MainQueue::runUntilIdle();
  QApplication::processEvents();
  // An empty list passes here, and the next check accepts any name but Anna's or none at all: what
  // is proved is that she is gone, not who is left.
  for (const auto& row : *f.receiver->pairedDeviceFolders) EXPECT_NE(row.deviceID, "phone-anna");
  EXPECT_TRUE(shown(&pane, "iphoneName") != std::vector<QString>{"Anna's iPhone"});
  // The receiver's rows come from its own stores, which this fixture never filled: publish Ben again.
  f.receiver->pairedDeviceFolders = std::vector<PairedDeviceFolderRow>{
      {"phone-ben", "<b>Ben</b>'s iPhone", f.home, f.home, f.home, false, std::nullopt}};
  QApplication::processEvents();
  EXPECT_EQ(shown(&pane, "iphoneName"), std::vector<QString>{"<b>Ben</b>'s iPhone"});
  EXPECT_EQ(f.defaults->string(SettingsIPhonesPane::selectedDeviceKey), "phone-anna");

  // No phone left: the empty state alone.
  f.receiver->pairedDeviceFolders = std::vector<PairedDeviceFolderRow>{};
  QApplication::processEvents();
  EXPECT_EQ(shown(&pane, "iphonesEmptyTitle").size(), 1u);
  EXPECT_EQ(shown(&pane, "iphoneName"), std::vector<QString>{});
}

// Fixture writes its rows by hand; here the trust store and save folders are filled instead, so a
// change made in the pane goes through the receiver and can be read back from its settings.
TEST(SettingsIPhonesPane, APhonesFoldersAreChangedAndOpenedThroughTheReceiver) {
  test::XdgSandbox sandbox;
  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = false;
  options.watchVolumes = false;
  auto receiver = MacReceiverService::make(std::move(options));
  MainQueue::runUntilIdle();
  receiver->trustStore().setToken("phone-anna", "token");
  receiver->trustStore().setName("phone-anna", "Anna");
  receiver->saveFolders().ensureDeviceFolders("phone-anna", "Anna");
  receiver->retryScopedFolders();
  // The panel hook captures this by reference and stays installed for the whole life of the pane,
  // so it is declared outside the pane's block.
  std::optional<std::filesystem::path> answer = sandbox.root() / "Anna's own";
  std::filesystem::create_directories(*answer);
  ReceiverFolderPanels::Panel saved = ReceiverFolderPanels::panel();
  ReceiverFolderPanels::panel() = [&](QWidget*, const MacReceiverService::FolderPanelRequest&) {
    return answer;
  };
  std::vector<std::filesystem::path> opened;
  // Records the folder instead of starting a file manager, so the test can compare exactly what
  // was asked for.
  receiver->openFolderInFileManager = [&](const std::filesystem::path& folder) { opened.push_back(folder); };
  auto defaults = std::make_shared<Defaults>("app.kelmora.settings", sandbox.root() / "settings.json",
                                             Defaults::Options{.autoFlushDelay = std::nullopt});
  {
    // The pane holds on to a receiver passed by reference, so the inner block destroys it before
    // receiver.reset() below.
    SettingsIPhonesPane pane(*receiver, defaults);
    pane.resize(760, 600);
    pane.show();
    QWidget* preferred = pane.findChild<QWidget*>("preferredLine");
    ASSERT_NE(preferred, nullptr);
    // Searched inside the line, not the whole pane, since the receive and fallback lines use the
    // same object names for their parts.
    preferred->findChild<QPushButton*>("changeFolder")->click();
    QApplication::processEvents();
    EXPECT_EQ(receiver->saveFolders().settings("phone-anna")->preferredPath, answer->string());
    // The pane was rebuilt; the old line waits for its deletion, hidden.
    preferred = nullptr;
    for (QWidget* line : pane.findChildren<QWidget*>("preferredLine")) {
      if (line->isVisible()) preferred = line;
    }
    ASSERT_NE(preferred, nullptr);
    // The sandbox path differs between runs, so the expected text comes from displayPath() itself;
    // its shortening has a test of its own above.
    EXPECT_EQ(
        shown(preferred, "folderPath"),
        std::vector<QString>{QString::fromStdString(SettingsIPhonesPane::displayPath(answer->string()))});
    preferred->findChild<QPushButton*>("openFolder")->click();
    EXPECT_EQ(opened, std::vector<std::filesystem::path>{*answer});
  }
  ReceiverFolderPanels::panel() = saved;
  receiver.reset();
  // Runs what the receiver's teardown queued while the sandbox folders still exist.
  MainQueue::runUntilIdle();
}

// At the settings window's smallest size the phone's page fits its column: nothing scrolls sideways and
// no button reaches past the visible edge, with and without the banner a newly shared folder brings.
TEST(SettingsIPhonesPane, ThePhonesPageFitsTheSmallestSettingsWindowWithoutScrollingSideways) {
  Fixture f;
  // The callback fails at once, so the window gets a working updater object without any network.
  auto updater = Updater::make(
      f.defaults, "1.0.0", [](const std::string&, std::size_t) -> std::expected<std::string, std::string> {
        return std::unexpected("offline");
      });
  // Replaces Fixture's two rows with one whose long name and paths press hardest on the column's
  // width.
  f.receiver->pairedDeviceFolders = {{"2F0C4A1E-8D5B-4C3A-9E7F-1A2B3C4D5E6F", "Anna's iPhone 15 Pro",
                                      f.home + "/Pictures/Kelmora/Received from Anna's iPhone 15 Pro",
                                      f.home + "/Pictures/Kelmora/Fallback for Anna's iPhone 15 Pro",
                                      f.home + "/Pictures/Kelmora/Received from Anna's iPhone 15 Pro", false,
                                      std::nullopt}};
  // Stored before the window is built so that it opens on the iPhones section; with another
  // section the cast in expectFitted would give null.
  f.defaults->setString(MacSettingsWindow::sectionKey, "iphones");
  MacSettingsWindow window(*f.receiver, updater, f.defaults);
  window.show();
  window.resize(window.minimumSize());
  QApplication::processEvents();
  const auto expectFitted = [&](const std::string& step) {
    QApplication::processEvents();
    auto* pane = dynamic_cast<SettingsIPhonesPane*>(window.currentPane());
    ASSERT_NE(pane, nullptr);
    auto* detail = pane->findChild<QScrollArea*>("iphoneDetail");
    ASSERT_NE(detail, nullptr);
    // A scroll bar's maximum of 0 means that the page is no wider than the viewport and there is
    // nowhere to scroll.
    EXPECT_EQ(detail->horizontalScrollBar()->maximum(), 0)
        << step << ": the page is " << detail->widget()->minimumSizeHint().width()
        << " px at least, its column " << detail->viewport()->width() << " px";
    for (QPushButton* button : pane->findChildren<QPushButton*>()) {
      if (!button->isVisibleTo(pane)) continue;
      // Puts the button into viewport coordinates, so its right edge can be compared directly with
      // the visible width.
      const QRect shown(button->mapTo(detail->viewport(), QPoint(0, 0)), button->size());
      EXPECT_LE(shown.right(), detail->viewport()->width()) << step << ": " << button->text().toStdString();
      // A layout could also fit the column by squeezing buttons; one narrower than its size hint
      // would cut off its label.
      EXPECT_GE(button->width(), button->sizeHint().width()) << step << ": " << button->text().toStdString();
    }
  };
  expectFitted("paired");
  const auto shared = f.sandbox.home() / "Pictures" / "Shared";
  std::filesystem::create_directories(shared);
  auto* card = window.currentPane()->findChild<DeviceSharedFoldersCard*>("deviceSharedFoldersCard");
  ASSERT_NE(card, nullptr);
  ReceiverFolderPanels::Panel saved = ReceiverFolderPanels::panel();
  ReceiverFolderPanels::panel() = [&](QWidget*, const MacReceiverService::FolderPanelRequest&) {
    return std::optional<std::filesystem::path>(shared);
  };
  card->shareNew();
  ReceiverFolderPanels::panel() = saved;
  QApplication::processEvents();
  // Without this check, a banner that never appeared would let the second round measure the same
  // page as the first and pass.
  ASSERT_NE(window.currentPane()->findChild<QWidget*>("shareBannerRow"), nullptr);
  expectFitted("shared, with its banner");
  test::saveReceiveScreenshot(window, "settings-iphones-smallest-window");
}

}  // namespace
}  // namespace kelmora
