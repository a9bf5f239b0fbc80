// Guards the user's folder choices on the receiver: a share that adds the save folder to the library a
// second time or counts an old folder as new, a renewal of the save folder or a cancel that still
// changes something, a removed folder that a phone can still use or whose remembered destinations stay,
// phone names listed "10" before "2", a device's new folder that its phone never hears of or that
// replaces the default for everyone, a file arriving while its phone's folder changes that is answered
// as if it had gone into the new one, and a folder shown in the file manager that gets created where an
// unplugged disk belongs.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacPersistentDestinationStore.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/MountNamespace.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = FolderShareOutcome::Kind;
using Request = MacReceiverService::FolderPanelRequest;

// Holds a receiver service in a sandboxed home with its desktop side replaced. The folder panel
// returns `answer`, and panels, alerts and file manager calls are recorded in `asked`, `alerts`
// and `opened`. A test sets `answer`, calls the service and then compares these lists. Members are
// destroyed in reverse order, so the service goes before the defaults and the sandbox it uses.
struct Receiver {
  test::XdgSandbox sandbox;
  // The service and the tests share this object, so a test can read a stored key or open a
  // destination store over the same data the service changes.
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "receiver", sandbox.root() / "receiver.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  std::shared_ptr<MacReceiverService> service;
  // Optional because it needs the service, which exists only once the constructor body has made
  // it. Declared after the service, so it is destroyed first.
  std::optional<test::AllowEveryPairing> allowance;  // the user at the computer
  // Empty means the user cancels the panel. A value stays until a test replaces it, so several
  // panels in a row can return the same folder.
  std::optional<fs::path> answer;
  std::vector<Request> asked;
  std::vector<std::pair<std::string, std::string>> alerts;
  std::vector<fs::path> opened;

  // Tests that call the service directly leave `listen` false. Those that connect phones pass
  // true, and the constructor then waits up to 10 seconds until the port is open.
  explicit Receiver(bool listen = false) {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    // No watcher runs, so a test that mounts or unmounts a disk calls `retryScopedFolders` itself
    // and decides when the change is noticed.
    options.watchVolumes = false;
    options.defaults = defaults;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    options.cameraTransfer = CameraTransferHooks::makeInert();
    service = MacReceiverService::make(std::move(options));
    allowance.emplace(*service);
    // The three handlers capture `this`, so the fixture must stay at the address where it was
    // constructed.
    service->folderPanel = [this](const Request& request) {
      asked.push_back(request);
      return answer;
    };
    service->folderRejectedAlert = [this](const std::string& message, const std::string& detail) {
      alerts.emplace_back(message, detail);
    };
    service->openFolderInFileManager = [this](const fs::path& folder) { opened.push_back(folder); };
    if (listen) {
      service->start();
      EXPECT_TRUE(MainQueue::runUntil([&] { return *service->isListening; }, 10s));
    }
    // Runs what construction queued, so that the counts and revisions a test reads start from a
    // settled state.
    MainQueue::runUntilIdle();
  }
  ~Receiver() {
    // Stopping and draining happen here, while the handlers and the recording lists still exist,
    // because queued work may still call them.
    service->stop();
    MainQueue::runUntilIdle();
  }
  // An existing folder is no error, so a test can call this for "A" and later for "A/Sub".
  fs::path folder(const std::string& name) {
    const fs::path path = sandbox.root() / name;
    fs::create_directories(path);
    return path;
  }
  std::int64_t revision() const { return service->folderAccessRevision.value(); }
  std::set<UUID> allowed(const std::string& device) {
    return service->locationPermissions().allowedIDs(device);
  }
  UUID primaryID() { return service->transferLocations().primaryID(); }
  // Publishes rows with just an id and a shown name, in place of real pairings. This is enough for
  // the code that looks up a phone's name for a panel message or for the list of phones sharing a
  // folder.
  void name(std::vector<std::pair<std::string, std::string>> devices) {
    std::vector<PairedDeviceFolderRow> rows;
    for (auto& [id, shown] : devices) rows.push_back({id, shown, "", "", "", false, std::nullopt});
    service->pairedDeviceFolders = rows;
  }
};

