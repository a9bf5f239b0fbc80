// Guards the roads a user takes through folder access with the real receiver and two scripted phones
// on loopback: a sheet that does not open for a new pairing (or opens again for a known phone, or stays
// after its phone is forgotten), and a card whose shares and unshares do not reach what the phones can
// list and write into at once, or whose undo drops a folder another phone still uses.
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora::folder_access_road {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The application's receiver behind the shell adapter, listening on loopback, with the user allowing
// every pairing and a folder panel that answers what the test put in `answer`.
struct Road {
  // Declared first, so it is destroyed after the other members, and the files under it outlast the
  // receiver that uses them.
  test::XdgSandbox sandbox;
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  // Optional because it needs the service: it can be made only once the adapter exists and has to
  // go before the adapter does.
  std::optional<test::AllowEveryPairing> allowance;
  // Read each time the panel is asked, so a test can change it between two picks; left empty, the
  // panel answers with no folder.
  std::optional<fs::path> answer;
  // Member initialisers run before the constructor body, so this copy holds the panel as it was
  // before the body replaces it.
  ReceiverFolderPanels::Panel savedPanel = ReceiverFolderPanels::panel();

  Road() {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.watchVolumes = false;
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options));
    // The lambda keeps a pointer to this Road, so the destructor has to put the earlier panel back
    // before the object is gone.
    ReceiverFolderPanels::panel() = [this](QWidget*, const MacReceiverService::FolderPanelRequest&) {
      return answer;
    };
    // In place before the adapter starts, so no phone can ask to pair while nobody answers.
    allowance.emplace(service());
    adapter->start();
    // Starting is not yet listening: the port is usable only once this holds. An EXPECT, since a
    // constructor cannot hold an ASSERT, which returns; a test therefore goes on after a failure
    // here.
    EXPECT_TRUE(MainQueue::runUntil([&] { return adapter->isListening(); }, 10s));
  }
  ~Road() {
    // The allowance refers to the adapter's service and goes first. What the adapter's end leaves
    // on the main queue then runs here, while the sandbox still exists, rather than in the next
    // test.
    allowance.reset();
    adapter.reset();
    MainQueue::runUntilIdle();
    ReceiverFolderPanels::panel() = savedPanel;
  }
  MacReceiverService& service() { return adapter->service(); }
  // Falls back to 0 when no port is advertised, so a phone fails to connect instead of the test
  // reading an empty optional.
  std::uint16_t port() { return service().advertisedServicePort().value_or(0); }
  std::shared_ptr<ScriptedPhone> pair(const std::string& deviceID) {
    return test::connectPairedPhone(port(), test::mainQueuePhoneOptions(deviceID));
  }
  std::size_t librarySize() { return service().transferLocations().allLocationIDs().size(); }
};

// Asks the phone over its connection rather than the service, so a true answer proves that the
// share reached it. No answer, or one with an error, also counts as not listed.
bool lists(ScriptedPhone& phone, const std::string& name) {
  const auto roots = phone.listFolders();
  if (!roots || roots->error) return false;
  for (const auto& entry : roots->entries) {
    if (entry.displayName == name) return true;
  }
  return false;
}

void chooseFromMenu(DeviceSharedFoldersCard& card, const QString& objectName, const QString& text = {}) {
  // Rebuilt on each call, so the menu offers what the library holds now, including a folder that
  // another card has just added.
  card.rebuildShareMenu();
  for (QAction* action : card.shareMenu()->actions()) {
    // An empty text matches the first action with the object name. The library folders share one
    // name, so there the text picks the folder.
    if (action->objectName() == objectName && (text.isEmpty() || action->text() == text)) {
      action->trigger();
      QApplication::processEvents();
      return;
    }
  }
  ADD_FAILURE() << "no menu item " << objectName.toStdString() << " " << text.toStdString();
}

// Drains the receiver's queue before the refresh, so the window sees the latest request, then lets
// Qt carry out what the refresh posted. Null means that no such sheet is visible, which the tests
// use to check that it stayed closed.
FolderAccessSheet* shownSheet(MacMainWindow& window) {
  MainQueue::runUntilIdle();
  QApplication::processEvents();
  window.refreshNow();
  QApplication::processEvents();
  return dynamic_cast<FolderAccessSheet*>(window.visibleSheet("folderAccessSheet"));
}

