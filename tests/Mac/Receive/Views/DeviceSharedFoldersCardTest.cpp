// Guards against a phone's folder card that lets a phone browse folders it was never given, adds the save
// folder to the library twice, forgets a share across the dashboard's rebuilds, drops the library's folder
// when a share is only undone, renders a folder name as markup, or a folder-access sheet the main window
// never shows for the real receiver. The receiver is the real service (not listening), its stores real
// files in a sandboxed home.
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ElidedLabel.hpp"
#include "Mac/Receive/Views/ReceiveFromIPhoneWorkspace.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Views/ScriptedReceiveSection.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Kind = FolderShareOutcome::Kind;

// Collects what the user can read under `root`. Hidden labels are skipped, so an empty result
// means that nothing is shown. An elided label gives its full text, which keeps the result
// independent of the card's width.
std::vector<QString> fullTexts(QWidget* root, const QString& name) {
  std::vector<QString> out;
  for (QLabel* label : root->findChildren<QLabel*>(name)) {
    if (!label->isVisibleTo(root)) continue;
    auto* elided = qobject_cast<ElidedLabel*>(label);
    out.push_back(elided != nullptr ? elided->fullText() : label->text());
  }
  return out;
}

// Finds hidden buttons too, so a test that cares about visibility has to check it. An index past
// the end gives null, which the tests use to show that a button does not exist.
QPushButton* button(QWidget* root, const QString& name, int index = 0) {
  auto buttons = root->findChildren<QPushButton*>(name);
  return index < buttons.size() ? buttons[index] : nullptr;
}

// `card` at `width` and the height its wrapped texts need there, as a host's layout gives it.
void fitTo(QWidget& card, int width) {
  // heightForWidth returns -1 when a widget's height doesn't depend on its width; the size hint is
  // used then.
  const int height = card.heightForWidth(width);
  card.resize(width, height > 0 ? height : card.sizeHint().height());
  QApplication::processEvents();
}

// The share menu's items as the user sees them when opening it, in order.
std::vector<QAction*> menuItems(DeviceSharedFoldersCard& card, const QString& name = {}) {
  // The menu is rebuilt on each call, so the result reflects shares made since the last one. Use
  // the actions at once and don't keep them across calls.
  card.rebuildShareMenu();
  std::vector<QAction*> out;
  // Without a name everything is returned, including separators and disabled entries.
  for (QAction* action : card.shareMenu()->actions()) {
    if (name.isEmpty() || action->objectName() == name) out.push_back(action);
  }
  return out;
}

// "Other Folder…" from the share menu; the picker runs once the menu has closed.
void shareOther(DeviceSharedFoldersCard& card) {
  auto items = menuItems(card, "shareOtherFolder");
  // A failed ASSERT returns from this helper while the calling test goes on.
  ASSERT_EQ(items.size(), 1u);
  items.front()->trigger();
  // The chooser is asked from the event loop and not inside trigger(), so without this the caller
  // would check the card before the share has happened.
  QApplication::processEvents();
}

// The folder panel answers what the test put here; it counts how often it was asked.
struct ChooserScript {
  // No value stands for a cancelled panel, which is also the state until a test sets an answer.
  std::optional<fs::path> answer;
  int asked = 0;
  QString lastTitle;
  // Member initialisers run before the constructor's body, so this copies the previous panel
  // before it is replaced.
  ReceiverFolderPanels::Panel saved = ReceiverFolderPanels::panel();
  // panel() hands out a reference to the shared function, so the assignment replaces it for the
  // whole process. The lambda holds `this`: the object has to stay where it is for as long as the
  // function is installed, and a copy of it would not be the one that gets asked.
  ChooserScript() {
    ReceiverFolderPanels::panel() = [this](QWidget*, const MacReceiverService::FolderPanelRequest& request) {
      ++asked;
      lastTitle = QString::fromStdString(request.message);
      return answer;
    };
  }
  // Puts the previous panel back, since the installed function points into this object.
  ~ChooserScript() { ReceiverFolderPanels::panel() = saved; }
};

// The order of the members matters. The sandbox comes first so that the receiver makes its stores
// in the sandboxed home, and it goes last. The chooser is destroyed first and takes its panel
// function with it.
struct Fixture {
  test::XdgSandbox sandbox;
  std::shared_ptr<MacReceiverService> receiver;
  ChooserScript chooser;
  fs::path wedding;
  fs::path markup;