// Walks `shareNewFolder` through its outcomes by changing only `answer`: cancelled, shared,
// already shared and rejected. The steps build on each other, because the phone keeps what earlier
// ones shared.
TEST(ReceiverTransferLocations, SharingANewFolderWithAPhone) {
  Receiver r;
  r.name({{"phone-anna", "Anna"}});
  EXPECT_EQ(r.service->shareNewFolder("").kind, Kind::cancelled);
  EXPECT_TRUE(r.asked.empty()) << "no device, no panel";
  // The same outcome as for the empty id, but reached through the panel, whose answer is still
  // empty. The recorded request tells the two cases apart.
  EXPECT_EQ(r.service->shareNewFolder("phone-anna").kind, Kind::cancelled);
  ASSERT_EQ(r.asked.size(), 1u);
  EXPECT_EQ(r.asked[0].message, L::format("mac.picker.share_for", {CatalogArgument("Anna")}));
  EXPECT_TRUE(r.asked[0].canCreateFolders);
  EXPECT_EQ(r.asked[0].prompt, L::text("mac.picker.share_prompt"));

  // The save folder: not added again, the phone gains the primary location.
  r.answer = r.service->saveDirectory.value();
  const auto primary = r.service->shareNewFolder("phone-anna");
  // The expected name is copied from the outcome, so the comparison covers the kind, the primary
  // location's id, the false flag for a folder already in the library and the empty last field.
  EXPECT_EQ(primary, (FolderShareOutcome{Kind::shared, r.primaryID(), primary.name, false, ""}));
  EXPECT_EQ(r.service->shareNewFolder("phone-anna").kind, Kind::alreadyShared);

  // A folder new to the library: its row is there before the outcome comes back.
  const std::int64_t before = r.revision();
  r.answer = r.folder("Studio");
  const auto studio = r.service->shareNewFolder("phone-anna");
  EXPECT_EQ(studio.kind, Kind::shared);
  EXPECT_TRUE(studio.addedToLibrary);
  EXPECT_EQ(studio.name, "Studio");
  EXPECT_EQ(r.service->transferLocationRows.value().size(), 2u);
  // Adding the folder to the library and permitting it for the phone together move the revision by
  // one step, not two.
  EXPECT_EQ(r.revision(), before + 1);
  EXPECT_EQ(r.service->shareNewFolder("phone-anna").kind, Kind::alreadyShared);
  EXPECT_EQ(r.revision(), before + 1) << "nothing changed";

  // Refused folders come back as the outcome; the card shows them, no alert.
  std::ofstream(r.sandbox.root() / "file") << "x";
  // The path exists but is a regular file, so it cannot serve as a folder.
  r.answer = r.sandbox.root() / "file";
  EXPECT_EQ(r.service->shareNewFolder("phone-anna").kind, Kind::rejected);
  EXPECT_TRUE(r.alerts.empty());

  const auto rows = r.service->allowedTransferLocationRows("phone-anna");
  // The save folder and "Studio". The repeated shares and the refused file added no row.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].isPrimary) << "row order: the save folder first";
  EXPECT_TRUE(r.service->allowedTransferLocationRows("phone-ben").empty());
  EXPECT_TRUE(r.service->allowedTransferLocationRows("").empty());
}