TEST(FolderAccessRoad, ANewPairingOpensTheSheetAKnownPhoneNoneAndForgettingClosesIt) {
  Road road;
  MacMainWindowModel::Environment environment;
  // The settings live in the sandbox, and the confirmed name keeps the name prompt from standing
  // in front of the folder sheet.
  environment.defaults = std::make_shared<Defaults>("app.kelmora", road.sandbox.root() / "window.json",
                                                    Defaults::Options{.autoFlushDelay = std::nullopt});
  environment.defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
  {
    // The inner scope ends the window before the Road, whose adapter it was given by reference.
    MacMainWindow window(*road.adapter, std::make_shared<PlaceholderIPhoneDiscovery>(),
                         std::make_shared<PlaceholderIPhoneSend>(), std::move(environment), nullptr);
    window.resize(1200, 800);
    window.show();
    window.refreshNow();
    EXPECT_EQ(shownSheet(window), nullptr);

    auto anna = road.pair("PHONE-ANNA");
    ASSERT_TRUE(anna);
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return road.service().pendingFolderAccessDeviceID.value().has_value(); }, 10s));
    FolderAccessSheet* sheet = shownSheet(window);
    ASSERT_NE(sheet, nullptr) << "a new pairing opens the sheet";
    EXPECT_EQ(sheet->windowTitle().toStdString(),
              L::format("mac.device.shared_folders_for",
                        {CatalogArgument(road.service().displayName("PHONE-ANNA"))}));
    EXPECT_NE(sheet->windowTitle().indexOf("Phone PHONE-ANNA"), -1) << "titled with the phone's own name";
    // The new phone was given the default folder only.
    const auto names = sheet->card()->findChildren<QLabel*>("sharedFolderName");
    // One row and one default badge together show that the only shared folder is the default one.
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(sheet->card()->findChildren<QLabel*>("defaultBadge").size(), 1);
    test::saveReceiveScreenshot(*sheet, "folder-access-sheet-new-pairing");

    sheet->findChild<QPushButton*>("folderAccessDone")->click();
    EXPECT_EQ(road.service().pendingFolderAccessDeviceID.value(), std::nullopt) << "Done clears the request";
    EXPECT_EQ(shownSheet(window), nullptr);
    // With the request cleared, a newly shown window has nothing to open the sheet for.
    window.hide();
    window.show();
    EXPECT_EQ(shownSheet(window), nullptr) << "reopening the window does not bring it back";

    // The same phone again, with the token it was given: a known phone, no sheet.
    auto options = test::mainQueuePhoneOptions("PHONE-ANNA");
    // The token has to be read from the first connection and put into the options by hand, which
    // is why this phone does not come through road.pair().
    options.pairingToken = anna->pairingToken();
    ASSERT_TRUE(options.pairingToken);
    anna->close();
    auto again = ScriptedPhone::connect({"127.0.0.1", road.port()}, std::move(options));
    ASSERT_TRUE(again->waitUntilReady());
    ASSERT_TRUE(again->sendHello());
    // The answered listing also shows that the receiver has dealt with the hello, so the empty
    // request checked next means that none was raised, not that it is still to come.
    EXPECT_TRUE(lists(*again, road.service().transferLocationRows.value().front().displayName))
        << "the reconnected phone is trusted";
    EXPECT_EQ(road.service().pendingFolderAccessDeviceID.value(), std::nullopt);
    EXPECT_EQ(shownSheet(window), nullptr);

    // A second new phone gets its sheet; forgetting it closes the sheet.
    auto ben = road.pair("PHONE-BEN");
    ASSERT_TRUE(ben);
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return road.service().pendingFolderAccessDeviceID.value().has_value(); }, 10s));
    EXPECT_EQ(road.service().pendingFolderAccessDeviceID.value(), std::optional<std::string>("PHONE-BEN"));
    ASSERT_NE(shownSheet(window), nullptr);
    // Done is not pressed for this phone, so forgetting it has to clear the request as well as
    // close the sheet.
    road.service().forgetDevice("PHONE-BEN");
    EXPECT_EQ(shownSheet(window), nullptr) << "forgetting the phone closes its sheet";
    EXPECT_EQ(road.service().pendingFolderAccessDeviceID.value(), std::nullopt);
    again->close();
    ben->close();
  }
  MainQueue::runUntilIdle();
}