  Fixture() {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    receiver = MacReceiverService::make(std::move(options));
    // Connects the receiver's folder requests to ReceiverFolderPanels, whose panel the chooser
    // above has already replaced.
    ReceiverFolderPanels::installIfMissing(*receiver);
    // Runs what making the service has queued, so that none of it arrives after the device row set
    // below.
    MainQueue::runUntilIdle();
    wedding = sandbox.home() / "Pictures" / "Wedding";
    // Tags and an entity in a real folder name: read as markup, the tags would vanish and &amp;
    // would turn into a plain ampersand.
    markup = sandbox.home() / "Pictures" / "<b>Kim<b> &amp; Co";
    fs::create_directories(wedding);
    fs::create_directories(markup);
    // There is one device row, for phone-anna. The tests also use phone-ben, which has no row, as
    // a second id in the permissions.
    receiver->pairedDeviceFolders = {{"phone-anna", "Anna's iPhone", "", "", "", false, std::nullopt}};
  }

  // The access object is lent for the length of the callback, so the path is copied out of it. The
  // resolved root is dereferenced unchecked, so the save folder has to be resolvable.
  fs::path primaryFolder() {
    fs::path url;
    receiver->saveFolders().withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
      url =
          receiver->transferLocations().resolvedRoot(receiver->transferLocations().primaryID(), primary)->url;
    });
    return url;
  }
  std::set<UUID> allowed(const std::string& device = "phone-anna") {
    return receiver->locationPermissions().allowedIDs(device);
  }
  // The save folder counts as well, so a new fixture starts at 1.
  std::size_t libraryCount() { return receiver->transferLocations().allLocationIDs().size(); }
};

// One fixture runs through all outcomes in order, and the later counts rest on the earlier steps:
// the library goes from 1 to 2 with Wedding and stays there.
TEST(DeviceSharedFoldersCard, SharingANewFolderCoversTheLibraryThePanelAndTheDevice) {
  Fixture f;
  // Baseline for the whole test. Cancelled, refused and repeated shares must leave it alone; the
  // first real share raises it by one.
  const std::int64_t revision = f.receiver->folderAccessRevision.value();

  // No device, no panel.
  EXPECT_EQ(f.receiver->shareNewFolder("").kind, Kind::cancelled);
  EXPECT_EQ(f.chooser.asked, 0);

  // Cancelled panel: nothing changes.
  EXPECT_EQ(f.receiver->shareNewFolder("phone-anna").kind, Kind::cancelled);
  EXPECT_EQ(f.chooser.asked, 1);
  EXPECT_NE(f.chooser.lastTitle.indexOf("Anna's iPhone"), -1) << "the panel names the device";
  EXPECT_EQ(f.libraryCount(), 1u);

  // A file is refused; the library and the permissions stay as they were.
  const fs::path file = f.wedding / "IMG_0001.JPG";
  // An ordinary file at the chosen path, so the refusal comes from its not being a folder and not
  // from a missing path.
  std::ofstream(file) << "x";
  f.chooser.answer = file;
  auto refused = f.receiver->shareNewFolder("phone-anna");
  EXPECT_EQ(refused.kind, Kind::rejected);
  EXPECT_EQ(refused.message, L::text("mac.folder.needs_reselection"));
  EXPECT_EQ(f.libraryCount(), 1u);
  EXPECT_TRUE(f.allowed().empty());
  EXPECT_EQ(f.receiver->folderAccessRevision.value(), revision);

  // A new folder joins the library and the device; a second share of it changes nothing.
  f.chooser.answer = f.wedding / "";
  auto shared = f.receiver->shareNewFolder("phone-anna");
  ASSERT_EQ(shared.kind, Kind::shared);
  EXPECT_TRUE(shared.addedToLibrary);
  // The chosen path ends in a slash, and the filename() of such a path is empty. The name has to
  // come from the last real component.
  EXPECT_EQ(shared.name, "Wedding");
  EXPECT_EQ(f.libraryCount(), 2u);
  EXPECT_EQ(f.allowed(), (std::set<UUID>{shared.locationID}));
  EXPECT_TRUE(f.allowed("phone-ben").empty()) << "another phone gains nothing";
  // One step, although the share changed both the library and the permissions.
  EXPECT_EQ(f.receiver->folderAccessRevision.value(), revision + 1);
  // The chooser still answers with Wedding, so this is the same share again; it has to return the
  // existing location's id.
  auto again = f.receiver->shareNewFolder("phone-anna");
  EXPECT_EQ(again.kind, Kind::alreadyShared);
  EXPECT_EQ(again.locationID, shared.locationID);
  EXPECT_EQ(f.receiver->folderAccessRevision.value(), revision + 1);

  // A folder in the library shared with a second phone is not new to the library.
  auto ben = f.receiver->shareNewFolder("phone-ben");
  EXPECT_EQ(ben.kind, Kind::shared);
  // The flag describes the library and not the device: Wedding is new to phone-ben but was brought
  // in by phone-anna.
  EXPECT_FALSE(ben.addedToLibrary);

  // The save folder is shared as the primary location, never added as a second one.
  f.chooser.answer = f.primaryFolder();
  auto primary = f.receiver->shareNewFolder("phone-anna");
  ASSERT_EQ(primary.kind, Kind::shared);
  EXPECT_EQ(primary.locationID, f.receiver->transferLocations().primaryID());
  EXPECT_FALSE(primary.addedToLibrary);
  EXPECT_EQ(f.libraryCount(), 2u);
}