// Follows the library through adding, renewing and removing. The revision marks changes to what
// phones may use: it stays 0 while folders without a phone are added, and moves with the renewal,
// the shares and the removal.
TEST(ReceiverTransferLocations, AddingRenewingAndRemovingLibraryFolders) {
  Receiver r;
  EXPECT_EQ(r.service->addTransferLocation(), std::nullopt) << "cancelled";
  ASSERT_EQ(r.asked.size(), 1u);
  EXPECT_TRUE(r.asked[0].canCreateFolders);

  r.answer = r.folder("A");
  const auto a = r.service->addTransferLocation();
  ASSERT_TRUE(a && a->kind == AddTransferLocationResult::Kind::added);
  r.answer = r.folder("B");
  const auto b = r.service->addTransferLocation();
  ASSERT_TRUE(b && b->kind == AddTransferLocationResult::Kind::added);
  EXPECT_EQ(r.revision(), 0) << "a new folder has no phone yet";
  std::ofstream(r.sandbox.root() / "file") << "x";
  r.answer = r.sandbox.root() / "file";
  const auto refused = r.service->addTransferLocation();
  // A refusal returns a result with a message, while a cancelled panel returns no result at all.
  // Unlike sharing with a phone, adding to the library also shows that message as an alert.
  ASSERT_TRUE(refused && refused->kind == AddTransferLocationResult::Kind::rejected);
  ASSERT_EQ(r.alerts.size(), 1u);
  EXPECT_EQ(r.alerts[0], (std::pair{L::text("mac.settings.transfer_locations_add"), refused->message}));

  // Renewing: never the save folder, never an unknown id; a folder of another location changes
  // nothing but the revision.
  const std::size_t panels = r.asked.size();
  EXPECT_EQ(r.service->renewTransferLocationAccess(r.primaryID()), std::nullopt);
  EXPECT_EQ(r.service->renewTransferLocationAccess(UUID::random()), std::nullopt);
  // Both ids were turned down before a panel opened, so the user is never asked for a folder that
  // could not be used.
  EXPECT_EQ(r.asked.size(), panels);
  r.answer = r.sandbox.root() / "B";
  // The user picks B while renewing A. The result names B's id, since B is already a location of
  // its own.
  EXPECT_EQ(r.service->renewTransferLocationAccess(a->id), AddTransferLocationResult::alreadyPresent(b->id));
  // The panel opens in the parent of the folder being renewed: for `<root>/A` that is `<root>`,
  // where the user can pick A itself.
  EXPECT_EQ(r.asked.back().startingFolder, r.sandbox.root());
  EXPECT_EQ(r.asked.back().message, L::format("mac.picker.renew", {CatalogArgument("A")}));
  EXPECT_EQ(r.revision(), 1);

  // Names of the phones using a folder: digits by value.
  r.name({{"p10", "Phone 10"}, {"p2", "Phone 2"}});
  // Shared with "Phone 10" first, so the expected order comes neither from the order of sharing
  // nor from comparing characters, where "1" sorts before "2" and "Phone 10" would lead.
  r.service->shareFolder(a->id, "p10");
  r.service->shareFolder(a->id, "p2");
  EXPECT_EQ(r.service->deviceNamesSharing(a->id), (std::vector<std::string>{"Phone 2", "Phone 10"}));

  // Removing: the library, the destinations remembered in it, every phone's permission.
  const auto destination = MacPersistentDestinationStore(r.defaults)
                               .upsertMatching(a->id, {"Sub"}, r.folder("A/Sub"), "Sub", "A", std::nullopt);
  // Read after the two shares, so the difference checked below belongs to the removals alone. The
  // refused removal of the save folder adds nothing, and removing A adds one although two phones
  // lose it.
  const std::int64_t before = r.revision();
  r.service->removeTransferLocation(r.primaryID());
  EXPECT_EQ(r.service->transferLocationRows.value().size(), 3u) << "the save folder stays";
  r.service->removeTransferLocation(a->id);
  EXPECT_EQ(r.service->transferLocationRows.value().size(), 2u);
  EXPECT_FALSE(r.allowed("p10").contains(a->id));
  EXPECT_FALSE(r.allowed("p2").contains(a->id));
  EXPECT_TRUE(r.service->deviceNamesSharing(a->id).empty());
  // A second store over the same defaults sees the removal, so the record is gone from the stored
  // data and not just from the service's own state.
  EXPECT_FALSE(MacPersistentDestinationStore(r.defaults).record(destination.id));
  EXPECT_EQ(r.revision(), before + 1);
  EXPECT_TRUE(fs::is_directory(r.sandbox.root() / "A" / "Sub")) << "the folder itself is not touched";

  r.service->openTransferLocationInFinder(b->id);
  EXPECT_EQ(r.opened, (std::vector<fs::path>{r.sandbox.root() / "B"}));
}

