// Guards what a paired phone may reach of the computer's folders over the real link: a phone that sees
// or writes into a folder nobody shared with it, a folder that stays reachable after it was unshared,
// and files that land anywhere but the destination the phone resolved; a save folder on a disk that is
// unplugged (files must reach the fallback and never the bare mount point, the phone must hear of it,
// and the folder must come back with the disk), and transfers cut short by an unrelated mount.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Link/FolderBrowsePayloads.hpp"
#include "tests/Support/FileSystem/MountNamespace.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct FolderReceiver {
  test::XdgSandbox sandbox;
  std::shared_ptr<MacReceiverService> service;
  std::optional<test::AllowEveryPairing> allowance;  // the user at the computer

  FolderReceiver() {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    options.cameraTransfer = CameraTransferHooks::makeInert();
    service = MacReceiverService::make(std::move(options));
    allowance.emplace(*service);
    service->start();
    EXPECT_TRUE(MainQueue::runUntil([&] { return *service->isListening; }, 10s));
  }
  ~FolderReceiver() {
    service->stop();
    MainQueue::runUntilIdle();
  }
  std::uint16_t port() const { return service->advertisedServicePort().value_or(0); }

  std::set<UUID> knownIDs() const {
    const auto ids = service->transferLocations().allLocationIDs();
    return {ids.begin(), ids.end()};
  }
  UUID add(const fs::path& folder) {
    UUID id;
    service->saveFolders().withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
      id = service->transferLocations().addGranted(folder, primary).id;
    });
    return id;
  }
  // Adds `folder` to the library and lets `deviceID` use it too.
  UUID share(const fs::path& folder, const std::string& deviceID) {
    const UUID id = add(folder);
    auto allowed = service->locationPermissions().allowedIDs(deviceID);
    allowed.insert(id);
    service->locationPermissions().setAllowedIDs(allowed, deviceID, knownIDs());
    return id;
  }
};

std::shared_ptr<ScriptedPhone> pairedPhone(FolderReceiver& receiver, const std::string& deviceID) {
  return test::connectPairedPhone(receiver.port(), test::mainQueuePhoneOptions(deviceID));
}

std::optional<FolderBrowseEntryPayload> entryNamed(const FolderListResponsePayload& list,
                                                   const std::string& name) {
  for (const auto& entry : list.entries) {
    if (entry.displayName == name) return entry;
  }
  return std::nullopt;
}

