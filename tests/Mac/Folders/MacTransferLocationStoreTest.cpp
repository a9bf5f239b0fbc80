// Guards the library of folders phones may use against a folder added twice (the save folder, or the
// same path spelt differently), a lost folder picked again that becomes a second location and leaves
// the phones' permissions on the dead one, a folder nobody can write into taken into the library, and
// renewals that re-point a location at another location's folder or change its id.

#include "Mac/Folders/MacTransferLocationStore.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Kind = AddTransferLocationResult::Kind;

// Exercises the store of transfer locations on real folders in a sandbox: adding, listing,
// renewing and removing them. Tests act through the Library helper and read the outcome from
// results, rows or the records decoded from the defaults. A reload builds a new store over the
// same defaults, as a restart would, so it shows what was really saved. The localizer passed to
// the store puts "text:" before the key, which lets an expected message prove that the text went
// through it.
std::string localize(std::string_view key) {
  return "text:" + std::string(key);
}

// The sandbox comes first because the defaults file and the primary folder are initialised from
// its paths, and members are initialised in the order they are declared.
struct Library {
  test::XdgSandbox sandbox;
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "locations", sandbox.root() / "defaults.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  fs::path primaryFolder = sandbox.home() / "Pictures" / "Kelmora";
  std::unique_ptr<SecurityScopedFolderAccess> primary;
  std::unique_ptr<MacTransferLocationStore> store;

  Library() {
    fs::create_directories(primaryFolder);
    primary = std::make_unique<SecurityScopedFolderAccess>(primaryFolder.string(), std::nullopt);
    reload();
  }
  // Resets first so that the old store is destroyed before the new one reads the defaults; a plain
  // assignment would have both alive for a moment.
  void reload() {
    store.reset();
    store = std::make_unique<MacTransferLocationStore>(defaults, localize);
  }
  AddTransferLocationResult add(const fs::path& folder) { return store->addGranted(folder, *primary); }
  // Creates the folder as well as naming it. Tests that need a path to be missing, or taken by a
  // file, build it from sandbox.root() instead.
  fs::path folder(const std::string& name) {
    const fs::path path = sandbox.root() / name;
    fs::create_directories(path);
    return path;
  }
  // Decodes the saved bytes instead of asking the store, so it shows what a restart would find. No
  // saved data counts as no records.
  std::vector<TransferLocationRecord> stored() {
    const auto data = defaults->data(MacTransferLocationStore::grantedKey);
    if (!data) return {};
    auto json = nlohmann::json::parse(data->begin(), data->end());
    return json.get<std::vector<TransferLocationRecord>>();
  }
};

TEST(MacTransferLocationStore, AddingRecognisesTheSameFolderAndRefusesWhatCannotBeWritten) {
  Library library;
  const fs::path studio = library.folder("Studio");
  const auto added = library.add(studio);
  ASSERT_EQ(added.kind, Kind::added);
  const UUID primaryID = library.store->primaryID();

  std::ofstream(library.sandbox.root() / "file") << "x";
  // "Cafe\u0301" and "Caf\u00e9" name one folder for the user.
  library.folder("Caf\xc3\xa9");
  // Added under the single-character spelling. The table below picks it with "e" plus a combining
  // accent, different bytes for which no folder was created, so the match has to come from
  // comparing normalised names.
  const auto cafe = library.add(library.sandbox.root() / "Caf\xc3\xa9");
  ASSERT_EQ(cafe.kind, Kind::added);

  // Each expected value is a whole result, so the ID or message is compared along with the kind.
  // Appending "" to a path adds a trailing slash: studio / "." / "" gives "Studio/./", which must
  // still be recognised as Studio.
  struct Case {
    const char* name;
    fs::path picked;
    AddTransferLocationResult expected;
  } cases[] = {
      {"the save folder", library.primaryFolder, AddTransferLocationResult::alreadyPresent(primaryID)},
      {"the save folder, spelt with a trailing slash", library.primaryFolder / "",
       AddTransferLocationResult::alreadyPresent(primaryID)},
      {"a working location, spelt with a dot", studio / "." / "",
       AddTransferLocationResult::alreadyPresent(added.id)},
      {"a location's decomposed spelling", library.sandbox.root() / "Cafe\xcc\x81",
       AddTransferLocationResult::alreadyPresent(cafe.id)},
      {"a file", library.sandbox.root() / "file",
       AddTransferLocationResult::rejected("text:mac.folder.needs_reselection")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(library.add(c.picked), c.expected) << c.name;
  }
  // None of the picks in the table left a trace: the list holds the primary and then the two added
  // folders, in the order they were added.
  EXPECT_EQ(library.store->allLocationIDs(), (std::vector<UUID>{primaryID, added.id, cafe.id}));

  // A folder inside a location, or around one, is a location of its own.
  const auto inside = library.add(library.folder("Studio/Weddings"));
  EXPECT_EQ(inside.kind, Kind::added);
  EXPECT_NE(inside.id, added.id);
  // Studio, the accented folder and Weddings. The primary is listed by the store but has no record
  // under this key.
  EXPECT_EQ(library.stored().size(), 3u);
  EXPECT_EQ(library.stored().at(0).displayName, "Studio");
  EXPECT_TRUE(library.stored().at(0).bookmarkData.has_value());
}

TEST(MacTransferLocationStore, RowsShowThePrimaryFirstAndWhyALocationCannotBeUsed) {
  Library library;
  const fs::path card = library.folder("Card");
  const auto added = library.add(card);
  ASSERT_EQ(added.kind, Kind::added);
  auto rows = library.store->rows(*library.primary);
  ASSERT_EQ(rows.size(), 2u);
  // The fourth value is true for the primary row and false for the granted one; the last two say
  // that nothing is wrong and no renewal is needed.
  EXPECT_EQ(rows[0], (TransferLocationRow{library.store->primaryID(), "Kelmora",
                                          library.primaryFolder.string(), true, std::nullopt, false}));
  EXPECT_EQ(rows[1], (TransferLocationRow{added.id, "Card", card.string(), false, std::nullopt, false}));

  // A file took the folder's place: the row says so once checked again.
  fs::remove_all(card);
  std::ofstream(card) << "x";
  library.store->refreshGrantedAccess();
  rows = library.store->rows(*library.primary);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[1].availabilityNote.has_value());
  EXPECT_EQ(rows[1].availabilityNote, "text:mac.folder.unavailable");
  // Unavailable is kept apart from needing renewal: the folder may return to its path, so the user
  // is not asked to choose again.
  EXPECT_FALSE(rows[1].needsRenewal);

  // A bookmark that can never resolve again asks for the folder to be chosen anew.
  const std::string json = std::string(R"([{"id":")") + added.id.string() +
                           R"(","displayName":"Card","pathHint":")" + card.string() +
                           R"(","bookmarkData":"e3g="}])";
  // Replaces the saved record but keeps the ID, then reloads so the store reads it. The file still
  // stands at the card's path, yet the note changes, so here the bookmark's state outweighs what
  // is on disk.
  library.defaults->setData(MacTransferLocationStore::grantedKey, Defaults::Bytes(json.begin(), json.end()));
  library.reload();
  rows = library.store->rows(*library.primary);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].availabilityNote, "text:mac.folder.needs_reselection");
  EXPECT_TRUE(rows[1].needsRenewal);
}

