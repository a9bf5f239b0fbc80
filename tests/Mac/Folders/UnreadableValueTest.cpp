// Guards the folder stores against losing what they hold to one stored value they cannot read: a bad
// record that empties the whole list, the next write replacing the bytes nobody could read, and the
// start-up prune that then takes every phone's folders away.

#include "Mac/Folders/UnreadableValue.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacPersistentDestinationStore.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// One pair of ids runs through every record below: kA is the location, the root of the stored
// destination and the allowed entry in the permissions, while kB is the destination itself. Both
// have to stay well-formed, because the tests dereference the result of UUID::parse without
// checking it.
constexpr const char* kA = "A0000000-0000-4000-8000-000000000000";
constexpr const char* kB = "B0000000-0000-4000-8000-000000000000";

Defaults::Bytes bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// One row of the table. The value goes in raw under the key, and load builds a fresh store over
// the same defaults on each call, so calling it again stands for another start of the app.
struct Stored {
  const char* name;
  std::string key;
  std::string value;
  std::size_t readable;  // records that still load
  std::function<std::size_t(std::shared_ptr<Defaults>)> load;
};

TEST(UnreadableValue, EachStoreKeepsWhatItReadsAndSetsTheRestAsideBeforeItWrites) {
  test::TempDir dir{"aside"};
  const std::string location = std::string(R"({"id":")") + kA + R"(","displayName":"A","pathHint":"/a"})";
  const std::string destination = std::string(R"({"id":")") + kB + R"(","rootID":")" + kA +
                                  R"(","displayName":"D","breadcrumb":"~/D","relativeComponents":["D"]})";
  // The count is one less than the set of ids, since that set holds one id more than the readable
  // records. One good record gives 2 - 1 = 1, an unreadable list gives 1 - 1 = 0.
  auto locations = [](std::shared_ptr<Defaults> d) {
    MacTransferLocationStore store(d);
    return store.allLocationIDs().size() - 1;
  };
  auto destinations = [](std::shared_ptr<Defaults> d) {
    MacPersistentDestinationStore store(d);
    return std::size_t(store.record(*UUID::parse(kB)) ? 1 : 0);
  };
  // Sums over both phones, so one number covers a bad device beside a good one (1 + 0) and a bad
  // id beside a good one in the same list (1 + 0).
  auto permissions = [](std::shared_ptr<Defaults> d) {
    MacDeviceTransferLocationPermissions store(d);
    return store.allowedIDs("phone").size() + store.allowedIDs("other").size();
  };
  // Two kinds of damage are covered: a container that parses but holds one bad entry, where the
  // good entry must still load, and a value that is no list at all, either broken JSON or valid
  // JSON of the wrong type, where nothing loads.
  const Stored cases[] = {
      {"locations, one bad record", std::string(MacTransferLocationStore::grantedKey),
       "[" + location + R"(,{"id":"not a uuid"}])", 1, locations},
      {"locations, not a list", std::string(MacTransferLocationStore::grantedKey), "{", 0, locations},
      {"destinations, one bad record", std::string(MacPersistentDestinationStore::storageKey),
       "[" + destination + R"(,{"id":7}])", 1, destinations},
      {"destinations, not a list", std::string(MacPersistentDestinationStore::storageKey), "7", 0,
       destinations},
      {"permissions, one bad device", std::string(MacDeviceTransferLocationPermissions::storageKey),
       std::string(R"({"phone":[")") + kA + R"("],"other":"oops"})", 1, permissions},
      {"permissions, one bad id", std::string(MacDeviceTransferLocationPermissions::storageKey),
       std::string(R"({"phone":[")") + kA + R"(",7]})", 1, permissions},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a file of its own. Two cases share each key, so in common defaults the
    // second would find the first one's bytes under the .unreadable key.
    auto defaults = std::make_shared<Defaults>("test", dir / (std::string(c.name) + ".json"),
                                               Defaults::Options{std::nullopt});
    defaults->setData(c.key, bytesOf(c.value));
    EXPECT_EQ(c.load(defaults), c.readable);
    // The complete original value is set aside, good records included, not just the entry that
    // failed.
    EXPECT_EQ(defaults->data(c.key + ".unreadable"), bytesOf(c.value));
    // A second start with the same bad value keeps it once; other bad bytes go beside it.
    c.load(defaults);
    EXPECT_FALSE(defaults->contains(c.key + ".unreadable-2"));
    // The trailing space leaves the JSON meaning as it was and changes only the bytes, so values
    // are told apart byte by byte and not by what they parse to.
    defaults->setData(c.key, bytesOf(c.value + " "));
    c.load(defaults);
    EXPECT_EQ(defaults->data(c.key + ".unreadable"), bytesOf(c.value));
    EXPECT_EQ(defaults->data(c.key + ".unreadable-2"), bytesOf(c.value + " "));
  }
}

TEST(UnreadableValue, PermissionsSurviveAStartWhoseLocationsCouldNotBeRead) {
  test::XdgSandbox sandbox;
  const std::string permissions = std::string(R"({"PHONE-1":[")") + kA + R"("]})";
  {
    auto defaults = Defaults::standard();
    // Only the locations are broken. The permissions stay readable and name kA, which the start
    // then cannot find among the locations it loaded.
    defaults->setData(MacTransferLocationStore::grantedKey, bytesOf("[{broken"));
    defaults->setData(MacDeviceTransferLocationPermissions::storageKey, bytesOf(permissions));
    defaults->setBool(MacDeviceTransferLocationPermissions::migratedKey, true);
  }
  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = false;
  options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
  options.cameraTransfer = CameraTransferHooks::makeInert();
  auto service = MacReceiverService::make(std::move(options));
  EXPECT_EQ(service->locationPermissions().allowedIDs("PHONE-1"), (std::set<UUID>{*UUID::parse(kA)}))
      << "pruned for a location that could not be read";
  // Runs what the service has queued on the main queue while the service and the sandbox still
  // exist.
  MainQueue::runUntilIdle();
}

}  // namespace
}  // namespace kelmora