// Works without a connection: the trust store and the folder settings are filled by hand, then the
// preferred, fallback and default folders are changed in turn to show that each choice leaves the
// others as they were.
TEST(ReceiverDeviceFolders, ChoosingAndShowingADevicesFolders) {
  Receiver r;
  r.service->trustStore().setToken("phone-anna", "token-a");
  r.service->trustStore().setName("phone-anna", "Anna");
  // Gives the phone its initial preferred and fallback folders, which the panel starts from and
  // the later comparisons use.
  r.service->saveFolders().ensureDeviceFolders("phone-anna", "Anna");
  MainQueue::runUntilIdle();

  // The panel names the phone and starts in its folder; cancelling changes nothing.
  const auto before = r.service->saveFolders().settings("phone-anna");
  r.service->choosePreferredDirectory("phone-anna");
  ASSERT_EQ(r.asked.size(), 1u);
  EXPECT_EQ(r.asked[0].message, L::format("mac.picker.target", {CatalogArgument("Anna")}));
  EXPECT_EQ(r.asked[0].startingFolder, fs::path(before->preferredPath));
  // Choosing the preferred folder does not offer to create one, while the fallback panel below
  // does.
  EXPECT_FALSE(r.asked[0].canCreateFolders);
  EXPECT_EQ(r.service->saveFolders().settings("phone-anna"), before);

  const fs::path own = r.folder("Anna's shots");
  r.answer = own;
  r.service->choosePreferredDirectory("phone-anna");
  auto stored = r.service->saveFolders().settings("phone-anna");
  EXPECT_EQ(stored->preferredPath, own.string());
  EXPECT_TRUE(stored->preferredBookmark.has_value());
  EXPECT_EQ(stored->fallbackPath, before->fallbackPath) << "the other side stays";
  ASSERT_EQ(r.service->pairedDeviceFolders.value().size(), 1u);
  EXPECT_EQ(r.service->pairedDeviceFolders.value()[0].effectivePath, own.string());

  const fs::path spare = r.folder("Spare");
  r.answer = spare;
  r.service->chooseFallbackDirectory("phone-anna");
  EXPECT_EQ(r.asked.back().message, L::format("mac.picker.fallback", {CatalogArgument("Anna")}));
  EXPECT_TRUE(r.asked.back().canCreateFolders);
  stored = r.service->saveFolders().settings("phone-anna");
  EXPECT_EQ(stored->preferredPath, own.string());
  EXPECT_EQ(stored->fallbackPath, spare.string());

  // A new default folder leaves the phone's own folder alone.
  r.answer = r.folder("New default");
  r.service->chooseSaveDirectory();
  EXPECT_EQ(r.asked.back().message, L::text("mac.picker.default"));
  EXPECT_EQ(r.service->saveDirectory.value(), (r.sandbox.root() / "New default").string());
  EXPECT_EQ(r.service->saveFolders().settings("phone-anna")->preferredPath, own.string());
  // The save folder's row comes first, and its caption follows the new default.
  EXPECT_EQ(r.service->transferLocationRows.value().front().pathCaption, r.service->saveDirectory.value());

  // Showing: a folder that can be written is made first; one that cannot is shown as configured and
  // never made (here a disk that is not plugged in).
  fs::remove_all(own);
  r.service->openPreferredDirectory("phone-anna");
  EXPECT_TRUE(fs::is_directory(own));
  // The process id keeps the name apart from other runs. With id 4242 the folder is
  // `/mnt/kelmora-absent-card-4242/Backup`, and the last check looks for its parent, so creating
  // even the disk's own directory would fail the test.
  const fs::path unplugged = "/mnt/kelmora-absent-card-" + std::to_string(::getpid()) + "/Backup";
  r.answer = unplugged;
  r.service->chooseFallbackDirectory("phone-anna");
  EXPECT_EQ(r.service->saveFolders().settings("phone-anna")->fallbackPath, unplugged.string())
      << "kept, so the folder comes back with its disk";
  r.service->openFallbackDirectory("phone-anna");
  // The file manager is asked for both folders, in order, including the one that does not exist.
  EXPECT_EQ(r.opened, (std::vector<fs::path>{own, unplugged}));
  EXPECT_FALSE(fs::exists(unplugged.parent_path()));
}