TEST(MacTransferLocationStore, ALostFolderPickedAgainRenewsTheFirstLocationOfThatPath) {
  Library library;
  const fs::path shoot = library.sandbox.root() / "Shoot";
  const UUID first = *UUID::parse("A0000000-0000-4000-8000-000000000000");
  const UUID second = *UUID::parse("B0000000-0000-4000-8000-000000000000");
  // Two records of a folder that is not there while the library loads.
  const std::string json = std::string(R"([{"id":")") + first.string() +
                           R"(","displayName":"Old","pathHint":")" + shoot.string() + R"("},{"id":")" +
                           second.string() + R"(","displayName":"Old too","pathHint":")" + shoot.string() +
                           R"("}])";
  library.defaults->setData(MacTransferLocationStore::grantedKey, Defaults::Bytes(json.begin(), json.end()));
  library.reload();
  // Made only after the reload, so both records were loaded as lost when the folder is picked
  // again.
  fs::create_directories(shoot);

  // The kind is "added" even though no record was created. Callers must go by the ID, which is the
  // old one, so permissions tied to it carry on.
  EXPECT_EQ(library.add(shoot), AddTransferLocationResult::added(first)) << "renewed, same id";
  const auto records = library.stored();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, first);
  EXPECT_EQ(records[0].displayName, "Shoot");
  EXPECT_TRUE(records[0].bookmarkData.has_value()) << "the new choice's bookmark";
  EXPECT_EQ(records[1].displayName, "Old too") << "the second keeps its place and record";
  // The first record works again and now claims the path, so another pick does not go on to renew
  // the second.
  EXPECT_EQ(library.add(shoot), AddTransferLocationResult::alreadyPresent(first));
}

TEST(MacTransferLocationStore, RenewingKeepsTheIdAndNeverTakesAnotherLocationsFolder) {
  Library library;
  const auto a = library.add(library.folder("A"));
  const auto b = library.add(library.folder("B"));
  const UUID unknown = *UUID::parse("C0000000-0000-4000-8000-000000000000");
  const auto needsReselection = AddTransferLocationResult::rejected("text:mac.folder.needs_reselection");

  // X is a good, writable folder, so the refusal is about the location: the primary cannot be
  // renewed this way, nor can an ID the store does not hold.
  EXPECT_EQ(library.store->reauthorize(library.store->primaryID(), library.folder("X")), needsReselection);
  EXPECT_EQ(library.store->reauthorize(unknown, library.folder("X")), needsReselection);
  EXPECT_EQ(library.store->reauthorize(a.id, library.sandbox.root() / "B"),
            AddTransferLocationResult::alreadyPresent(b.id));
  std::ofstream(library.sandbox.root() / "file") << "x";
  EXPECT_EQ(library.store->reauthorize(a.id, library.sandbox.root() / "file"), needsReselection);
  EXPECT_EQ(library.stored().at(0).displayName, "A") << "a refused renewal keeps the old record";

  EXPECT_EQ(library.store->reauthorize(a.id, library.folder("Renamed")),
            AddTransferLocationResult::added(a.id));
  const auto rows = library.store->rows(*library.primary);
  ASSERT_EQ(rows.size(), 3u);
  // The renewed location keeps its place ahead of B as well as its ID. A count of three also shows
  // that X never became a location.
  EXPECT_EQ(rows[1].id, a.id);
  EXPECT_EQ(rows[1].displayName, "Renamed");
  EXPECT_EQ(rows[1].pathCaption, (library.sandbox.root() / "Renamed").string());

  // Removing: the primary never, anything else from the list and the stored bytes.
  const auto before = library.defaults->data(MacTransferLocationStore::grantedKey);
  library.store->removeGranted(library.store->primaryID());
  EXPECT_EQ(library.defaults->data(MacTransferLocationStore::grantedKey), before);
  library.store->removeGranted(a.id);
  // Without a reload the list could be right in memory while the record was still saved.
  library.reload();
  EXPECT_EQ(library.store->allLocationIDs(), (std::vector<UUID>{library.store->primaryID(), b.id}));
}

}  // namespace
}  // namespace kelmora
