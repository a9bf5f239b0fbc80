// Guards against a phone's folder card that lets a phone browse folders it was never given, adds the save
// folder to the library twice, forgets a share across the dashboard's rebuilds, drops the library's folder
// when a share is only undone, renders a folder name as markup, or a folder-access sheet the main window
// never shows for the real receiver. The receiver is the real service (not listening), its stores real
// files in a sandboxed home.
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/ReceiveFromIPhoneWorkspace.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/ElidedLabel.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Kind = FolderShareOutcome::Kind;

std::vector<QString> fullTexts(QWidget* root, const QString& name) {
  std::vector<QString> out;
  for (QLabel* label : root->findChildren<QLabel*>(name)) {
    if (!label->isVisibleTo(root)) continue;
    auto* elided = qobject_cast<ElidedLabel*>(label);
    out.push_back(elided != nullptr ? elided->fullText() : label->text());
  }
  return out;
}

QPushButton* button(QWidget* root, const QString& name, int index = 0) {
  auto buttons = root->findChildren<QPushButton*>(name);
  return index < buttons.size() ? buttons[index] : nullptr;
}

// The folder panel answers what the test put here; it counts how often it was asked.
struct ChooserScript {
  std::optional<fs::path> answer;
  int asked = 0;
  QString lastTitle;
  ReceiverFolderPanels::Panel saved = ReceiverFolderPanels::panel();
  ChooserScript() {
    ReceiverFolderPanels::panel() = [this](QWidget*, const MacReceiverService::FolderPanelRequest& request) {
      ++asked;
      lastTitle = QString::fromStdString(request.message);
      return answer;
    };
  }
  ~ChooserScript() { ReceiverFolderPanels::panel() = saved; }
};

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
    ReceiverFolderPanels::installIfMissing(*receiver);
    MainQueue::runUntilIdle();
    wedding = sandbox.home() / "Pictures" / "Wedding";
    markup = sandbox.home() / "Pictures" / "<b>Kim<b> &amp; Co";
    fs::create_directories(wedding);
    fs::create_directories(markup);
    receiver->pairedDeviceFolders = {{"phone-anna", "Anna's iPhone", "", "", "", false, std::nullopt}};
  }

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
  std::size_t libraryCount() { return receiver->transferLocations().allLocationIDs().size(); }
};

TEST(DeviceSharedFoldersCard, SharingANewFolderCoversTheLibraryThePanelAndTheDevice) {
  Fixture f;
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
  EXPECT_EQ(shared.name, "Wedding");
  EXPECT_EQ(f.libraryCount(), 2u);
  EXPECT_EQ(f.allowed(), (std::set<UUID>{shared.locationID}));
  EXPECT_TRUE(f.allowed("phone-ben").empty()) << "another phone gains nothing";
  EXPECT_EQ(f.receiver->folderAccessRevision.value(), revision + 1);
  auto again = f.receiver->shareNewFolder("phone-anna");
  EXPECT_EQ(again.kind, Kind::alreadyShared);
  EXPECT_EQ(again.locationID, shared.locationID);
  EXPECT_EQ(f.receiver->folderAccessRevision.value(), revision + 1);

  // A folder in the library shared with a second phone is not new to the library.
  auto ben = f.receiver->shareNewFolder("phone-ben");
  EXPECT_EQ(ben.kind, Kind::shared);
  EXPECT_FALSE(ben.addedToLibrary);

  // The save folder is shared as the primary location, never added as a second one.
  f.chooser.answer = f.primaryFolder();
  auto primary = f.receiver->shareNewFolder("phone-anna");
  ASSERT_EQ(primary.kind, Kind::shared);
  EXPECT_EQ(primary.locationID, f.receiver->transferLocations().primaryID());
  EXPECT_FALSE(primary.addedToLibrary);
  EXPECT_EQ(f.libraryCount(), 2u);
}