// Uses two connected phones so that a message sent to everyone can be told from one sent to a
// single phone. Ben is the control: his count of folder messages must stay at one until the
// default folder changes.
TEST(ReceiverDeviceFolders, APhoneHearsOfItsNewFolderAndSendsIntoIt) {
  Receiver r(true);
  auto anna = test::connectPairedPhone(r.service->advertisedServicePort().value_or(0),
                                       test::mainQueuePhoneOptions("PHONE-ANNA"));
  auto ben = test::connectPairedPhone(r.service->advertisedServicePort().value_or(0),
                                      test::mainQueuePhoneOptions("PHONE-BEN"));
  ASSERT_TRUE(anna && ben);
  // Takes the message sent at pairing. Otherwise the wait after the folder choice could be
  // satisfied by this older one, which names another folder.
  ASSERT_TRUE(anna->waitFor(MessageType::saveDirectoryInfo)) << "told at pairing";
  ASSERT_TRUE(ben->waitFor(MessageType::saveDirectoryInfo));
  const fs::path own = r.folder("Anna only");
  r.answer = own;
  r.service->choosePreferredDirectory("PHONE-ANNA");
  const auto told = anna->waitForRecord<SaveDirectoryInfoPayload>(MessageType::saveDirectoryInfo);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->configuredPath, own.string());
  EXPECT_EQ(told->effectivePath, own.string());
  EXPECT_FALSE(told->usingFallback);

  const auto bytes = test::seededBytes(30'000, 7);
  ASSERT_TRUE(anna->sendFile("IMG_0001.JPG", MediaKind::photo, bytes));
  const auto answer = anna->waitForTransferAnswer();
  ASSERT_TRUE(answer && answer->ack && answer->ack->savedPath);
  EXPECT_EQ(fs::path(*answer->ack->savedPath).parent_path(), own);
  EXPECT_EQ(test::fileBytes(*answer->ack->savedPath), bytes);
  // Lets queued work run before Ben's messages are counted. The count includes the one he has
  // already read, so 1 means that nothing came since pairing.
  MainQueue::runUntilIdle();
  EXPECT_EQ(ben->receivedCount(MessageType::saveDirectoryInfo), 1u) << "another phone hears nothing";

  // The same folder chosen again is still told to its phone, and to it alone.
  r.service->choosePreferredDirectory("PHONE-ANNA");
  ASSERT_TRUE(anna->waitFor(MessageType::saveDirectoryInfo));
  MainQueue::runUntilIdle();
  EXPECT_EQ(ben->receivedCount(MessageType::saveDirectoryInfo), 1u);

  // A default folder that cannot be written is taken without an alert: receiving into it uses the
  // fallback, the folders pane says why, and every phone is told again.
  const fs::path absent = r.sandbox.root() / "Not there";
  // The path is only composed, not made through `folder`, so nothing exists there. The configured
  // value and the stored key still take it, while the effective folder becomes a different one.
  r.answer = absent;
  r.service->chooseSaveDirectory();
  EXPECT_TRUE(r.alerts.empty());
  EXPECT_EQ(r.service->saveDirectory.value(), absent.string());
  EXPECT_EQ(r.defaults->string("saveDirectory"), absent.string());
  EXPECT_TRUE(r.service->usingFallbackSaveDirectory.value());
  EXPECT_NE(r.service->effectiveSaveDirectory.value(), absent.string());
  EXPECT_FALSE(r.service->saveDirectoryStatusMessage.value().empty());
  // Anna is told as well, although she has a folder of her own.
  EXPECT_TRUE(anna->waitFor(MessageType::saveDirectoryInfo));
  EXPECT_TRUE(ben->waitFor(MessageType::saveDirectoryInfo));
}

