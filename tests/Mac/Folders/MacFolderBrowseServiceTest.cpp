// Guards folder browsing from the phone: nothing outside a permitted location may be listed, chosen or
// written, links and hidden folders never appear, and a listing stays bounded.

#include "Mac/Folders/MacFolderBrowseService.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "Mac/Folders/MacDisplayBreadcrumb.hpp"
#include "Mac/Folders/MacPersistentDestinationStore.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Runs the folder browsing service against real folders in a temporary directory, with a primary
// and a granted location prepared before each test. A browse starts at listRoots, whose entries
// carry references recorded in the session registry. Those references go to listChildren and
// resolve, and the destination that resolve returns goes on to acquireWriteURL or
// resolvePersistent. Registry and stores are shared through the fixture, so what one call records
// is known to the next within a test. Calls also take the set of permitted locations, which some
// tests narrow to provoke a refusal.
class MacFolderBrowseServiceTest : public ::testing::Test {
 protected:
  // Declared first because the paths and the defaults file below are built from it; members are
  // destroyed in reverse order, so it outlives the stores.
  test::TempDir dir{"browse"};
  fs::path primaryFolder = dir / "Primary";
  fs::path grantedFolder = dir / "Granted";
  std::shared_ptr<Defaults> defaults =
      std::make_shared<Defaults>("test", dir / "defaults.json", Defaults::Options{std::nullopt});
  std::unique_ptr<MacTransferLocationStore> locations;
  std::unique_ptr<MacPersistentDestinationStore> destinations;
  std::unique_ptr<MacFolderBrowseService> service;
  std::unique_ptr<SecurityScopedFolderAccess> primary;
  MacSessionBrowseRegistry registry;
  UUID granted;
  std::set<UUID> all;

  void SetUp() override {
    fs::create_directories(primaryFolder);
    fs::create_directories(grantedFolder);
    locations = std::make_unique<MacTransferLocationStore>(defaults);
    destinations = std::make_unique<MacPersistentDestinationStore>(defaults);
    service = std::make_unique<MacFolderBrowseService>(*locations, *destinations);
    primary = std::make_unique<SecurityScopedFolderAccess>(primaryFolder.string(), std::nullopt);
    granted = locations->addGranted(grantedFolder, *primary).id;
    all = {locations->primaryID(), granted};
  }

  // Permits a single location, so the one entry expected is that location's root. Listing with the
  // fixture's registry is what makes the returned ID usable in later calls; a registry that never
  // saw the listing refuses it. An empty listing makes at(0) throw, which fails the test.
  UUID rootRef(const UUID& location) {
    const auto roots = service->listRoots(registry, *primary, {location});
    EXPECT_EQ(roots.entries.size(), 1u);
    return *UUID::parse(roots.entries.at(0).browseID);
  }

  std::vector<std::string> names(const FolderListResponsePayload& response) {
    std::vector<std::string> out;
    for (const auto& entry : response.entries) out.push_back(entry.displayName);
    return out;
  }
};

TEST_F(MacFolderBrowseServiceTest, RootsAreThePermittedLocationsInOrder) {
  // The primary is not implied: with nothing permitted, even it stays out of the list.
  EXPECT_TRUE(service->listRoots(registry, *primary, {}).entries.empty());
  const auto roots = service->listRoots(registry, *primary, all);
  // The permitted set is sorted by UUID, so Primary before Granted has to come from the service
  // and not from the order of the argument.
  EXPECT_EQ(names(roots), (std::vector<std::string>{"Primary", "Granted"}));
  EXPECT_TRUE(roots.entries[0].canBrowse && roots.entries[0].canSelect);
  EXPECT_EQ(roots.entries[0].isRoot, true);
  EXPECT_FALSE(roots.truncated);
  EXPECT_EQ(roots.error, std::nullopt);
  EXPECT_EQ(locations->allLocationIDs(), (std::vector<UUID>{locations->primaryID(), granted}));

  // Something that is not a folder where the location was (as an unplugged disk's place can be).
  fs::remove_all(grantedFolder);
  std::ofstream(grantedFolder) << "not a folder";
  const auto offline = service->listRoots(registry, *primary, all);
  // An unusable location keeps its entry and its reference, only with both flags off. That is why
  // asking for its children below can answer locationUnavailable instead of
  // invalidBrowseReference.
  ASSERT_EQ(offline.entries.size(), 2u);
  EXPECT_FALSE(offline.entries[1].canBrowse);
  EXPECT_FALSE(offline.entries[1].canSelect);
  EXPECT_EQ(service->listChildren(registry, *UUID::parse(offline.entries[1].browseID), *primary, all).error,
            "locationUnavailable");
}

