// Guards the Folders pane against offering to renew or remove the default folder, a lost folder shown
// as usable (or opened), a removal without confirmation or one that leaves the folder with the phones,
// a confirmation that does not name the phones still using the folder, a second add of a folder
// already in the library without saying so, and a default-folder section that hides that files go to
// the fallback folder (or opens the wrong one), and a long library whose rows below the view never
// come or come without their actions. The receiver is the real service in a sandboxed home.
#include "Mac/Settings/Views/SettingsFoldersPane.hpp"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/LazyRowColumn.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Runs the real receiver service in a sandboxed home, with the folder picker and the file manager
// replaced so that no dialog or outside program is needed. The sandbox is declared first, so it is
// destroyed last and outlives the receiver that works inside it.
struct Fixture {
  test::XdgSandbox sandbox;
  std::shared_ptr<MacReceiverService> receiver;
  // What the replaced picker returns. Empty stands for a cancelled picker, which is also the state
  // a test starts in.
  std::optional<fs::path> answer;
  std::vector<fs::path> opened;
  // Taken by the member initializer, so it runs before the constructor body installs the
  // replacement and holds the picker that was there before.
  ReceiverFolderPanels::Panel saved = ReceiverFolderPanels::panel();

  Fixture() {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    // The tests assign the library rows by hand, and a rebuild set off by a mount elsewhere on the
    // machine would replace them.
    options.watchVolumes = false;
    receiver = MacReceiverService::make(std::move(options));
    // Work that make() left on the main queue runs now, before a test sets its own rows and
    // values.
    MainQueue::runUntilIdle();
    // The picker reads answer at the moment it is called, so a test can change the reply between
    // two clicks.
    ReceiverFolderPanels::panel() = [this](QWidget*, const MacReceiverService::FolderPanelRequest&) {
      return answer;
    };
    receiver->openFolderInFileManager = [this](const fs::path& folder) { opened.push_back(folder); };
  }
  ~Fixture() {
    // The picker is shared by the whole process and the replacement captures this fixture, so it
    // must be put back before the fixture is gone.
    ReceiverFolderPanels::panel() = saved;
    receiver.reset();
    // Runs what the receiver's teardown left on the queue while the sandbox still exists.
    MainQueue::runUntilIdle();
  }
  fs::path folder(const std::string& name) {
    const fs::path path = sandbox.root() / name;
    fs::create_directories(path);
    return path;
  }
};

// Collects the rows that would show if the pane did, leaving out hidden ones. Tests index the
// result as library order, which relies on rows being children in that order.
std::vector<QWidget*> rows(QWidget* pane) {
  std::vector<QWidget*> out;
  for (QWidget* row : pane->findChildren<QWidget*>("folderRow")) {
    if (row->isVisibleTo(pane)) out.push_back(row);
  }
  return out;
}

// Returns the first visible label of that name under root. An empty result can mean that the label
// is absent, hidden or blank, so it proves that nothing is shown but not why. Visibility is judged
// up to the window, so a hidden parent above root counts too.
QString text(QWidget* root, const char* name) {
  for (QLabel* label : root->findChildren<QLabel*>(name)) {
    if (label->isVisibleTo(root->window())) return label->text();
  }
  return {};
}

// Reads a row's menu without opening it. A null result means the action is not offered, which
// differs from an action that is present but disabled. The row must contain the folderActions
// button with its menu.
QAction* action(QWidget* row, const char* name) {
  auto* menu = row->findChild<QToolButton*>("folderActions")->menu();
  for (QAction* a : menu->actions()) {
    if (a->objectName() == name) return a;
  }
  return nullptr;
}

// Qt events and main queue work can each give rise to the other, so one pass of both may leave
// something pending. Three rounds cover short chains; a longer one would need more.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  }
}