// The order is the point: the header starts the file in the fallback, the user then chooses
// another folder, and the contents follow. The acknowledgement and the history must describe the
// folder in use when the header came, not the current settings.
TEST(ReceiverDeviceFolders, AFileArrivingWhileItsPhonesFolderChangesIsAnsweredForTheFolderItWentInto) {
  Receiver r(true);
  auto anna = test::connectPairedPhone(r.service->advertisedServicePort().value_or(0),
                                       test::mainQueuePhoneOptions("PHONE-ANNA"));
  ASSERT_TRUE(anna);
  ASSERT_TRUE(anna->waitFor(MessageType::saveDirectoryInfo));
  const fs::path gone = r.folder("Gone");
  r.answer = gone;
  r.service->choosePreferredDirectory("PHONE-ANNA");
  ASSERT_TRUE(anna->waitFor(MessageType::saveDirectoryInfo));
  // A file where its folder was cannot be written into: the phone's next file goes to its fallback.
  fs::remove(gone);
  std::ofstream(gone) << "not a folder";

  const auto bytes = test::seededBytes(30'000, 11);
  ASSERT_TRUE(anna->sendMediaHeader(anna->makeHeader("IMG_0002.JPG", MediaKind::photo, bytes.size())));
  // A published name shows that the header was handled. Without this wait the new choice could
  // overtake the header, and the file would rightly start in "Chosen".
  ASSERT_TRUE(MainQueue::runUntil([&] { return r.service->lastSavedName.value().has_value(); }, 10s));
  const fs::path chosen = r.folder("Chosen");
  r.answer = chosen;
  r.service->choosePreferredDirectory("PHONE-ANNA");
  ASSERT_TRUE(anna->sendMediaChunk(bytes));
  ASSERT_TRUE(anna->sendMediaComplete());

  const auto answer = anna->waitForTransferAnswer();
  ASSERT_TRUE(answer && answer->ack && answer->ack->savedPath);
  const fs::path into = fs::path(*answer->ack->savedPath).parent_path();
  EXPECT_NE(into, chosen) << "the file ends in the folder it began in";
  EXPECT_EQ(test::fileBytes(*answer->ack->savedPath), bytes);
  EXPECT_EQ(answer->ack->usedFallbackSaveDirectory, std::optional(true));
  // Compared with where the file really lies. An answer built from the settings at completion
  // would name "Chosen" and report no fallback.
  EXPECT_EQ(answer->ack->effectiveSaveDirectoryPath, std::optional(into.string()));
  EXPECT_TRUE(answer->ack->fallbackMessage.has_value());
  // The history is waited for separately, since receiving the acknowledgement does not show that
  // the main queue has published the record.
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return r.service->transferHistoryByDevice.value().contains("PHONE-ANNA"); }, 10s));
  const auto history = r.service->transferHistoryByDevice.value().at("PHONE-ANNA");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_TRUE(history.front().usedFallback);
  EXPECT_EQ(fs::path(history.front().finalPath).parent_path(), into);
}