TEST_F(MacFolderBrowseServiceTest, ChildrenAreVisibleFoldersOnlyInNaturalOrder) {
  fs::create_directories(grantedFolder / "Shoot 10");
  fs::create_directories(grantedFolder / "Shoot 2");
  fs::create_directories(grantedFolder / ".hidden");
  fs::create_directories(dir / "outside");
  // The link leads to a real folder, so a directory check that follows links would accept it.
  fs::create_directory_symlink(dir / "outside", grantedFolder / "link");
  std::ofstream(grantedFolder / "file.jpg") << "x";
  const UUID root = rootRef(granted);
  const auto children = service->listChildren(registry, root, *primary, all);
  // Plain text order would put "Shoot 10" first, since '1' sorts before '2'; natural order
  // compares 2 with 10 as numbers.
  EXPECT_EQ(names(children), (std::vector<std::string>{"Shoot 2", "Shoot 10"}));
  EXPECT_EQ(children.parentBrowseID, root.string());
  EXPECT_EQ(children.entries[0].isRoot, false);

  // References are the connection's own, and only for permitted locations.
  EXPECT_EQ(service->listChildren(registry, UUID::random(), *primary, all).error, "invalidBrowseReference");
  // The same reference worked a moment ago. Permission is checked on each call against the set
  // passed in, so withdrawing a location cuts off references already given out.
  EXPECT_EQ(service->listChildren(registry, root, *primary, {locations->primaryID()}).error,
            "invalidBrowseReference");
  MacSessionBrowseRegistry otherConnection;
  EXPECT_EQ(service->listChildren(otherConnection, root, *primary, all).error, "invalidBrowseReference");

  // A listed folder that is swapped for a link is gone; one that is removed is no longer selectable.
  const UUID shoot = *UUID::parse(children.entries[0].browseID);
  // Both references are taken before the disk changes, so the calls below use entries that were
  // valid when listed.
  const UUID other = *UUID::parse(children.entries[1].browseID);
  fs::remove(grantedFolder / "Shoot 2");
  fs::create_directory_symlink(dir / "outside", grantedFolder / "Shoot 2");
  // The name still leads to a folder through the link, so only a check that does not follow links
  // can report it as gone.
  EXPECT_EQ(service->listChildren(registry, shoot, *primary, all).error, "folderGone");
  fs::remove(grantedFolder / "Shoot 10");
  EXPECT_EQ(service->listChildren(registry, other, *primary, all).error, "folderNotSelectable");
}