TEST(SettingsFoldersPane, RowsOfferWhatEachFolderAllowsAndSayWhyOneCannotBeUsed) {
  Fixture f;
  const UUID primary = f.receiver->transferLocations().primaryID();
  const UUID lost = UUID::random();
  const UUID away = UUID::random();
  // The lost and the away folder both carry a note, but the last flag is set just for the lost
  // one. That flag decides between the renew pill and the unavailable pill checked below.
  f.receiver->transferLocationRows = std::vector<TransferLocationRow>{
      {primary, "Kelmora", (f.sandbox.home() / "Pictures/Kelmora").string(), true, std::nullopt, false},
      {lost, "Lost", "/srv/a/b/c/Lost", false, std::string("Choose it again."), true},
      {away, "Card", "/media/card", false, std::string("Not connected."), false}};
  SettingsFoldersPane pane(*f.receiver);
  pane.resize(640, 720);
  pane.show();
  settle();
  const auto shown = rows(&pane);
  ASSERT_EQ(shown.size(), 3u);

  EXPECT_NE(shown[0]->findChild<QLabel*>("defaultBadge"), nullptr);
  // A path inside the home is shortened to a tilde, and the sandbox's home is the one that counts
  // here.
  EXPECT_EQ(text(shown[0], "folderPath"), "~/Pictures/Kelmora");
  EXPECT_TRUE(action(shown[0], "openFolder")->isEnabled());
  EXPECT_NE(action(shown[0], "changeFolder"), nullptr);
  EXPECT_EQ(action(shown[0], "renewFolder"), nullptr) << "the default folder is changed, never renewed";
  EXPECT_EQ(action(shown[0], "removeFolder"), nullptr);
  EXPECT_EQ(text(shown[0], "folderSharing"), QString::fromStdString(L::text("mac.folders.shared_with_none")));

  EXPECT_EQ(text(shown[1], "folderStatusPill")
                .contains(QString::fromStdString(L::text("mac.folders.status.renew"))),
            true);
  EXPECT_EQ(text(shown[1], "folderNote"), "Choose it again.");
  // Outside the home, the five components of /srv/a/b/c/Lost are cut to the last three behind an
  // ellipsis.
  EXPECT_EQ(text(shown[1], "folderPath"), QString::fromUtf8("…/b/c/Lost"));
  EXPECT_FALSE(action(shown[1], "openFolder")->isEnabled());
  // Renewing is a button on the row itself, whereas removing sits in the menu.
  EXPECT_NE(shown[1]->findChild<QPushButton*>("renewFolder"), nullptr);
  EXPECT_NE(action(shown[1], "removeFolder"), nullptr);
  EXPECT_TRUE(text(shown[2], "folderStatusPill")
                  .contains(QString::fromStdString(L::text("mac.folders.status.unavailable"))));
  // Folder names and paths are the user's (or a disk's) text, never markup.
  for (const char* name : {"folderName", "folderPath", "folderNote", "folderSharing"}) {
    // Left to detect the format itself, a QLabel would render a folder name that looks like HTML.
    // Hidden labels are checked as well.
    for (QLabel* label : pane.findChildren<QLabel*>(name))
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
  }
}