TEST(ReceiverFolderBrowse, APhoneSeesBrowsesAndWritesOnlyTheFoldersSharedWithIt) {
  FolderReceiver receiver;
  const fs::path studio = receiver.sandbox.root() / "Studio";
  fs::create_directories(studio / "Weddings" / "2026");
  fs::create_directories(studio / ".cache");
  const fs::path secret = receiver.sandbox.root() / "Secret";
  fs::create_directories(secret / "Inside");

  auto anna = pairedPhone(receiver, "PHONE-ANNA");
  auto ben = pairedPhone(receiver, "PHONE-BEN");
  ASSERT_TRUE(anna && ben);
  const UUID studioID = receiver.share(studio, "PHONE-ANNA");
  // In the library, but shared with nobody.
  receiver.add(secret);

  const auto roots = anna->listFolders();
  ASSERT_TRUE(roots && !roots->error) << (roots ? roots->error.value_or("") : "no answer");
  std::vector<std::string> names;
  for (const auto& entry : roots->entries) names.push_back(entry.displayName);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Studio"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Secret"), 0) << "a folder shared with nobody";
  const auto benRoots = ben->listFolders();
  ASSERT_TRUE(benRoots && !benRoots->error);
  EXPECT_FALSE(entryNamed(*benRoots, "Studio")) << "shared with another phone only";

  const auto studioRoot = entryNamed(*roots, "Studio");
  ASSERT_TRUE(studioRoot && studioRoot->isRoot == true);
  const auto children = anna->listFolders(studioRoot->browseID);
  ASSERT_TRUE(children && !children->error);
  ASSERT_EQ(children->entries.size(), 1u) << "hidden folders stay hidden";
  const auto weddings = children->entries.front();
  EXPECT_EQ(weddings.displayName, "Weddings");
  // A browse reference is the session's own: another phone cannot use it.
  const auto stolen = ben->listFolders(weddings.browseID);
  ASSERT_TRUE(stolen);
  EXPECT_EQ(stolen->error, "invalidBrowseReference");

  const auto resolved = anna->resolveFolder(weddings.browseID);
  ASSERT_TRUE(resolved && resolved->destinationID) << (resolved ? resolved->error.value_or("") : "");
  const auto bytes = test::seededBytes(70'000, 3);
  auto header = anna->makeHeader("IMG_0001.JPG", MediaKind::photo, bytes.size());
  header.destinationID = *resolved->destinationID;
  ASSERT_TRUE(anna->sendFile(header, bytes));
  const auto answer = anna->waitForTransferAnswer();
  ASSERT_TRUE(answer && answer->ack && answer->ack->savedPath)
      << (answer && answer->nack ? answer->nack->reason : "no ack");
  EXPECT_EQ(fs::path(*answer->ack->savedPath).parent_path(), studio / "Weddings");
  EXPECT_EQ(test::fileBytes(*answer->ack->savedPath), bytes);

  // The other phone names Anna's destination: it was never shared with Ben.
  const auto benResolve = ben->resolveDestination(*resolved->destinationID);
  ASSERT_TRUE(benResolve);
  EXPECT_EQ(benResolve->error, "destinationInvalid");
  auto benHeader = ben->makeHeader("IMG_0002.JPG", MediaKind::photo, bytes.size());
  benHeader.destinationID = *resolved->destinationID;
  ASSERT_TRUE(ben->sendFile(benHeader, bytes));
  const auto refused = ben->waitForTransferAnswer();
  ASSERT_TRUE(refused && refused->nack);
  EXPECT_FALSE(fs::exists(studio / "Weddings" / "IMG_0002.JPG"));

  // Unshared: the references Anna holds and her destination stop working at once.
  receiver.service->locationPermissions().revoke(studioID, "PHONE-ANNA");
  const auto revokedList = anna->listFolders(studioRoot->browseID);
  ASSERT_TRUE(revokedList);
  EXPECT_EQ(revokedList->error, "invalidBrowseReference");
  EXPECT_TRUE(revokedList->entries.empty());
  const auto revokedResolve = anna->resolveFolder(weddings.browseID);
  ASSERT_TRUE(revokedResolve);
  EXPECT_EQ(revokedResolve->error, "invalidBrowseReference");
  const auto revokedDestination = anna->resolveDestination(*resolved->destinationID);
  ASSERT_TRUE(revokedDestination);
  EXPECT_EQ(revokedDestination->error, "destinationInvalid");
  header.assetID = "AFTER-REVOKE";
  ASSERT_TRUE(anna->sendFile(header, bytes));
  const auto afterRevoke = anna->waitForTransferAnswer();
  ASSERT_TRUE(afterRevoke);
  if (afterRevoke->ack) {
    ASSERT_TRUE(afterRevoke->ack->savedPath);
    EXPECT_NE(fs::path(*afterRevoke->ack->savedPath).parent_path(), studio / "Weddings");
  }
  EXPECT_FALSE(fs::exists(secret / "Inside" / "IMG_0001.JPG"));
}