// Two shares made through the menu, then a removal from the card and one made behind its back,
// with rows, banner and permissions checked along the way.
TEST(DeviceSharedFoldersCard, RowsFollowSharesAndUnsharesAsPlainTextAndArePhotographed) {
  Fixture f;
  DeviceSharedFoldersCard card(*f.receiver, "phone-anna", {}, std::nullopt);
  card.resize(520, card.sizeHint().height());
  card.show();
  EXPECT_EQ(fullTexts(&card, "sharedFolderName"), std::vector<QString>{});
  EXPECT_EQ(fullTexts(&card, "sharedFoldersEmptyTitle").size(), 1u);
  EXPECT_EQ(button(&card, "openFolderLibrary"), nullptr) << "no library action was given";

  f.chooser.answer = f.wedding;
  shareOther(card);
  f.chooser.answer = f.markup;
  shareOther(card);
  QApplication::processEvents();
  EXPECT_EQ(fullTexts(&card, "sharedFolderName"), (std::vector<QString>{"Wedding", "<b>Kim<b> &amp; Co"}));
  // Covers fixed texts as well as folder names. Qt's default format guesses from the content
  // whether a text is markup, so a label left at the default would be open to the folder's name.
  for (QLabel* label : card.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  // Two folders were shared but one banner is shown, and it speaks of the later one.
  EXPECT_EQ(fullTexts(&card, "shareBanner"),
            std::vector<QString>{QString::fromStdString(
                L::format("mac.device.shared_banner",
                          {CatalogArgument("<b>Kim<b> &amp; Co"), CatalogArgument("Anna's iPhone")}))});
  card.resize(520, card.sizeHint().height());
  test::saveReceiveScreenshot(card, "device-shared-folders-card");

  // Unsharing takes the folder from this phone only; the library keeps it.
  button(&card, "unshareFolder", 0)->click();
  QApplication::processEvents();
  EXPECT_EQ(fullTexts(&card, "sharedFolderName"), (std::vector<QString>{"<b>Kim<b> &amp; Co"}));
  // Index 0 was the Wedding row, as the rows keep the order of sharing; the folder left is the one
  // with the markup name.
  EXPECT_EQ(f.allowed().size(), 1u);
  // The save folder, Wedding and the markup folder.
  EXPECT_EQ(f.libraryCount(), 3u);
  // The banner spoke of the folder that is still shared, yet stopping another share clears it too.
  EXPECT_TRUE(fullTexts(&card, "shareBanner").empty());

  // A change made elsewhere (another card, the phone forgotten) reaches this card.
  f.receiver->locationPermissions().removeDevice("phone-anna");
  // The permissions were changed directly in their store, which tells no card. Raising the
  // revision is the signal that makes the card read them again.
  f.receiver->folderAccessRevision.set(f.receiver->folderAccessRevision.value() + 1);
  QApplication::processEvents();
  EXPECT_EQ(fullTexts(&card, "sharedFolderName"), std::vector<QString>{});
}

// Whether undo also removes the folder from the library depends on what the share itself added and
// on who else holds the folder by then. The table goes through the combinations.
TEST(DeviceSharedFoldersCard, UndoTakesTheFolderOutOfTheLibraryOnlyWhenThisShareBroughtItIn) {
  Fixture f;
  const fs::path portraits = f.sandbox.home() / "Pictures" / "Portraits";
  fs::create_directories(portraits);
  const UUID primaryID = f.receiver->transferLocations().primaryID();
  // Adds Portraits straight to the library without sharing it with a phone. The lambda runs at
  // once, so the id can be const although it is filled in inside a callback.
  const UUID portraitsID = [&] {
    std::optional<AddTransferLocationResult> added;
    f.receiver->saveFolders().withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
      added = f.receiver->transferLocations().addGranted(portraits, primary);
    });
    return added->id;
  }();
  struct Case {
    const char* name;
    fs::path folder;
    bool sharedWithBenMeanwhile;
    bool leavesLibrary;
  };
  // The order of the cases matters. Wedding appears twice, and it is new to the library the second
  // time because undoing the first case took it out again.
  const Case cases[] = {
      {"new to the library", f.wedding, false, true},
      {"new, but another phone was given it since", f.wedding, true, false},
      {"already in the library", portraits, false, false},
      {"the save folder", f.primaryFolder(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new card for each case, so no banner is carried over from the one before.
    DeviceSharedFoldersCard card(*f.receiver, "phone-anna", {}, std::nullopt);
    card.show();
    f.chooser.answer = c.folder;
    shareOther(card);
    ASSERT_TRUE(card.banner() && card.banner()->kind == Kind::shared);
    // Read now, because undo clears the banner that holds it.
    const UUID id = card.banner()->locationID;
    if (c.sharedWithBenMeanwhile) f.receiver->shareFolder(id, "phone-ben");
    const std::size_t libraryBefore = f.libraryCount();
    // Read after phone-ben's share, so that the difference below counts nothing but the undo.
    const std::int64_t revision = f.receiver->folderAccessRevision.value();
    QPushButton* undo = button(&card, "undoShare");
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->isVisibleTo(&card));
    undo->click();
    QApplication::processEvents();

    EXPECT_FALSE(f.allowed().contains(id)) << "the phone always loses the folder";
    EXPECT_FALSE(card.banner());
    EXPECT_TRUE(fullTexts(&card, "shareBanner").empty());
    EXPECT_EQ(f.libraryCount(), c.leavesLibrary ? libraryBefore - 1 : libraryBefore);
    // Taking the folder from the phone is one step, and removing it from the library is another.
    // The first case therefore moves the revision by 2, the others by 1.
    EXPECT_EQ(f.receiver->folderAccessRevision.value(), revision + (c.leavesLibrary ? 2 : 1));
    EXPECT_EQ(f.allowed("phone-ben").contains(id), c.sharedWithBenMeanwhile)
        << "another phone keeps its share";
    // The save folder stays first and Portraits stays in, so at least two locations are left in
    // each case.
    EXPECT_TRUE(f.libraryCount() >= 2u &&
                f.receiver->transferLocations().allLocationIDs().front() == primaryID);
  }
  // Sharing and undoing a folder that was already in the library neither removed it nor added it
  // again.
  EXPECT_TRUE(std::ranges::count(f.receiver->transferLocations().allLocationIDs(), portraitsID) == 1);

  // Only a share has an undo; the other banners do not.
  DeviceSharedFoldersCard card(*f.receiver, "phone-anna", {}, std::nullopt);
  card.show();
  f.chooser.answer = portraits;
  shareOther(card);
  // The same folder a second time: the repeat replaces the banner that offered an undo with one
  // that doesn't.
  shareOther(card);
  ASSERT_EQ(card.banner()->kind, Kind::alreadyShared);
  EXPECT_EQ(button(&card, "undoShare"), nullptr);
  card.findChild<QToolButton*>("closeShareBanner")->click();
  EXPECT_FALSE(card.banner());
}