// Goes through the pane's own buttons and the receiver's own library, so the single row at the
// start is the default folder.
TEST(SettingsFoldersPane, AddingRemovingAndTheNoticeWorkOnTheRealLibrary) {
  Fixture f;
  f.receiver->pairedDeviceFolders = {{"phone-10", "Phone 10", "", "", "", false, std::nullopt},
                                     {"phone-2", "Phone 2", "", "", "", false, std::nullopt}};
  SettingsFoldersPane pane(*f.receiver);
  pane.resize(640, 720);
  pane.show();
  settle();
  ASSERT_EQ(rows(&pane).size(), 1u);

  f.answer = f.folder("Studio");
  pane.findChild<QPushButton*>("addFolder")->click();
  settle();
  ASSERT_EQ(rows(&pane).size(), 2u);
  EXPECT_EQ(pane.notice(), std::nullopt);
  // The same folder again: nothing added, the notice names the entry.
  pane.findChild<QPushButton*>("addFolder")->click();
  settle();
  EXPECT_EQ(rows(&pane).size(), 2u);
  EXPECT_EQ(pane.notice(), L::format("mac.folders.already_in_library", {CatalogArgument("Studio")}));
  EXPECT_NE(text(&pane, "folderNotice"), QString());
  // A cancelled add still clears it.
  f.answer.reset();
  pane.findChild<QPushButton*>("addFolder")->click();
  EXPECT_EQ(pane.notice(), std::nullopt);

  const UUID studio = f.receiver->transferLocationRows.value().at(1).id;
  // Phone 10 comes first in the device list, in the order of sharing and in a plain text sort. The
  // expected "Phone 2, Phone 10" therefore shows that names are sorted by the number in them.
  f.receiver->shareFolder(studio, "phone-10");
  f.receiver->shareFolder(studio, "phone-2");
  settle();
  EXPECT_EQ(
      text(rows(&pane)[1], "folderSharing"),
      QString::fromStdString(L::format("mac.folders.shared_with", {CatalogArgument("Phone 2, Phone 10")})));

  // Cancelling the confirmation changes nothing.
  action(rows(&pane)[1], "removeFolder")->trigger();
  // The confirmation opens without blocking, so the test can read it and click its buttons
  // directly after the trigger.
  ASSERT_NE(pane.removalConfirmation(), nullptr);
  EXPECT_EQ(pane.removalConfirmation()->informativeText().toStdString(),
            L::format("mac.folders.remove_confirm.message", {CatalogArgument("Phone 2, Phone 10")}));
  pane.removalConfirmation()->findChild<QPushButton*>("cancelRemoveFolder")->click();
  settle();
  EXPECT_EQ(pane.removalConfirmation(), nullptr);
  EXPECT_EQ(rows(&pane).size(), 2u);

  // Read after both shares, so the difference measured below belongs to the removal alone: one
  // step, although two phones lose the folder.
  const std::int64_t revision = f.receiver->folderAccessRevision.value();
  action(rows(&pane)[1], "removeFolder")->trigger();
  pane.removalConfirmation()->findChild<QPushButton*>("confirmRemoveFolder")->click();
  settle();
  EXPECT_EQ(rows(&pane).size(), 1u);
  EXPECT_FALSE(f.receiver->locationPermissions().allowedIDs("phone-2").contains(studio));
  EXPECT_EQ(f.receiver->folderAccessRevision.value(), revision + 1);
  // Removal takes the folder out of the library and leaves the directory on disk.
  EXPECT_TRUE(fs::is_directory(f.sandbox.root() / "Studio"));

  // With no phone using it, the message says so.
  f.answer = f.folder("Quiet");
  pane.findChild<QPushButton*>("addFolder")->click();
  settle();
  // Studio is gone, so Quiet now stands at index 1 behind the default folder. The message is asked
  // for directly, without opening a confirmation.
  EXPECT_EQ(SettingsFoldersPane::removeMessage(*f.receiver, f.receiver->transferLocationRows.value().at(1)),
            L::format("mac.folders.remove_confirm.message",
                      {CatalogArgument(L::text("mac.folders.remove_confirm.no_devices"))}));
}

TEST(SettingsFoldersPane, TheDefaultFolderSectionSaysWhereFilesGoNow) {
  Fixture f;
  const std::string chosen = "/media/card/Photos";
  const std::string fallback = (f.sandbox.home() / "Pictures/Kelmora").string();
  // These four values are set by hand to describe a chosen folder that is absent and a fallback in
  // use.
  f.receiver->saveDirectory = chosen;
  f.receiver->effectiveSaveDirectory = fallback;
  f.receiver->usingFallbackSaveDirectory = true;
  f.receiver->saveDirectoryStatusMessage = std::string("The card is not connected.");
  SettingsFoldersPane pane(*f.receiver);
  pane.resize(640, 720);
  pane.show();
  settle();
  EXPECT_EQ(text(&pane, "defaultFolderPath").toStdString(), chosen);
  EXPECT_EQ(text(&pane, "defaultFolderStatus"), "The card is not connected.");
  EXPECT_EQ(text(&pane, "effectiveFolderPath").toStdString(), fallback);
  pane.findChild<QPushButton*>("openDefaultFolder")->click();
  EXPECT_EQ(f.opened, (std::vector<fs::path>{fallback})) << "the folder in use, not the absent one";
  test::saveReceiveScreenshot(pane, "settings-folders-fallback");

  // Choosing again wins over the fallback line.
  auto rowsNow = f.receiver->transferLocationRows.value();
  rowsNow.front().needsRenewal = true;
  rowsNow.front().availabilityNote = "gone";
  // With the message emptied, the reselect text can come just from the row's renewal flag. The
  // fallback flag is still true, so the missing effective path shows which of the two states takes
  // precedence.
  f.receiver->saveDirectoryStatusMessage = std::string();
  f.receiver->transferLocationRows = rowsNow;
  settle();
  EXPECT_EQ(text(&pane, "defaultFolderStatus").toStdString(), L::text("mac.settings.reselect"));
  EXPECT_EQ(text(&pane, "effectiveFolderPath"), QString());

  // Change: the panel's folder becomes the default.
  f.answer = f.folder("New default");
  pane.findChild<QPushButton*>("changeDefaultFolder")->click();
  settle();
  EXPECT_EQ(f.receiver->saveDirectory.value(), (f.sandbox.root() / "New default").string());
  EXPECT_EQ(text(&pane, "defaultFolderPath").toStdString(), f.receiver->saveDirectory.value());
}