TEST(ReceiverFolderBrowse, AFolderThatLinksOutOfItsRootIsNeverListedNorResolved) {
  FolderReceiver receiver;
  const fs::path root = receiver.sandbox.root() / "Shared";
  const fs::path outside = receiver.sandbox.root() / "Outside";
  fs::create_directories(root / "Real");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, root / "Escape");
  fs::create_directory_symlink(root / "Real", root / "Alias");

  auto phone = pairedPhone(receiver, "PHONE-LINK");
  ASSERT_TRUE(phone);
  receiver.share(root, "PHONE-LINK");
  const auto roots = phone->listFolders();
  ASSERT_TRUE(roots);
  const auto shared = entryNamed(*roots, "Shared");
  ASSERT_TRUE(shared);
  const auto children = phone->listFolders(shared->browseID);
  ASSERT_TRUE(children && !children->error);
  ASSERT_EQ(children->entries.size(), 1u);
  EXPECT_EQ(children->entries.front().displayName, "Real");
}

bool isInside(const fs::path& path, const fs::path& folder) {
  const auto relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// The receiver brings an earlier build's device folder paths up to date before it makes any device's
// folders, so a device never goes on receiving into the old product folder.
TEST(ReceiverFolderRecovery, AStartRewritesTheOldProductFolderInDevicePaths) {
  test::XdgSandbox sandbox;
  auto defaults =
      std::make_shared<Defaults>("test", sandbox.root() / "defaults.json", Defaults::Options{std::nullopt});
  const fs::path old = sandbox.root() / "Pictures" / "Ambervane" / "Studio";
  const std::string stored =
      R"({"Phone":{"preferredPath":")" + old.string() + R"(","fallbackPath":")" + old.string() + R"("}})";
  defaults->setData("deviceFolders", Defaults::Bytes(stored.begin(), stored.end()));
  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = false;
  options.defaults = defaults;
  options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
  options.cameraTransfer = CameraTransferHooks::makeInert();
  auto service = MacReceiverService::make(std::move(options));
  const auto settings = service->saveFolders().settings("Phone");
  ASSERT_TRUE(settings);
  const std::string today = (sandbox.root() / "Pictures" / "Kelmora" / "Studio").string();
  EXPECT_EQ(settings->preferredPath, today);
  EXPECT_EQ(settings->fallbackPath, today);
  EXPECT_FALSE(fs::exists(old)) << "the old folder is not made again";
  MainQueue::runUntilIdle();
}

TEST(ReceiverFolderRecovery, AWakeStartsAStoppedListenerAgainButAMountChangeNeverDoes) {
  FolderReceiver receiver;
  receiver.service->stop();
  ASSERT_FALSE(*receiver.service->isListening);
  receiver.service->retryScopedFolders();
  MainQueue::runUntilIdle();
  EXPECT_FALSE(*receiver.service->isListening) << "a volume change is no reason to listen";

  receiver.service->setAutoStart(false);
  receiver.service->handleSystemWake();
  MainQueue::runUntilIdle();
  EXPECT_FALSE(*receiver.service->isListening) << "auto-start is off";

  receiver.service->setAutoStart(true);
  receiver.service->handleSystemWake();
  EXPECT_TRUE(MainQueue::runUntil([&] { return *receiver.service->isListening; }, 10s));
  EXPECT_TRUE(pairedPhone(receiver, "PHONE-WAKE")) << "phones reach it again";
}

// Runs inside the mount namespace the test below makes; on its own it does nothing.
TEST(ReceiverFolderRecovery, ASaveFolderOnAnUnpluggedDisk_Child) {
  if (!test::inMountNamespaceChild()) GTEST_SKIP() << "runs only in the namespace of its parent test";
  FolderReceiver receiver;
  const fs::path media = receiver.sandbox.root() / "media";
  const fs::path point = media / "Card";
  const fs::path staging = media / ".staging";
  fs::create_directories(point);
  fs::create_directories(staging);
  const std::string source = "kelmora-disk-" + std::to_string(::getpid());
  if (::mount(source.c_str(), point.c_str(), "tmpfs", 0, nullptr) != 0) {
    test::skipInChild(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    GTEST_SKIP();
  }
  const fs::path chosen = point / "Phone";
  fs::create_directories(chosen);
  receiver.service->saveFolders().adoptSaveDirectory(chosen);
  receiver.service->retryScopedFolders();
  auto phone = pairedPhone(receiver, "PHONE-DISK");
  ASSERT_TRUE(phone);
  // Pairing tells the phone where its files go.
  const auto told = phone->waitForRecord<SaveDirectoryInfoPayload>(MessageType::saveDirectoryInfo);
  ASSERT_TRUE(told);
  EXPECT_FALSE(told->usingFallback);
  EXPECT_EQ(told->effectivePath, chosen.string());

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

  // A file under way while an unrelated volume is mounted is received whole, where it began.
  const auto bytes = test::seededBytes(30'000, 2);
  const auto header = phone->makeHeader("IMG_2.JPG", MediaKind::photo, bytes.size());
  ASSERT_TRUE(phone->sendMediaHeader(header));
  ASSERT_TRUE(phone->sendMediaChunk(std::span(bytes).first(10'000)));
  const fs::path other = media / "Other";
  fs::create_directories(other);
  ASSERT_EQ(::mount("kelmora-other", other.c_str(), "tmpfs", 0, nullptr), 0);
  // What the mount watcher runs, at a moment the test knows to be mid-file.
  receiver.service->retryScopedFolders();
  ASSERT_TRUE(phone->sendMediaChunk(std::span(bytes).subspan(10'000)));
  ASSERT_TRUE(phone->sendMediaComplete());
  const auto survived = phone->waitForTransferAnswer();
  ASSERT_TRUE(survived && survived->ack && survived->ack->savedPath)
      << (survived && survived->nack ? survived->nack->reason : "no answer");
  EXPECT_EQ(fs::path(*survived->ack->savedPath).parent_path(), chosen);
  EXPECT_EQ(test::fileBytes(*survived->ack->savedPath), bytes);

  // Every look at the folders tells the phone again, changed or not (the watcher's looks and the
  // start-up retries come at their own moments): the phone's state is the newest it heard.
  const auto toldUntil = [&](bool usingFallback) {
    std::optional<SaveDirectoryInfoPayload> info;
    do {
      info = phone->waitForRecord<SaveDirectoryInfoPayload>(MessageType::saveDirectoryInfo);
    } while (info && info->usingFallback != usingFallback);
    return info;
  };

  // Unplugged: the phone hears that its files go to the fallback, and they do.
  ASSERT_EQ(::umount(point.c_str()), 0);
  const auto away = toldUntil(true);
  ASSERT_TRUE(away);
  EXPECT_TRUE(away->usingFallback);
  EXPECT_EQ(away->configuredPath, chosen.string());
  EXPECT_TRUE(*receiver.service->usingFallbackSaveDirectory);
  const auto fallback = sendOne("IMG_3.JPG", 3);
  ASSERT_TRUE(fallback);
  EXPECT_FALSE(isInside(*fallback, point)) << *fallback;
  EXPECT_EQ(fallback->parent_path().string(), away->effectivePath);
  EXPECT_FALSE(fs::exists(chosen)) << "something was made on the root disk under the mount point";

  // Plugged in again, with its folder on it: back, and the phone is told.
  ASSERT_EQ(::mount(source.c_str(), staging.c_str(), "tmpfs", 0, nullptr), 0);
  fs::create_directories(staging / "Phone");
  ASSERT_EQ(::mount(staging.c_str(), point.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::umount(staging.c_str()), 0);
  const auto back = toldUntil(false);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->effectivePath, chosen.string());
  const auto again = sendOne("IMG_4.JPG", 4);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->parent_path(), chosen);
  phone->close();
  ::umount(point.c_str());
  ::umount(other.c_str());
}

TEST(ReceiverFolderRecovery, ASaveFolderOnAnUnpluggedDisk) {
  const auto run = test::runInMountNamespace("ReceiverFolderRecovery.ASaveFolderOnAnUnpluggedDisk_Child");
  if (run.skipReason) GTEST_SKIP() << *run.skipReason;
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kelmora