std::vector<QString> menuTitles(DeviceSharedFoldersCard& card) {
  std::vector<QString> titles;
  for (QAction* action : menuItems(card, "shareLibraryFolder")) titles.push_back(action->text());
  return titles;
}

// A titled section in a QMenu is a separator that carries text, so the heading is found by that
// text and not by an object name.
bool menuHasLibrarySection(DeviceSharedFoldersCard& card) {
  for (QAction* action : menuItems(card)) {
    if (action->isSeparator() &&
        action->text() == QString::fromStdString(L::text("mac.device.share_from_library")))
      return true;
  }
  return false;
}

// Both arguments are counts, so swapping them would go unnoticed by the compiler: the phone's
// folders come first, the library's second.
QString countText(std::int64_t shared, std::int64_t library) {
  return QString::fromStdString(
      L::format("mac.device.shared_count", {CatalogArgument(shared), CatalogArgument(library)}));
}

TEST(DeviceSharedFoldersCard, TheCountAndTheShareMenuFollowTheLibraryAndALibraryShareClearsTheBanner) {
  Fixture f;
  const fs::path portraits = f.sandbox.home() / "Pictures" / "Portraits";
  fs::create_directories(portraits);
  f.receiver->saveFolders().withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    f.receiver->transferLocations().addGranted(portraits, primary);
  });
  // The folder was added directly to the store, so the published rows, which the card shows, have
  // to be refreshed by hand.
  f.receiver->refreshTransferLocationRows();
  const auto library = f.receiver->transferLocationRows.value();
  ASSERT_EQ(library.size(), 2u);

  DeviceSharedFoldersCard card(*f.receiver, "phone-anna", {}, std::nullopt);
  card.resize(560, card.sizeHint().height());
  card.show();
  // None of the two library folders, the save folder and Portraits, is shared yet.
  EXPECT_EQ(card.findChild<QLabel*>("sharedFoldersCount")->text(), countText(0, 2));
  EXPECT_EQ(fullTexts(&card, "sharedFoldersEmptyTitle").size(), 1u);
  EXPECT_TRUE(fullTexts(&card, "sharedFoldersHint").empty()) << "the empty state replaces rows and hint";
  EXPECT_TRUE(menuHasLibrarySection(card));
  EXPECT_EQ(menuTitles(card),
            (std::vector<QString>{QString::fromStdString(library[0].displayName), "Portraits"}))
      << "library order, the save folder first";
  // The footer is the last entry of the menu, so a new entry has to go in front of it.
  auto last = menuItems(card).back();
  EXPECT_EQ(last->text().toStdString(), L::text("mac.device.share_only_this"));
  EXPECT_FALSE(last->isEnabled()) << "the last section's footer is no command";
  fitTo(card, 560);
  test::saveReceiveScreenshot(card, "shared-folders-card-empty");

  // A refused pick leaves a banner; sharing from the library clears it and adds no other.
  std::ofstream(f.wedding / "IMG_0002.JPG") << "x";
  f.chooser.answer = f.wedding / "IMG_0002.JPG";
  shareOther(card);
  ASSERT_TRUE(card.banner() && card.banner()->kind == Kind::rejected);
  // The chooser still holds the refused file as its answer. If the library share asked for a
  // folder, this count would rise.
  const int asked = f.chooser.asked;
  // The first library entry is the save folder, which is why its name and the default badge are
  // expected below.
  menuItems(card, "shareLibraryFolder").front()->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(card.banner());
  EXPECT_EQ(f.chooser.asked, asked) << "a library share asks for nothing";
  // A share from the library isn't announced, and nothing is left over from the refused pick.
  EXPECT_TRUE(card.lastAnnouncement().isEmpty());
  EXPECT_EQ(fullTexts(&card, "sharedFolderName"),
            std::vector<QString>{QString::fromStdString(library[0].displayName)});
  EXPECT_EQ(card.findChildren<QLabel*>("defaultBadge").size(), 1);
  EXPECT_EQ(card.findChild<QLabel*>("sharedFoldersCount")->text(), countText(1, 2));
  EXPECT_EQ(fullTexts(&card, "sharedFoldersHint").size(), 1u);

  // Everything shared: the menu offers only another folder.
  menuItems(card, "shareLibraryFolder").front()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(fullTexts(&card, "sharedFolderName").size(), 2u);
  EXPECT_FALSE(menuHasLibrarySection(card));
  // Folders that the phone already has are left out of the menu, so sharing the last one empties
  // the list and takes the heading with it.
  EXPECT_TRUE(menuTitles(card).empty());
  EXPECT_EQ(menuItems(card, "shareOtherFolder").size(), 1u);
  EXPECT_EQ(card.findChild<QLabel*>("sharedFoldersCount")->text(), countText(2, 2));
}