// The default folder takes index 0 and the loop adds 1 to 119, so a row's index matches the number
// in its name and the last one is Shoot 119.
TEST(SettingsFoldersPane, ALongLibraryMakesTheRowsInViewAndEachRowScrolledToStillWorks) {
  Fixture f;
  std::vector<TransferLocationRow> library{
      {f.receiver->transferLocations().primaryID(), "Kelmora", "/srv/Kelmora", true, std::nullopt, false}};
  for (int i = 1; i < 120; ++i) {
    library.push_back({UUID::random(), "Shoot " + std::to_string(i), "/srv/shoots/" + std::to_string(i),
                       false, std::nullopt, false});
  }
  f.receiver->transferLocationRows = library;
  SettingsFoldersPane pane(*f.receiver);
  pane.resize(640, 720);
  pane.show();
  settle();
  // Thirty rows in a pane 720 pixels high would be 24 pixels each, so the bound leaves room for a
  // few rows made beyond the view.
  EXPECT_LT(rows(&pane).size(), 30u) << "a screenful of rows, not all 120";
  EXPECT_EQ(pane.rowList()->count(), 120);

  auto* scroll = pane.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  // Rows are made as they come into view, so the last one can be asked for after the scroll has
  // been processed.
  settle();
  QWidget* last = pane.rowList()->rowWidget(119);
  ASSERT_NE(last, nullptr) << "the last folder appears when scrolled to";
  EXPECT_TRUE(last->isVisibleTo(&pane));
  EXPECT_EQ(text(last, "folderName"), "Shoot 119");
  // The identifier ties the widget to its folder, which the name alone would not prove.
  EXPECT_EQ(last->property("locationID").toString().toStdString(), library.back().id.string());
  action(last, "removeFolder")->trigger();
  ASSERT_NE(pane.removalConfirmation(), nullptr);
  EXPECT_EQ(pane.removalConfirmation()->windowTitle().toStdString(),
            L::format("mac.folders.remove_confirm.title", {CatalogArgument("Shoot 119")}));
  pane.removalConfirmation()->findChild<QPushButton*>("cancelRemoveFolder")->click();
  settle();
  // The default-folder section still follows the list.
  auto* section = pane.findChild<QWidget*>("defaultFolder");
  ASSERT_NE(section, nullptr);
  // Both positions are mapped to the pane, and the section's top must not lie above the last row's
  // bottom edge.
  EXPECT_GE(section->mapTo(&pane, QPoint(0, 0)).y(), last->mapTo(&pane, QPoint(0, last->height())).y());
}

TEST(SettingsFoldersPane, Screenshot) {
  Fixture f;
  f.receiver->pairedDeviceFolders = {{"phone-anna", "Anna's iPhone", "", "", "", false, std::nullopt}};
  SettingsFoldersPane pane(*f.receiver);
  f.answer = f.folder("Studio");
  f.receiver->addTransferLocation();
  f.receiver->shareFolder(f.receiver->transferLocationRows.value().at(1).id, "phone-anna");
  f.answer = f.folder("Card");
  f.receiver->addTransferLocation();
  // A plain file takes the place of the directory, so the Card entry stays in the library but its
  // folder can't be used.
  fs::remove_all(f.sandbox.root() / "Card");
  // The temporary stream closes at the end of the statement, so the file is written before the
  // refresh looks at it.
  std::ofstream(f.sandbox.root() / "Card") << "x";
  // Volumes are not watched here, so the rows have to be rebuilt by hand to pick up the change on
  // disk.
  f.receiver->refreshTransferLocationRows();
  pane.resize(640, 720);
  pane.show();
  settle();
  EXPECT_EQ(rows(&pane).size(), 3u);
  test::saveReceiveScreenshot(pane, "settings-folders-pane");
}

}  // namespace
}  // namespace kelmora
