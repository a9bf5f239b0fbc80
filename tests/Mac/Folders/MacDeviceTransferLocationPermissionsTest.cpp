// Guards which locations a paired phone may use: a new phone gets no more than the default, blank or
// padded identifiers never create entries, and the stored map survives restarts and bad entries.

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"

#include <gtest/gtest.h>

#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// Each test gets its own store in a temporary directory. Building another permissions object over
// the same store stands for a restart, since it can only know what the earlier one saved.
class PermissionsTest : public ::testing::Test {
 protected:
  // Declared before the store because members are initialised in order and the store's path is
  // built from this directory.
  test::TempDir dir{"permissions"};
  std::shared_ptr<Defaults> defaults =
      std::make_shared<Defaults>("test", dir / "defaults.json", Defaults::Options{std::nullopt});
  UUID a = *UUID::parse("A0000000-0000-4000-8000-000000000000");
  UUID b = *UUID::parse("B0000000-0000-4000-8000-000000000000");
  UUID c = *UUID::parse("C0000000-0000-4000-8000-000000000000");
};

TEST_F(PermissionsTest, NewPairingGetsTheDefaultSet) {
  struct Case {
    std::vector<UUID> known;
    UUID primary;
    std::set<UUID> expected;
  };
  // A single known location is granted even if it is not the primary, and {b, b} counts as one.
  // With several, only the primary is granted, and only if it is known: {b, c} with primary a
  // gives nothing.
  const std::vector<Case> cases = {
      {{}, a, {}}, {{b}, a, {b}}, {{b, b}, a, {b}}, {{a, b, c}, a, {a}}, {{b, c}, a, {}},
  };
  // One object serves all cases, so each call must replace the phone's earlier set: the last case
  // expects nothing right after {a}.
  MacDeviceTransferLocationPermissions permissions(defaults);
  for (const auto& item : cases) {
    permissions.applyDefaultForNewPairing("phone", item.known, item.primary);
    EXPECT_EQ(permissions.allowedIDs("phone"), item.expected);
  }
}

TEST_F(PermissionsTest, IdentifiersAreTrimmedAndTheMapPersists) {
  {
    MacDeviceTransferLocationPermissions permissions(defaults);
    // The last argument lists the known locations: {a, c} limited to {a, b} leaves {a}.
    permissions.setAllowedIDs({a, c}, "phone\n", {a, b});
    permissions.setAllowedIDs({a}, "   ", {a});
    EXPECT_EQ(permissions.allowedIDs(" phone"), (std::set<UUID>{a}));
    EXPECT_TRUE(permissions.allowedIDs("  ").empty());
    permissions.setAllowedIDs({b}, "other", {b});
    EXPECT_EQ(permissions.deviceIDs(a), (std::vector<std::string>{"phone"}));
  }
  MacDeviceTransferLocationPermissions reloaded(defaults);
  EXPECT_EQ(reloaded.allowedIDs("phone"), (std::set<UUID>{a}));
  reloaded.revoke(a, "phone");
  reloaded.removeDevice("other");
  MacDeviceTransferLocationPermissions again(defaults);
  EXPECT_TRUE(again.allowedIDs("phone").empty());
  EXPECT_TRUE(again.allowedIDs("other").empty());
}

TEST_F(PermissionsTest, StoredElementsThatAreNotIdentifiersAreDropped) {
  // Only the bad element is lost; the valid identifier beside it is kept.
  const std::string stored = R"({"phone":["A0000000-0000-4000-8000-000000000000","nope"]," ":[]})";
  defaults->setData(MacDeviceTransferLocationPermissions::storageKey,
                    Defaults::Bytes(stored.begin(), stored.end()));
  EXPECT_EQ(MacDeviceTransferLocationPermissions(defaults).allowedIDs("phone"), (std::set<UUID>{a}));
  // A single x is not valid JSON, so the whole map reads as empty.
  defaults->setData(MacDeviceTransferLocationPermissions::storageKey, Defaults::Bytes{'x'});
  EXPECT_TRUE(MacDeviceTransferLocationPermissions(defaults).allowedIDs("phone").empty());
}

TEST_F(PermissionsTest, MigrationOfPairedDevicesRunsOnce) {
  MacDeviceTransferLocationPermissions permissions(defaults);
  permissions.setAllowedIDs({a, c}, "old", {a, c});
  // A device with an entry keeps only its known locations, so {a, c} becomes {a} without gaining
  // b. A device without one receives all known locations.
  permissions.migrateExistingPairedDevicesIfNeeded({"old", "new"}, {a, b});
  EXPECT_EQ(permissions.allowedIDs("old"), (std::set<UUID>{a}));
  EXPECT_EQ(permissions.allowedIDs("new"), (std::set<UUID>{a, b}));
  permissions.migrateExistingPairedDevicesIfNeeded({"later"}, {a, b});
  EXPECT_TRUE(permissions.allowedIDs("later").empty());
  // The argument names the locations that remain, so {a, b} shrinks to {b}.
  permissions.pruneUnknownLocations({b});
  EXPECT_EQ(permissions.allowedIDs("new"), (std::set<UUID>{b}));
  permissions.removeAllDevices();
  EXPECT_TRUE(MacDeviceTransferLocationPermissions(defaults).allowedIDs("new").empty());
}

}  // namespace
}  // namespace kelmora