TEST(DeviceSharedFoldersCard, RenewalWinsOverUnavailabilityInPillsAndMenuTitles) {
  struct Case {
    const char* name;
    bool needsRenewal;
    std::optional<std::string> note;
    const char* pillKey;  // none: no pill
    bool openEnabled;
  };
  // The last case has both the renewal flag and a note. The note alone gives "unavailable", as the
  // case before it shows, so the expected renewal text proves which of the two wins.
  const Case cases[] = {
      {"available", false, std::nullopt, nullptr, true},
      {"unavailable", false, "The disk is not connected.", "mac.folders.status.unavailable", false},
      {"needs renewal", true, "Access has to be granted again.", "mac.folders.status.renew", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferLocationRow row{UUID::random(), "Studio", "/srv/studio", false, c.note, c.needsRenewal};
    const QString suffix =
        c.pillKey ? QStringLiteral(" \u2014 ") + QString::fromStdString(L::text(c.pillKey)) : "";
    // menuTitle works on the row alone, so it is checked before any card exists.
    EXPECT_EQ(DeviceSharedFoldersCard::menuTitle(row), "Studio" + suffix);

    Fixture f;
    f.receiver->shareFolder(f.receiver->transferLocations().primaryID(), "phone-anna");
    auto rows = f.receiver->transferLocationRows.value();
    // A copy of the published rows. It is edited here and published once the card is shown, which
    // tests the update and not the card's first build.
    ASSERT_EQ(rows.size(), 1u);
    rows[0].needsRenewal = c.needsRenewal;
    rows[0].availabilityNote = c.note;
    DeviceSharedFoldersCard card(*f.receiver, "phone-anna", {}, std::nullopt);
    card.show();
    f.receiver->transferLocationRows = rows;  // a republished row reaches the card without a revision
    QApplication::processEvents();
    auto pills = card.findChildren<QLabel*>("folderStatusPill");
    ASSERT_EQ(pills.size(), c.pillKey ? 1 : 0);
    if (c.pillKey) {
      // Compares just the end of the text, which leaves room for a mark in front of the status.
      EXPECT_TRUE(pills[0]->text().endsWith(QString::fromStdString(L::text(c.pillKey))));
      EXPECT_EQ(pills[0]->toolTip().toStdString(), *c.note);
    }
    // A folder that is unavailable or needs renewal can't be opened, but it can still be taken
    // from the phone.
    EXPECT_EQ(button(&card, "openSharedFolder")->isEnabled(), c.openEnabled);
    EXPECT_TRUE(button(&card, "unshareFolder")->isEnabled()) << "stopping is never disabled";
  }
}

TEST(DeviceSharedFoldersCard, PathCaptionsShowTheHomeFolderAsATilde) {
  // Gives the test a home folder of its own, so the expected captions don't depend on the account
  // that runs it.
  test::XdgSandbox sandbox;
  const std::string home = sandbox.home().string();
  // The home folder shrinks to a tilde, and a long path keeps its last three parts: /srv/a/b/c has
  // four, so srv gives way to an ellipsis. /srv/photos has two and stays whole.
  const std::pair<std::string, QString> cases[] = {
      {home, "~"},
      {home + "/Pictures/Shoot", "~/Pictures/Shoot"},
      {"/srv/photos", "/srv/photos"},
      {"/srv/a/b/c", "\u2026/a/b/c"},
  };
  for (const auto& [path, shown] : cases)
    EXPECT_EQ(DeviceSharedFoldersCard::pathCaption(path), shown) << path;
}

// One card goes through all the banners, each new outcome replacing the last, so the steps depend
// on the folders shared before them.
TEST(DeviceSharedFoldersCard, BannersInTheirFourStatesActAndAnnounce) {
  Fixture f;
  const fs::path portraits = f.sandbox.home() / "Pictures" / "Portraits";
  fs::create_directories(portraits);
  f.receiver->saveFolders().withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    f.receiver->transferLocations().addGranted(portraits, primary);
  });
  f.receiver->refreshTransferLocationRows();
  int libraryOpened = 0;
  // Unlike the other cards here this one is given a library action, and with it the button that
  // opens the library.
  DeviceSharedFoldersCard card(
      *f.receiver, "phone-anna", [&] { ++libraryOpened; }, std::nullopt);
  card.resize(560, 300);
  card.show();
  // The banners differ in height, so the card is fitted again before each picture.
  auto shoot = [&](const char* name) {
    fitTo(card, 560);
    test::saveReceiveScreenshot(card, name);
  };
  // Builds the expected sentence with the folder as the first argument and the phone as the
  // second.
  const auto anna = [](const std::string& key, const std::string& folder) {
    return QString::fromStdString(
        L::format(key, {CatalogArgument(folder), CatalogArgument("Anna's iPhone")}));
  };

  // New to the library.
  f.chooser.answer = f.wedding;
  shareOther(card);
  EXPECT_EQ(fullTexts(&card, "shareBanner"),
            std::vector<QString>{anna("mac.device.shared_banner", "Wedding")});
  EXPECT_EQ(card.lastAnnouncement(), anna("mac.device.shared_banner", "Wedding"));
  ASSERT_NE(button(&card, "undoShare"), nullptr);
  button(&card, "openFolderLibrary")->click();
  EXPECT_EQ(libraryOpened, 1);
  EXPECT_TRUE(card.banner()) << "opening the library only navigates";
  shoot("shared-folders-banner-shared");

  // Already in the library: its own text, but the announcement is the same sentence.
  f.chooser.answer = portraits;
  shareOther(card);
  EXPECT_EQ(fullTexts(&card, "shareBanner"),
            std::vector<QString>{anna("mac.device.shared_banner_existing", "Portraits")});
  // The banner says that the folder was in the library before, while the announcement uses the
  // sentence for a new share.
  EXPECT_EQ(card.lastAnnouncement(), anna("mac.device.shared_banner", "Portraits"));
  shoot("shared-folders-banner-existing");

  // Already shared with this phone: no action, nothing changes.
  const auto allowedBefore = f.allowed();
  // The chooser still answers with Portraits, which makes this a repeat.
  shareOther(card);
  ASSERT_EQ(card.banner()->kind, Kind::alreadyShared);
  EXPECT_EQ(fullTexts(&card, "shareBanner"),
            std::vector<QString>{QString::fromStdString(
                L::format("mac.device.already_shared", {CatalogArgument("Portraits")}))});
  EXPECT_EQ(button(&card, "undoShare"), nullptr);
  EXPECT_EQ(f.allowed(), allowedBefore);
  shoot("shared-folders-banner-already-shared");

  // Refused: the lead text, then the library's reason; "choose other" asks again.
  std::ofstream(f.wedding / "IMG_0001.JPG") << "x";
  f.chooser.answer = f.wedding / "IMG_0001.JPG";
  shareOther(card);
  ASSERT_EQ(card.banner()->kind, Kind::rejected);
  EXPECT_EQ(fullTexts(&card, "shareBanner"),
            std::vector<QString>{QString::fromStdString(L::text("mac.device.share_rejected") + " " +
                                                        L::text("mac.folder.needs_reselection"))});
  shoot("shared-folders-banner-rejected");
  const int asked = f.chooser.asked;
  // From here on the panel counts as cancelled. The button has to ask once more, and without a new
  // outcome the refusal stays on show.
  f.chooser.answer = std::nullopt;
  button(&card, "shareChooseOther")->click();
  QApplication::processEvents();
  EXPECT_EQ(f.chooser.asked, asked + 1);
  EXPECT_EQ(card.banner()->kind, Kind::rejected) << "a cancelled pick leaves the banner";

  // Stopping a share clears the banner and says where the folder went.
  button(&card, "unshareFolder")->click();
  QApplication::processEvents();
  EXPECT_FALSE(card.banner());
  // The first row is Wedding, but the announcement names no folder.
  EXPECT_EQ(card.lastAnnouncement().toStdString(), L::text("mac.device.unshare_hint"));
}