// Runs inside the mount namespace the test below makes; on its own it does nothing.
TEST(ReceiverDeviceFolders, ADeviceFolderOnAnUnpluggedDisk_Child) {
  // Without the parent's namespace the mounts below would act on the machine's own mount table.
  if (!test::inMountNamespaceChild()) GTEST_SKIP() << "runs only in the namespace of its parent test";
  Receiver r(true);
  const fs::path point = r.folder("media/Card");
  const fs::path staging = r.folder("media/.staging");
  // For a tmpfs the source is just a label. Both mounts carry the same one, so the disk that
  // returns bears the name of the one that left.
  const std::string source = "kelmora-device-card-" + std::to_string(::getpid());
  // Mounting can be refused even inside the namespace. The reason is handed on and the test is
  // skipped, since this says nothing about the receiver.
  if (::mount(source.c_str(), point.c_str(), "tmpfs", 0, nullptr) != 0) {
    test::skipInChild(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    GTEST_SKIP();
  }
  auto phone = test::connectPairedPhone(r.service->advertisedServicePort().value_or(0),
                                        test::mainQueuePhoneOptions("PHONE-CARD"));
  ASSERT_TRUE(phone);
  ASSERT_TRUE(phone->waitFor(MessageType::saveDirectoryInfo));
  const fs::path chosen = point / "Card shots";
  // Made after the mount, so the folder lies on the tmpfs and disappears with it. The directory
  // under the mount point stays empty.
  fs::create_directories(chosen);
  r.answer = chosen;
  r.service->choosePreferredDirectory("PHONE-CARD");
  const auto told = phone->waitForRecord<SaveDirectoryInfoPayload>(MessageType::saveDirectoryInfo);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->effectivePath, chosen.string());
  // Sends one photo, checks the stored bytes and returns the saved path, so the caller only has to
  // compare the folder. Empty means that sending failed or that no acknowledgement with a path
  // came. Seeds differ between calls to give each photo its own contents.
  auto sendOne = [&](const std::string& name, std::uint32_t seed) -> std::optional<fs::path> {
    const auto bytes = test::seededBytes(20'000, seed);
    if (!phone->sendFile(name, MediaKind::photo, bytes)) return std::nullopt;
    const auto answer = phone->waitForTransferAnswer();
    if (!answer || !answer->ack || !answer->ack->savedPath) return std::nullopt;
    EXPECT_EQ(test::fileBytes(*answer->ack->savedPath), bytes);
    return fs::path(*answer->ack->savedPath);
  };
  const auto first = sendOne("IMG_1.JPG", 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->parent_path(), chosen);

  // Unplugged: the phone's own fallback, the phone told, nothing made under the bare mount point.
  ASSERT_EQ(::umount(point.c_str()), 0);
  r.service->retryScopedFolders();  // what the mount watcher runs
  const auto away = phone->waitForRecord<SaveDirectoryInfoPayload>(MessageType::saveDirectoryInfo);
  ASSERT_TRUE(away);
  EXPECT_TRUE(away->usingFallback);
  // The configured folder is unchanged while the fallback is in use, which is what lets the phone
  // return to it later.
  EXPECT_EQ(away->configuredPath, chosen.string());
  const auto row = r.service->pairedDeviceFolders.value();
  ASSERT_EQ(row.size(), 1u);
  EXPECT_TRUE(row[0].usingFallbackNow);
  EXPECT_EQ(row[0].preferredAccessNote, L::text("mac.folder.unavailable"));
  const auto fallback = sendOne("IMG_2.JPG", 2);
  ASSERT_TRUE(fallback);
  // The folder announced to the phone, the one shown in its row and the one the file went into
  // must be the same.
  EXPECT_EQ(fallback->parent_path().string(), away->effectivePath);
  EXPECT_EQ(fallback->parent_path().string(), row[0].fallbackPath);
  // With the disk gone, this path leads into the bare directory under the mount point, where a
  // folder made by mistake would show.
  EXPECT_FALSE(fs::exists(chosen)) << "something was made on the root disk under the mount point";

  // Plugged in again with its folder: back, and the phone is told.
  ASSERT_EQ(::mount(source.c_str(), staging.c_str(), "tmpfs", 0, nullptr), 0);
  fs::create_directories(staging / "Card shots");
  ASSERT_EQ(::mount(staging.c_str(), point.c_str(), nullptr, MS_BIND, nullptr), 0);
  // Removes only the side path. The bind mount keeps the file system alive at the mount point.
  ASSERT_EQ(::umount(staging.c_str()), 0);
  r.service->retryScopedFolders();
  const auto back = phone->waitForRecord<SaveDirectoryInfoPayload>(MessageType::saveDirectoryInfo);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->usingFallback);
  const auto again = sendOne("IMG_3.JPG", 3);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->parent_path(), chosen);
  // The connection is closed before the final unmount, whose result is not checked because the
  // mount belongs to the child's own namespace.
  phone->close();
  ::umount(point.c_str());
}

// Runs the test above in a mount namespace of its own, so its mounts stay away from the rest of
// the system. The string must match the child's suite and test name exactly.
TEST(ReceiverDeviceFolders, ADeviceFolderOnAnUnpluggedDisk) {
  const auto run = test::runInMountNamespace("ReceiverDeviceFolders.ADeviceFolderOnAnUnpluggedDisk_Child");
  // Checked before the status, so a system that does not allow such mounts gives a skip and not a
  // failure.
  if (run.skipReason) GTEST_SKIP() << *run.skipReason;
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kelmora