TEST_F(MacFolderBrowseServiceTest, PhonesAreShownNamesNeverPaths) {
  // The spaces around the name are really on disk. The shown name is trimmed, but the walk down to
  // "Day 1" must still use the untrimmed one, because no folder called "Event" exists here.
  fs::create_directories(grantedFolder / " Event " / "Day 1");
  const auto roots = service->listRoots(registry, *primary, {granted});
  ASSERT_EQ(roots.entries.size(), 1u);
  const std::string rootCrumb = roots.entries[0].breadcrumb.value_or("");
  // The expected text is made from the canonical path, so a link somewhere above the temporary
  // directory does not upset the comparison.
  EXPECT_EQ(rootCrumb, MacDisplayBreadcrumb::make(fs::weakly_canonical(grantedFolder)));
  EXPECT_TRUE(rootCrumb.ends_with(" \u203a Granted")) << rootCrumb;
  EXPECT_EQ(rootCrumb.find('/'), std::string::npos) << rootCrumb;

  const auto children =
      service->listChildren(registry, *UUID::parse(roots.entries[0].browseID), *primary, all);
  ASSERT_EQ(children.entries.size(), 1u);
  // The response carries the breadcrumb of the folder being listed; each entry adds its own name
  // to it.
  EXPECT_EQ(children.breadcrumb, rootCrumb);
  EXPECT_EQ(children.entries[0].displayName, "Event") << "a name is shown trimmed";
  EXPECT_EQ(children.entries[0].breadcrumb, rootCrumb + " \u203a Event");

  const auto days =
      service->listChildren(registry, *UUID::parse(children.entries[0].browseID), *primary, all);
  ASSERT_EQ(days.entries.size(), 1u);
  EXPECT_EQ(days.entries[0].breadcrumb, rootCrumb + " \u203a Event \u203a Day 1");
  const auto resolved = service->resolve(registry, *UUID::parse(days.entries[0].browseID), *primary, all);
  EXPECT_EQ(resolved.breadcrumb, days.entries[0].breadcrumb);
}

TEST_F(MacFolderBrowseServiceTest, ListingsStopAtFiveHundred) {
  // Zero padding (f000 to f499) makes name order equal number order, so the last entry can be
  // predicted once the limit is passed.
  for (int i = 0; i < 500; ++i) fs::create_directory(grantedFolder / fmt::format("f{:03d}", i));
  const UUID root = rootRef(granted);
  auto listed = service->listChildren(registry, root, *primary, all);
  EXPECT_EQ(listed.entries.size(), 500u);
  // Exactly 500 folders fill the listing without leaving any out, so the flag must stay off; the
  // 501st turns it on.
  EXPECT_FALSE(listed.truncated);
  fs::create_directory(grantedFolder / "f500");
  listed = service->listChildren(registry, root, *primary, all);
  EXPECT_EQ(listed.entries.size(), 500u);
  EXPECT_TRUE(listed.truncated);
  // f500 sorts last and is the one dropped. Directory iteration has no set order, so this holds
  // only if the names are sorted before the cut.
  EXPECT_EQ(listed.entries.back().displayName, "f499");
}

TEST_F(MacFolderBrowseServiceTest, ResolvedDestinationIsHeldForWritingWhileItStaysInsideItsLocation) {
  fs::create_directories(grantedFolder / "Event");
  const UUID root = rootRef(granted);
  const auto child = service->listChildren(registry, root, *primary, all).entries.at(0);
  const auto resolved = service->resolve(registry, *UUID::parse(child.browseID), *primary, all);
  ASSERT_EQ(resolved.error, std::nullopt);
  EXPECT_EQ(resolved.canWrite, true);
  const UUID destination = *UUID::parse(*resolved.destinationID);
  // Resolving the same folder again keeps its destination.
  EXPECT_EQ(service->resolve(registry, *UUID::parse(child.browseID), *primary, all).destinationID,
            resolved.destinationID);

  {
    // The block ends the held access before the folder is replaced further down.
    auto held = service->acquireWriteURL(destination, *primary, all);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->url(), fs::weakly_canonical(grantedFolder / "Event"));
    EXPECT_EQ(held->rootPath(), fs::weakly_canonical(grantedFolder).string());
  }
  EXPECT_EQ(service->resolvePersistent(destination, *primary, all).displayName, "Event");
  // A known destination in a location no longer permitted gets the same answer as an ID that was
  // never issued.
  EXPECT_EQ(service->acquireWriteURL(destination, *primary, {locations->primaryID()}).error(),
            MacFolderFailure::destinationInvalid);
  EXPECT_EQ(service->acquireWriteURL(UUID::random(), *primary, all).error(),
            MacFolderFailure::destinationInvalid);
  EXPECT_EQ(service->resolvePersistent(UUID::random(), *primary, all).error, "destinationInvalid");

  // A destination whose bookmark leads outside its location is refused.
  fs::create_directories(dir / "Elsewhere");
  // Put straight into the store, past the service, under the granted location's ID. Its folder
  // lies beside Granted, not below it, so the refusal must come from checking the resolved path
  // when access is requested.
  const auto stray = destinations->upsertMatching(granted, {"Elsewhere"}, dir / "Elsewhere", "Elsewhere", "x",
                                                  FolderBookmark::create(dir / "Elsewhere").value());
  EXPECT_EQ(service->acquireWriteURL(stray.id, *primary, all).error(),
            MacFolderFailure::destinationOutsideRoot);
  // The folder replaced by a link to somewhere else: never followed.
  fs::remove(grantedFolder / "Event");
  fs::create_directory_symlink(dir / "Elsewhere", grantedFolder / "Event");
  // This is the destination that was writable above; an ID once issued gives no lasting right to
  // whatever now stands at its path.
  EXPECT_FALSE(service->acquireWriteURL(destination, *primary, all));
}