TEST(DeviceSharedFoldersCard, ANarrowCardShowsTheRowButtonsAsIcons) {
  Fixture f;
  f.receiver->shareFolder(f.receiver->transferLocations().primaryID(), "phone-anna");
  DeviceSharedFoldersCard card(*f.receiver, "phone-anna", {}, std::nullopt);
  card.show();
  const QString open = QString::fromStdString(L::text("mac.folder.open_finder"));
  // Wide, narrow and wide again: the last width shows that the texts return and the icons go when
  // the room is back.
  for (int width : {640, 340, 640}) {
    card.resize(width, card.sizeHint().height());
    QApplication::processEvents();
    SCOPED_TRACE(width);
    // A minimum size wider than 340 would hold the card back, and the compact checks would then
    // run against the wide layout.
    ASSERT_EQ(card.width(), width) << "the card can be this narrow";
    // The two widths lie well to either side of 400, so the exact point of change is not pinned
    // down here.
    const bool compact = width < 400;
    EXPECT_EQ(button(&card, "openSharedFolder")->text(), compact ? QString() : open);
    // A button shows either its text or its icon, so the icon is null exactly when the text is
    // there.
    EXPECT_EQ(button(&card, "openSharedFolder")->icon().isNull(), !compact);
    // The accessible name is the same at each width, because an icon alone gives a screen reader
    // nothing to say.
    EXPECT_EQ(button(&card, "unshareFolder")->accessibleName().toStdString(), L::text("mac.device.unshare"));
    if (compact) test::saveReceiveScreenshot(card, "shared-folders-card-compact");
  }
}