TEST(FolderAccessRoad, SharesUndoAndUnsharesFromTheCardReachThePhonesAtOnce) {
  Road road;
  auto anna = road.pair("PHONE-ANNA");
  auto ben = road.pair("PHONE-BEN");
  ASSERT_TRUE(anna && ben);
  MainQueue::runUntilIdle();
  // There is no window here whose Done button could clear the request left by the pairings.
  road.service().pendingFolderAccessDeviceID = std::nullopt;
  const fs::path studio = road.sandbox.home() / "Pictures" / "Studio";
  const fs::path wedding = road.sandbox.home() / "Pictures" / "Wedding";
  fs::create_directories(studio);
  fs::create_directories(wedding);
  // Only Studio enters the library, shared with neither phone. Wedding merely exists on disk, so
  // that picking it later adds it. The rows are refreshed by hand because the library was changed
  // directly.
  road.service().saveFolders().withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    road.service().transferLocations().addGranted(studio, primary);
  });
  road.service().refreshTransferLocationRows();

  DeviceSharedFoldersCard annaCard(road.service(), "PHONE-ANNA");
  DeviceSharedFoldersCard benCard(road.service(), "PHONE-BEN");
  annaCard.resize(560, 400);
  annaCard.show();
  benCard.show();
  EXPECT_FALSE(lists(*anna, "Studio"));

  // From the library: the phone's listing shows it at once.
  chooseFromMenu(annaCard, "shareLibraryFolder", "Studio");
  EXPECT_TRUE(lists(*anna, "Studio"));
  EXPECT_FALSE(lists(*ben, "Studio"));

  // A folder new to the library, then Undo: it leaves the library and the phone.
  road.answer = wedding;
  // Counted with Studio already in. With n folders here, sharing Wedding gives n + 1, the undo n
  // again, and the second share, which Ben keeps, n + 1 to the end.
  const std::size_t library = road.librarySize();
  chooseFromMenu(annaCard, "shareOtherFolder");
  ASSERT_TRUE(annaCard.banner() && annaCard.banner()->kind == FolderShareOutcome::Kind::shared);
  EXPECT_EQ(road.librarySize(), library + 1);
  EXPECT_TRUE(lists(*anna, "Wedding"));
  annaCard.findChild<QPushButton*>("undoShare")->click();
  QApplication::processEvents();
  EXPECT_EQ(road.librarySize(), library);
  EXPECT_FALSE(lists(*anna, "Wedding"));

  // Again, but Ben is given it from his card before the undo: the library keeps it for him.
  chooseFromMenu(annaCard, "shareOtherFolder");
  // Ben's share comes between Anna's share and her undo, so the undo may take away her access but
  // not the library entry.
  chooseFromMenu(benCard, "shareLibraryFolder", "Wedding");
  EXPECT_TRUE(lists(*ben, "Wedding"));
  annaCard.findChild<QPushButton*>("undoShare")->click();
  QApplication::processEvents();
  EXPECT_FALSE(lists(*anna, "Wedding"));
  EXPECT_TRUE(lists(*ben, "Wedding"));
  EXPECT_EQ(road.librarySize(), library + 1);

  // Already shared, and a refused pick.
  road.answer = studio;
  chooseFromMenu(annaCard, "shareOtherFolder");
  EXPECT_EQ(annaCard.banner()->kind, FolderShareOutcome::Kind::alreadyShared);
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // panel answers with it. It is a file, not a folder, hence the rejection.
  std::ofstream(wedding / "IMG_0001.JPG") << "x";
  road.answer = wedding / "IMG_0001.JPG";
  chooseFromMenu(annaCard, "shareOtherFolder");
  EXPECT_EQ(annaCard.banner()->kind, FolderShareOutcome::Kind::rejected);

  // Unshared while the phone holds a destination in it: its next send there is refused.
  const auto roots = anna->listFolders();
  ASSERT_TRUE(roots && !roots->error);
  std::optional<std::string> browseID;
  for (const auto& entry : roots->entries) {
    if (entry.displayName == "Studio") browseID = entry.browseID;
  }
  ASSERT_TRUE(browseID);
  const auto resolved = anna->resolveFolder(*browseID);
  ASSERT_TRUE(resolved && resolved->destinationID);
  QPushButton* stop = nullptr;
  // Each row's button has the same object name, so the right one is found through the folder name
  // beside it.
  for (QWidget* row : annaCard.findChildren<QWidget*>("sharedFolderRow")) {
    auto* name = row->findChild<QLabel*>("sharedFolderName");
    if (name != nullptr && name->text() == "Studio") stop = row->findChild<QPushButton*>("unshareFolder");
  }
  ASSERT_NE(stop, nullptr);
  stop->click();
  QApplication::processEvents();
  EXPECT_FALSE(lists(*anna, "Studio"));
  EXPECT_EQ(road.librarySize(), library + 1) << "the library keeps an unshared folder";
  // The old ID is tried in two ways: resolving it again, and sending a file straight to it as a
  // phone that never asks again would.
  const auto refused = anna->resolveDestination(*resolved->destinationID);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error, "destinationInvalid");
  const auto bytes = test::seededBytes(20'000, 7);
  auto header = anna->makeHeader("IMG_0002.JPG", MediaKind::photo, bytes.size());
  header.destinationID = *resolved->destinationID;
  // True here means only that the phone sent the file; the receiver's refusal comes in the answer
  // awaited next.
  ASSERT_TRUE(anna->sendFile(header, bytes));
  const auto answer = anna->waitForTransferAnswer();
  ASSERT_TRUE(answer && answer->nack) << "the send into the unshared folder is refused";
  EXPECT_EQ(answer->nack->reason, L::text("mac.error.folder_browse.destination_invalid"));
  // The nack alone would not show that nothing was written, so the disk is checked too.
  EXPECT_FALSE(fs::exists(studio / "IMG_0002.JPG"));
  anna->close();
  ben->close();
}

}  // namespace kelmora::folder_access_road