TEST(DeviceSharedFoldersCard, RowsFollowSharesAndUnsharesAsPlainTextAndArePhotographed) {
  Fixture f;
  DeviceSharedFoldersCard card(*f.receiver, "phone-anna", {}, std::nullopt);
  card.resize(520, card.sizeHint().height());
  card.show();
  EXPECT_EQ(fullTexts(&card, "sharedFolderName"), std::vector<QString>{});
  EXPECT_EQ(fullTexts(&card, "sharedFoldersEmpty").size(), 1u);
  EXPECT_EQ(button(&card, "openFolderLibrary"), nullptr) << "no library action was given";

  f.chooser.answer = f.wedding;
  button(&card, "shareNewFolder")->click();
  f.chooser.answer = f.markup;
  button(&card, "shareNewFolder")->click();
  QApplication::processEvents();
  EXPECT_EQ(fullTexts(&card, "sharedFolderName"), (std::vector<QString>{"Wedding", "<b>Kim<b> &amp; Co"}));
  for (QLabel* label : card.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(fullTexts(&card, "shareBanner"),
            std::vector<QString>{QString::fromStdString(
                L::format("mac.shared_folders.shared", {CatalogArgument("<b>Kim<b> &amp; Co")}))});
  card.resize(520, card.sizeHint().height());
  test::saveReceiveScreenshot(card, "device-shared-folders-card");

  // Unsharing takes the folder from this phone only; the library keeps it.
  button(&card, "unshareFolder", 0)->click();
  QApplication::processEvents();
  EXPECT_EQ(fullTexts(&card, "sharedFolderName"), (std::vector<QString>{"<b>Kim<b> &amp; Co"}));
  EXPECT_EQ(f.allowed().size(), 1u);
  EXPECT_EQ(f.libraryCount(), 3u);
  EXPECT_TRUE(fullTexts(&card, "shareBanner").empty());

  // A change made elsewhere (another card, the phone forgotten) reaches this card.
  f.receiver->locationPermissions().removeDevice("phone-anna");
  f.receiver->folderAccessRevision.set(f.receiver->folderAccessRevision.value() + 1);
  QApplication::processEvents();
  EXPECT_EQ(fullTexts(&card, "sharedFolderName"), std::vector<QString>{});
}

TEST(DeviceSharedFoldersCard, UndoTakesTheFolderOutOfTheLibraryOnlyWhenThisShareBroughtItIn) {
  Fixture f;
  const fs::path portraits = f.sandbox.home() / "Pictures" / "Portraits";
  fs::create_directories(portraits);
  const UUID primaryID = f.receiver->transferLocations().primaryID();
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
  const Case cases[] = {
      {"new to the library", f.wedding, false, true},
      {"new, but another phone was given it since", f.wedding, true, false},
      {"already in the library", portraits, false, false},
      {"the save folder", f.primaryFolder(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceSharedFoldersCard card(*f.receiver, "phone-anna", {}, std::nullopt);
    card.show();
    f.chooser.answer = c.folder;
    button(&card, "shareNewFolder")->click();
    ASSERT_TRUE(card.banner() && card.banner()->kind == Kind::shared);
    const UUID id = card.banner()->locationID;
    if (c.sharedWithBenMeanwhile) f.receiver->shareFolder(id, "phone-ben");
    const std::size_t libraryBefore = f.libraryCount();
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
    EXPECT_EQ(f.receiver->folderAccessRevision.value(), revision + (c.leavesLibrary ? 2 : 1));
    EXPECT_EQ(f.allowed("phone-ben").contains(id), c.sharedWithBenMeanwhile)
        << "another phone keeps its share";
    EXPECT_TRUE(f.libraryCount() >= 2u &&
                f.receiver->transferLocations().allLocationIDs().front() == primaryID);
  }
  EXPECT_TRUE(std::ranges::count(f.receiver->transferLocations().allLocationIDs(), portraitsID) == 1);

  // Only a share has an undo; the other banners do not.
  DeviceSharedFoldersCard card(*f.receiver, "phone-anna", {}, std::nullopt);
  card.show();
  f.chooser.answer = portraits;
  button(&card, "shareNewFolder")->click();
  button(&card, "shareNewFolder")->click();
  ASSERT_EQ(card.banner()->kind, Kind::alreadyShared);
  EXPECT_FALSE(button(&card, "undoShare")->isVisibleTo(&card));
  button(&card, "closeShareBanner")->click();
  EXPECT_FALSE(card.banner());
}

TEST(DeviceSharedFoldersCard, TheDashboardKeepsTheShareBannerAcrossRebuildsAndOpensTheLibrary) {
  Fixture f;
  int libraryOpened = 0;
  ReceiveFromIPhoneWorkspace::Bindings bindings;
  DashboardDeviceItem anna;
  anna.id = "phone-anna";
  anna.name = "Anna's iPhone";
  anna.paired = true;
  anna.deviceID = "phone-anna";
  bindings.items = [&] { return std::vector<DashboardDeviceItem>{anna}; };
  bindings.selectedDeviceID = [] { return std::optional<std::string>("phone-anna"); };
  bindings.openFolderLibrary = [&] { ++libraryOpened; };
  ReceiveFromIPhoneWorkspace workspace(*f.receiver, std::move(bindings));
  workspace.resize(900, 700);
  workspace.show();
  workspace.rebuild();
  ASSERT_NE(workspace.findChild<QWidget*>("deviceSharedFoldersCard"), nullptr);
  f.chooser.answer = f.wedding;
  button(&workspace, "shareNewFolder")->click();
  workspace.rebuild();
  QApplication::processEvents();
  EXPECT_EQ(fullTexts(&workspace, "sharedFolderName"), std::vector<QString>{"Wedding"});
  EXPECT_EQ(fullTexts(&workspace, "shareBanner").size(), 1u) << "the share's outcome survives the rebuild";
  button(&workspace, "openFolderLibrary")->click();
  EXPECT_EQ(libraryOpened, 1);

  // Undone, the banner does not come back with the next rebuild.
  button(&workspace, "undoShare")->click();
  workspace.rebuild();
  QApplication::processEvents();
  EXPECT_TRUE(fullTexts(&workspace, "shareBanner").empty());
  EXPECT_TRUE(fullTexts(&workspace, "sharedFolderName").empty());
}

TEST(FolderAccessSheet, TheMainWindowShowsItForTheRealReceiverAndClearsTheRequestOnClose) {
  test::XdgSandbox sandbox;
  ChooserScript chooser;
  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = false;
  // The folder retries after start rebuild the device rows from the trust store, which would replace
  // the row set below whenever a slow run reaches them.
  options.watchVolumes = false;
  MacReceiverShellAdapter adapter(std::move(options));
  MainQueue::runUntilIdle();
  MacReceiverService& service = adapter.service();
  service.pairedDeviceFolders = {{"phone-anna", "Anna's iPhone", "", "", "", false, std::nullopt}};
  const fs::path folder = sandbox.home() / "Pictures" / "Portraits";
  fs::create_directories(folder);
  {
    MacMainWindowModel::Environment environment;
    environment.defaults = std::make_shared<Defaults>("app.kelmora", sandbox.root() / "window.json",
                                                      Defaults::Options{.autoFlushDelay = std::nullopt});
    environment.defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    MacMainWindow window(adapter, std::make_shared<PlaceholderIPhoneDiscovery>(),
                         std::make_shared<PlaceholderIPhoneSend>(), std::move(environment), nullptr);
    window.show();
    window.refreshNow();
    service.pendingFolderAccessDeviceID = std::string("phone-anna");
    MainQueue::runUntilIdle();
    window.refreshNow();
    auto* sheet = dynamic_cast<FolderAccessSheet*>(window.visibleSheet("folderAccessSheet"));
    ASSERT_NE(sheet, nullptr) << "the real sheet, not a placeholder";
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_NE(sheet->windowTitle().indexOf("Anna's iPhone"), -1);
    chooser.answer = folder;
    button(sheet, "shareNewFolder")->click();
    QApplication::processEvents();
    EXPECT_EQ(fullTexts(sheet, "sharedFolderName"), std::vector<QString>{"Portraits"});
    EXPECT_EQ(service.locationPermissions().allowedIDs("phone-anna").size(), 1u);
    sheet->adjustSize();
    test::saveReceiveScreenshot(*sheet, "folder-access-sheet");
    sheet->reject();
    QApplication::processEvents();
    MainQueue::runUntilIdle();
    EXPECT_EQ(*service.pendingFolderAccessDeviceID, std::nullopt);
  }
  MainQueue::runUntilIdle();
}

}  // namespace
}  // namespace kelmora