TEST(DeviceSharedFoldersCard, TheDashboardKeepsTheShareBannerAcrossRebuildsAndOpensTheLibrary) {
  Fixture f;
  test::ScriptedReceiveSection section;
  DashboardDeviceItem anna;
  anna.id = "phone-anna";
  anna.name = "Anna's iPhone";
  anna.paired = true;
  // The same id as the fixture's device row, so the card in the workspace and the fixture's
  // permissions speak of one phone.
  anna.deviceID = "phone-anna";
  section.rows = {anna};
  section.selected = "phone-anna";
  ReceiveFromIPhoneWorkspace workspace(*f.receiver, section);
  workspace.resize(900, 700);
  workspace.show();
  workspace.rebuild();
  ASSERT_NE(workspace.findChild<QWidget*>("deviceSharedFoldersCard"), nullptr);
  f.chooser.answer = f.wedding;
  // The card is looked up by name when it is needed. After a rebuild the checks search the
  // workspace again, so no pointer to an earlier card is used.
  shareOther(*workspace.findChild<DeviceSharedFoldersCard*>("deviceSharedFoldersCard"));
  workspace.rebuild();
  QApplication::processEvents();
  EXPECT_EQ(fullTexts(&workspace, "sharedFolderName"), std::vector<QString>{"Wedding"});
  EXPECT_EQ(fullTexts(&workspace, "shareBanner").size(), 1u) << "the share's outcome survives the rebuild";
  button(&workspace, "openFolderLibrary")->click();
  // The card's library button reaches the section through the workspace, once per click.
  EXPECT_EQ(section.libraryOpened, 1);

  // Undone, the banner does not come back with the next rebuild.
  button(&workspace, "undoShare")->click();
  // The undo has to clear the outcome that the workspace carries over as well, or this rebuild
  // would bring the banner back.
  workspace.rebuild();
  QApplication::processEvents();
  EXPECT_TRUE(fullTexts(&workspace, "shareBanner").empty());
  EXPECT_TRUE(fullTexts(&workspace, "sharedFolderName").empty());
}