TEST_F(MacFolderBrowseServiceTest, WalksRefuseNamesThatCouldClimbOut) {
  fs::create_directories(grantedFolder / "a");
  // The last name is built with an explicit length of 3. Built from the pointer alone it would
  // stop at the null byte and become "a", which is a valid name.
  for (const std::string& bad :
       std::vector<std::string>{"..", ".", "", "a/b", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_EQ(MacFolderBrowseService::walk({bad}, grantedFolder), std::nullopt) << bad;
  }
  EXPECT_EQ(MacFolderBrowseService::walk({"a"}, grantedFolder), grantedFolder / "a");
  // No components means the location's own folder, not a failure.
  EXPECT_EQ(MacFolderBrowseService::walk({}, grantedFolder), grantedFolder);
  EXPECT_TRUE(MacFolderBrowseService::isContained(grantedFolder / "a", grantedFolder));
  // GrantedX begins with the same text as Granted but is its sibling, so containment must compare
  // whole path components and not a string prefix.
  EXPECT_FALSE(MacFolderBrowseService::isContained(dir / "GrantedX", grantedFolder));
}

// Pairs each code with its text key. The last row is a code outside the known ones, which falls
// back to the destination_invalid text instead of yielding no message.
TEST(MacFolderBrowseReasonTest, EveryReasonHasItsRefusalText) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"unsupportedProtocol", "mac.error.folder_browse.unsupported"},
      {"unauthorized", "mac.error.not_paired"},
      {"invalidBrowseReference", "mac.error.folder_browse.invalid_reference"},
      {"locationUnavailable", "mac.folder.unavailable"},
      {"locationNeedsReselection", "mac.folder.needs_reselection"},
      {"folderGone", "mac.error.folder_browse.gone"},
      {"folderNotSelectable", "mac.error.folder_browse.not_selectable"},
      {"folderNotWritable", "mac.error.folder_browse.not_writable"},
      {"destinationInvalid", "mac.error.folder_browse.destination_invalid"},
      {"destinationOutsideRoot", "mac.error.folder_browse.outside_root"},
      {"somethingElse", "mac.error.folder_browse.destination_invalid"},
  };
  for (const auto& [code, key] : cases) {
    EXPECT_EQ(localizedTransferNackKey(code), key) << code;
    // Codes that map to no failure value skip this step; those that do must turn back into the
    // very same code.
    if (const auto failure = macFolderFailureFromCode(code)) {
      EXPECT_EQ(reasonCode(*failure), code);
    }
  }
  EXPECT_TRUE(isLoggableBrowseLine("write dest=12345678 reason=folderGone"));
  EXPECT_FALSE(isLoggableBrowseLine("transfer destID subfolder=none"));
}

}  // namespace
}  // namespace kelmora
