// Guards what a paired phone may reach of the computer's folders over the real link: a phone that sees
// or writes into a folder nobody shared with it, a folder that stays reachable after it was unshared,
// and files that land anywhere but the destination the phone resolved.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Link/FolderBrowsePayloads.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct FolderReceiver {
  test::XdgSandbox sandbox;
  std::shared_ptr<MacReceiverService> service;

  FolderReceiver() {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    options.cameraTransfer = CameraTransferHooks::makeInert();
    service = MacReceiverService::make(std::move(options));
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
  // Adds `folder` to the library and lets `deviceID` use it too.
  UUID share(const fs::path& folder, const std::string& deviceID) {
    const UUID id = service->transferLocations().addGranted(folder);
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
  receiver.service->transferLocations().addGranted(secret);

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

}  // namespace
}  // namespace kelmora