TEST(FolderAccessSheet, TheMainWindowShowsItForTheRealReceiverAndClearsTheRequestOnClose) {
  test::XdgSandbox sandbox;
  // Declared before the adapter, so the panel function stays valid until the service is gone.
  ChooserScript chooser;
  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = false;
  // The folder retries after start rebuild the device rows from the trust store, which would replace
  // the row set below whenever a slow run reaches them.
  options.watchVolumes = false;
  // The test never installs the folder panels itself, as Fixture does. The share further down
  // reaches the chooser only if the adapter or the window has connected them.
  MacReceiverShellAdapter adapter(std::move(options));
  MainQueue::runUntilIdle();
  MacReceiverService& service = adapter.service();
  service.pairedDeviceFolders = {{"phone-anna", "Anna's iPhone", "", "", "", false, std::nullopt}};
  const fs::path folder = sandbox.home() / "Pictures" / "Portraits";
  fs::create_directories(folder);
  {
    MacMainWindowModel::Environment environment;
    // The window's settings live in the sandbox, and no delay is set for writing them out
    // automatically.
    environment.defaults = std::make_shared<Defaults>("app.kelmora", sandbox.root() / "window.json",
                                                      Defaults::Options{.autoFlushDelay = std::nullopt});
    environment.defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    MacMainWindow window(adapter, std::make_shared<PlaceholderIPhoneDiscovery>(),
                         std::make_shared<PlaceholderIPhoneSend>(), std::move(environment), nullptr);
    window.show();
    window.refreshNow();
    // Setting the id is the request. The queue is run and the window refreshed before the sheet is
    // looked up, since it doesn't appear within the assignment.
    service.pendingFolderAccessDeviceID = std::string("phone-anna");
    MainQueue::runUntilIdle();
    window.refreshNow();
    // The cast gives null for a missing sheet and for a widget of another type, so the next check
    // covers both.
    auto* sheet = dynamic_cast<FolderAccessSheet*>(window.visibleSheet("folderAccessSheet"));
    ASSERT_NE(sheet, nullptr) << "the real sheet, not a placeholder";
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowTitle().toStdString(),
              L::format("mac.device.shared_folders_for", {CatalogArgument("Anna's iPhone")}));
    EXPECT_EQ(sheet->findChild<QLabel*>("folderAccessTitle")->text(), sheet->windowTitle());
    EXPECT_EQ(sheet->findChild<QLabel*>("folderAccessHint")->text().toStdString(),
              L::text("mac.device.shared_sheet_hint"));
    EXPECT_EQ(sheet->size(), QSize(FolderAccessSheet::width, FolderAccessSheet::height));
    auto* scroll = sheet->findChild<QScrollArea*>("folderAccessScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->widget()->isAncestorOf(sheet->card())) << "the card scrolls, title and Done stay";
    QPushButton* done = button(sheet, "folderAccessDone");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->isDefault()) << "Return closes the sheet";
    EXPECT_EQ(done->text().toStdString(), L::text("common.done"));
    chooser.answer = folder;
    shareOther(*sheet->card());
    QApplication::processEvents();
    EXPECT_EQ(fullTexts(sheet, "sharedFolderName"), std::vector<QString>{"Portraits"});
    EXPECT_EQ(service.locationPermissions().allowedIDs("phone-anna").size(), 1u);
    // Comes after the size check above, as it changes the sheet's size to fit the card with its
    // new row.
    sheet->adjustSize();
    test::saveReceiveScreenshot(*sheet, "folder-access-sheet");
    done->click();
    QApplication::processEvents();
    MainQueue::runUntilIdle();
    // Closing the sheet takes the request back; the sheet isn't used after the click.
    EXPECT_EQ(*service.pendingFolderAccessDeviceID, std::nullopt);
  }
  // The window is gone by now, but the adapter, the chooser and the sandbox still exist for
  // whatever is left in the queue.
  MainQueue::runUntilIdle();
}

}  // namespace
}  // namespace kelmora
