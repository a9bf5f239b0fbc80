// Guards against a duplicated shooting that still shares identity with its source: photo keys kept
// (the two shootings then share review flags and one's deletion forgets the other's marks), a
// per-photo map or an ID inside a version, trash, residue or culling record left under the old key
// (lost at the next load), a participant still shown connected, a name not numbered, or a copy taken
// into the store without its file and originals read back, or reported copied when the store did not
// keep it; and against a copy into another library
// that loses data: a source deleted with a foreign file in it or with the moved copy, a shooting from
// an outside folder that cannot come home, a kept copy missing from the store, references left behind.
#include "Mac/LiveShooting/ShootingLibraryTransfer.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Builds a photo whose file name follows from its ID, "p1" giving "p1.jpg". The helpers that write
// originals rely on this.
LiveShootingPhoto photo(const UUID& sessionID, const std::string& id) {
  LiveShootingPhoto p;
  p.photoID = id;
  p.sessionID = sessionID;
  p.sourceDeviceID = "phone";
  p.filename = id + ".jpg";
  p.committedName = id + ".jpg";
  p.receivedAt = Date::fromSecondsSince1970(1'700'000'000);
  return p;
}

// A shooting whose two photos ("old-photo-a", "old-photo-b") appear in every place a photo ID can.
LiveShootingSession everywhere() {
  auto s = test::makeShooting("Wedding", 1'000);
  const std::string a = "old-photo-a", b = "old-photo-b";
  s.photos = {photo(s.sessionID, a), photo(s.sessionID, b)};
  // Connected on purpose: the copy has to show this participant as disconnected.
  s.participants = {{"phone", "person", "Anna", LiveShootingConnectionState::connected, Date(), Date()}};
  s.reviews.emplace();
  (*s.reviews)[a] = PortableShootingReview{true, false, 4, std::nullopt, false};
  (*s.reviews)["ghost"] = PortableShootingReview{false, true, 0, std::nullopt, false};  // names no photo
  s.edits.emplace();  // empty: absent in the copy
  s.crops.emplace();
  (*s.crops)[b] = PhotoCropGeometry{};
  s.selections.emplace();
  (*s.selections)[a] = PortablePhotoSelection{};
  s.photoAttributes.emplace();
  (*s.photoAttributes)[b] = LiveShootingPhotoAttributeMap{};
  // The ID stands both as the map key and inside the record, and the copy has to change both
  // together.
  s.attributeCaptureResidues.emplace();
  (*s.attributeCaptureResidues)[a] =
      LiveShootingAttributeCaptureResidue{a, std::nullopt, {}, "photoNotFound"};
  ShootingPhotoVersion version;
  version.versionID = UUID::random();
  version.photoID = a;
  // This path contains the old ID but is a file name, and files keep their names in a copy. The
  // later text search looks for the ID in quotes, so the path does not match.
  version.relativeFilePath = "Originals/" + a + ".jpg";
  version.isOriginal = true;
  s.photoVersions.emplace();
  (*s.photoVersions)[a] = {version};
  s.preferredVersionIDs.emplace();
  (*s.preferredVersionIDs)[a] = version.versionID;
  // The trashed version belongs to the other photo, so a copy that gave both photos the same new
  // ID would be noticed.
  ShootingTrashedPhotoVersion trashed;
  trashed.version = version;
  trashed.version.versionID = UUID::random();
  trashed.version.photoID = b;
  trashed.version.isOriginal = false;
  s.trashedPhotoVersions = std::vector{trashed};
  // Holds photo IDs in each shape a decision has here: single fields, lists, and the keys of a
  // map.
  PhotoSelectionDecision decision;
  decision.id = UUID::random();
  decision.favoriteID = a;
  decision.challengerID = b;
  decision.favoriteIDBefore = a;
  decision.queueBefore = {b};
  decision.contendersBefore = {a};
  decision.selectionsBefore = PhotoSelectionMap{{b, PortablePhotoSelection{}}};
  PhotoSelectionCursor cursor;
  cursor.id = UUID::random();
  cursor.favoriteID = a;
  cursor.queue = {b};
  cursor.participants = {a, b};
  cursor.contenders = {a};
  cursor.eliminated = {b};
  cursor.arrivals = {b};
  // The same decision goes into both lists, since rewriting one would still leave old IDs in the
  // other.
  cursor.decisions = {decision};
  cursor.archive = {decision};
  // "group-key" and "comparison-key" are not photo IDs. The test looks the records up under the
  // same keys in the copy, so these keys must stay as they are.
  s.selectionCursors = std::map<std::string, PhotoSelectionCursor>{{"group-key", cursor}};
  PhotoComparisonDefinition comparison;
  comparison.participantIDs = {a, b};
  s.selectionComparisons = std::map<std::string, PhotoComparisonDefinition>{{"comparison-key", comparison}};
  return s;
}

// The shooting placed in the library at `root`, each original holding its photo's ID as its bytes.
fs::path placeWithOriginals(const fs::path& root, const LiveShootingSession& shooting) {
  const fs::path container = test::placeShooting(root, shooting);
  fs::create_directories(container / "Originals");
  // With the photo's ID as content, an original copied under the wrong name shows up in a plain
  // text comparison.
  for (const auto& p : shooting.photos) {
    EXPECT_TRUE(
        FileSystem::writeAtomically(container / "Originals" / p.committedName, std::string_view(p.photoID)));
  }
  return container;
}

TEST(ShootingLibraryTransfer, AnIndependentSessionLeavesNoOldPhotoKeyAnywhereInItsFile) {
  const LiveShootingSession source = everywhere();
  const LiveShootingSession copy =
      ShootingLibraryTransfer::independentSession(source, Date::fromSecondsSince1970(9));
  EXPECT_NE(copy.sessionID, source.sessionID);
  EXPECT_EQ(copy.state, LiveShootingLifecycle::ended);
  EXPECT_EQ(copy.updatedAt, Date::fromSecondsSince1970(9));
  EXPECT_EQ(copy.participants.at(0).connectionState, LiveShootingConnectionState::disconnected);
  ASSERT_EQ(copy.photos.size(), 2u);
  // The new IDs are random, so they are taken by position: the copy must keep the photos in the
  // order of the source. All checks below depend on this pairing of a and b.
  const std::string a = copy.photos[0].photoID, b = copy.photos[1].photoID;
  for (const auto& p : copy.photos) {
    EXPECT_EQ(p.photoID.size(), 36u);
    // Parsing and printing again must give the same text. An ID that does not parse falls back to
    // the default UUID, whose text differs from it, so the check fails instead of reading an empty
    // result.
    EXPECT_EQ(UUID::parse(p.photoID).value_or(UUID()).string(), p.photoID) << "canonical upper-case text";
    EXPECT_EQ(p.sessionID, copy.sessionID);
  }
  EXPECT_EQ(copy.photos[0].committedName, "old-photo-a.jpg") << "files keep their names";

  // The written file is the proof: no old key survives in any map or record, the ghost key stays.
  const auto text = ShootingStorageEngine::encode(copy);
  // Searching the encoded text also covers fields that this test does not name one by one.
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("\"old-photo-a\""), std::string::npos) << *text;
  EXPECT_EQ(text->find("\"old-photo-b\""), std::string::npos) << *text;
  // "ghost" belongs to no photo, so there is no new ID to map it to. The entry is carried over
  // rather than dropped.
  EXPECT_NE(text->find("\"ghost\""), std::string::npos);
  EXPECT_FALSE(copy.edits) << "an empty map becomes absent";
  EXPECT_EQ(copy.reviews->at(a), source.reviews->at("old-photo-a"));
  EXPECT_EQ(copy.photoVersions->at(a).at(0).photoID, a);
  EXPECT_EQ(copy.trashedPhotoVersions->at(0).version.photoID, b);
  EXPECT_EQ(copy.attributeCaptureResidues->at(a).photoID, a);
  const auto& cursor = copy.selectionCursors->at("group-key");
  EXPECT_EQ(cursor.favoriteID, a);
  EXPECT_EQ(cursor.archive.at(0).selectionsBefore->count(b), 1u);
  EXPECT_EQ(copy.selectionComparisons->at("comparison-key").participantIDs, (std::vector<std::string>{a, b}));

  // A shooting without photos or maps must pass through as well, with the absent maps staying
  // absent.
  const LiveShootingSession empty =
      ShootingLibraryTransfer::independentSession(test::makeShooting("E", 1), Date());
  EXPECT_TRUE(empty.photos.empty());
  EXPECT_FALSE(empty.reviews);
}

TEST(ShootingLibraryTransfer, DuplicateNamesTakeTheFirstFreeNumber) {
  const std::string dash = " \xE2\x80\x93 ";
  struct Case {
    std::set<std::string> existing;
    std::string name;
  };
  // The fourth row has a gap: "Copy" and "Copy 3" are taken, so the answer is "Copy 2", not one
  // above the highest. The third row shows that the source's own name need not be in the set.
  const Case cases[] = {
      {{"Wedding"}, "Wedding" + dash + "Copy"},
      {{"Wedding", "Wedding" + dash + "Copy"}, "Wedding" + dash + "Copy 2"},
      {{"Wedding" + dash + "Copy", "Wedding" + dash + "Copy 2"}, "Wedding" + dash + "Copy 3"},
      {{"Wedding" + dash + "Copy", "Wedding" + dash + "Copy 3"}, "Wedding" + dash + "Copy 2"},
      {{"wedding" + dash + "copy"}, "Wedding" + dash + "Copy"},  // case counts
  };
  for (const auto& c : cases) {
    // The word for the copy is passed in with its leading space; it is joined to the name as it
    // stands.
    EXPECT_EQ(ShootingLibraryTransfer::duplicateDisplayName("Wedding", c.existing, " Copy"), c.name);
  }
}

TEST(ShootingLibraryTransfer, ADuplicateIsReadBackWithItsOriginalsUnderNewKeysAndTheSourceUntouched) {
  test::TempDir dir;
  LiveShootingSession source = everywhere();
  const fs::path container = placeWithOriginals(dir.path(), source);
  LiveShootingStore store(LiveShootingStore::Locations{dir.path(), std::nullopt});
  const std::string before = test::readText(container / "shooting.json");  // as the store's load left it

  auto copy = ShootingLibraryTransfer::duplicate(store, source.sessionID, " Copy");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "Wedding \xE2\x80\x93 Copy");
  // The copy's folder is named after its new session ID, beside the source's folder in the same
  // library.
  const fs::path copied = dir / "Shootings" / copy->sessionID.string();
  const auto onDisk = test::readShootingFile(copied / "shooting.json");
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->photos.size(), 2u);
  EXPECT_NE(onDisk->photos[0].photoID, "old-photo-a");
  // The map must be keyed by the photo's new ID in the file on disk, not just in the value that
  // duplicate() returned.
  EXPECT_TRUE(onDisk->photoVersions->contains(onDisk->photos[0].photoID)) << "versions follow: not orphans";
  // The file keeps its old name and content; what ties it to the new photo ID is the committed
  // name in the record.
  EXPECT_EQ(test::readText(copied / "Originals" / "old-photo-a.jpg"), "old-photo-a");
  EXPECT_EQ(test::readText(container / "shooting.json"), before) << "the source is never changed";
  EXPECT_EQ(store.session(copy->sessionID)->photos.size(), 2u);

  // The first copy is now in the store, so its name counts as taken and the second gets the number
  // 2.
  auto second = ShootingLibraryTransfer::duplicate(store, source.sessionID, " Copy");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->name, "Wedding \xE2\x80\x93 Copy 2");
}

// The copy was written and read back, but the store could not keep it: no copy is reported, and none is
// left behind to turn up as a shooting nobody asked for at the next start.
TEST(ShootingLibraryTransfer, ADuplicateTheStoreCannotSaveIsRemovedAndReportedAsFailed) {
  test::TempDir dir;
  LiveShootingSession source = everywhere();
  const fs::path container = placeWithOriginals(dir.path(), source);
  LiveShootingStore store(LiveShootingStore::Locations{dir.path(), std::nullopt});
  int writes = 0;
  {
    // The copy's own write goes through; the store's save of it fails.
    test::ScopedFileFault refused({FileOperation::rename, EIO, "shooting.json", 1, -1, [&] { ++writes; }});
    // The fault lasts until the end of this block, so the checks after it read the disk
    // undisturbed.
    auto copy = ShootingLibraryTransfer::duplicate(store, source.sessionID, " Copy");
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error(), StoreError::copyFailed);
  }
  // Shows that the fault was reached. With zero, the failure above would have had some other cause
  // and the test would prove nothing about the save.
  EXPECT_GE(writes, 1);
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(dir / "Shootings"))
    folders.push_back(entry.path().filename());
  // Comparing the whole folder listing, not just looking for the copy's ID, also catches a
  // half-built folder left under some other name.
  EXPECT_EQ(folders, std::vector<std::string>{source.sessionID.string()});
  EXPECT_EQ(store.sessions().size(), 1u);
}

// A version, edit or trashed file that could not be copied is data the copy lacks: no duplicate is
// reported, and none is left behind.
TEST(ShootingLibraryTransfer, ADuplicateMissingAFileOfItsVersionsEditsOrTrashFails) {
  // Each folder gets its own library and its own fault, so one that is copied without checking
  // cannot hide behind another that fails.
  for (const char* folder : {"Versions", "Edits", "Trash"}) {
    SCOPED_TRACE(folder);
    test::TempDir dir;
    LiveShootingSession source = everywhere();
    const fs::path container = placeWithOriginals(dir.path(), source);
    ASSERT_TRUE(FileSystem::createDirectories(container / folder / "old-photo-a"));
    // No record in the shooting names v1.jpg. The copy has to notice the loss from copying the
    // folder itself, not from looking up its versions.
    ASSERT_TRUE(
        FileSystem::writeAtomically(container / folder / "old-photo-a" / "v1.jpg", std::string_view("v")));
    LiveShootingStore store(LiveShootingStore::Locations{dir.path(), std::nullopt});
    {
      // A full disk, but only for paths under this folder's old-photo-a. The originals and the
      // shooting file can still be written, so the failure comes from this one file.
      test::ScopedFileFault full({FileOperation::write, ENOSPC, std::string(folder) + "/old-photo-a/"});
      auto copy = ShootingLibraryTransfer::duplicate(store, source.sessionID, " Copy");
      ASSERT_FALSE(copy);
      EXPECT_EQ(copy.error(), StoreError::copyFailed);
    }
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(dir / "Shootings"))
      folders.push_back(entry.path().filename());
    EXPECT_EQ(folders, std::vector<std::string>{source.sessionID.string()});
    // The cleanup after the failure must remove the copy's files and leave the source's alone.
    EXPECT_EQ(test::readText(container / folder / "old-photo-a" / "v1.jpg"), "v");
  }
}

// A store on a library package, another package, and shootings with one original each.
struct LibraryCopyWorld {
  // The initializers run in this order: the folder, the two package paths, their manifests, then
  // the store. The store must come after the manifest of the library it opens.
  test::TempDir dir;
  fs::path root = dir / "Home.kelmoralibrary";
  fs::path other = dir / "Archive.kelmoralibrary";
  KelmoraLibraryManifest own = *LibraryManifestStorage::ensure(root);
  KelmoraLibraryManifest archive = *LibraryManifestStorage::ensure(other);
  // The store is opened on `root`; `other` is known to the tests by its path and is not this
  // store's library.
  LiveShootingStore store{{root, std::nullopt}};

  // Replaces the photos with a single "p1", which matches the p1.jpg that writeOriginal puts on
  // disk.
  static LiveShootingSession withOriginal(LiveShootingSession s) {
    s.photos = {photo(s.sessionID, "p1")};
    return s;
  }
  // ASSERT_TRUE leaves the function by a plain return, so it needs a void function. The helpers
  // below return values and use EXPECT_TRUE instead.
  static void writeOriginal(const fs::path& container) {
    fs::create_directories(container / "Originals");
    ASSERT_TRUE(FileSystem::writeAtomically(container / "Originals" / "p1.jpg", std::string_view("jpeg")));
  }
  UUID inLibrary(const std::string& name) {
    auto s = withOriginal(test::makeShooting(name, 1'000));
    // The save comes first because the store then knows the shooting's container, which the next
    // line asks for and dereferences.
    EXPECT_TRUE(store.save(s));
    writeOriginal(*store.places().containerFolder(s.sessionID));
    return s.sessionID;
  }
  // A shooting kept in an outside folder, located by the store.
  std::pair<UUID, fs::path> outside(const std::string& name) {
    auto s = withOriginal(test::makeShooting(name, 1'000));
    // Set before the file is written, so the shooting on disk already describes itself as kept in
    // an outside folder.
    s.storage = ShootingStorageRecord{1, ShootingStorageKind::externalFolder};
    const fs::path folder = dir / "Card" / name;
    EXPECT_TRUE(ShootingStorageEngine::writeShooting(s, folder));
    writeOriginal(folder);
    // Comes last: by now the folder holds a readable shooting file and its original, which is what
    // the store is pointed at.
    EXPECT_TRUE(store.places().locateExternal(s.sessionID, folder, false));
    return {s.sessionID, folder};
  }
};

TEST(ShootingLibraryTransfer, AShootingFromAnOutsideFolderMovesHomeKeepingItsUUID) {
  LibraryCopyWorld world;
  auto [id, folder] = world.outside("Card shoot");
  // A move takes two calls. This one makes the copy and returns a receipt; the store goes on using
  // the outside folder until deleteTransferSource is called with that receipt.
  auto receipt = ShootingLibraryTransfer::copyShootingToLibrary(world.store, id, world.root);
  ASSERT_TRUE(receipt);
  const fs::path home = world.root / "Shootings" / id.string();
  EXPECT_EQ(receipt->destinationContainer, home);
  EXPECT_EQ(test::readText(home / "Originals" / "p1.jpg"), "jpeg");
  EXPECT_EQ(world.store.places().storageStatus(id).kind, ShootingStorageKind::externalFolder)
      << "not yet moved";

  ASSERT_TRUE(ShootingLibraryTransfer::deleteTransferSource(world.store, *receipt));
  EXPECT_FALSE(fs::exists(folder)) << "the outside folder held nothing else";
  EXPECT_EQ(test::readText(home / "Originals" / "p1.jpg"), "jpeg") << "the moved copy stays";
  auto moved = world.store.session(id);
  ASSERT_TRUE(moved);
  // The stored record must change too, not just the path: it was written as an external folder and
  // the copy brought it along.
  EXPECT_EQ(moved->storage->kind, ShootingStorageKind::kelmoraLibrary);
  EXPECT_EQ(world.store.places().shootingContainerURL(id), home);
  const auto access = world.store.places().accessEntry(id);
  // Either outcome is accepted: no access entry at all, or one that already describes the library.
  EXPECT_TRUE(!access || access->kind == ShootingStorageKind::kelmoraLibrary) << "the folder's access went";

  // A later store on the same library still finds it: the move left no tombstone or stale record.
  LiveShootingStore reopened({world.root, std::nullopt});
  EXPECT_TRUE(reopened.session(id));
}

TEST(ShootingLibraryTransfer, AMoveWhoseCopiedNamesCannotBeMadeDurableFailsAndKeepsItsSource) {
  LibraryCopyWorld world;
  auto [id, folder] = world.outside("Card shoot");
  {
    // The copied original's own sync goes through; the sync of the folder that names it does not.
    test::ScopedFileFault refused(
        {FileOperation::fsync, EIO, ".migrating-" + id.string() + "/Originals", /*skip=*/1});
    auto receipt = ShootingLibraryTransfer::copyShootingToLibrary(world.store, id, world.root);
    EXPECT_FALSE(receipt);
  }
  // The failure comes before the copy is installed, so the final folder must not exist, and the
  // store still points at the outside folder.
  EXPECT_FALSE(fs::exists(world.root / "Shootings" / id.string()));
  EXPECT_EQ(test::readText(folder / "Originals" / "p1.jpg"), "jpeg");
  EXPECT_EQ(world.store.places().shootingContainerURL(id), folder);
}

TEST(ShootingLibraryTransfer, DeletingTheSourceRefusesAForeignFileAndAFolderAlreadyGone) {
  LibraryCopyWorld world;
  auto [id, folder] = world.outside("Card shoot");
  auto receipt = ShootingLibraryTransfer::copyShootingToLibrary(world.store, id, world.root);
  ASSERT_TRUE(receipt);
  // The foreign file arrives after the copy was made, so the check for it has to happen at
  // deletion; the receipt cannot know about it.
  ASSERT_TRUE(FileSystem::writeAtomically(folder / "notes.txt", std::string_view("mine")));
  EXPECT_FALSE(ShootingLibraryTransfer::deleteTransferSource(world.store, *receipt));
  EXPECT_EQ(test::readText(folder / "notes.txt"), "mine");
  // The refusal is for the whole folder. Deleting the known files and leaving notes.txt behind
  // would already fail here.
  EXPECT_EQ(test::readText(folder / "Originals" / "p1.jpg"), "jpeg");
  EXPECT_TRUE(fs::exists(receipt->destinationContainer)) << "both copies remain";
  EXPECT_EQ(world.store.places().storageStatus(id).kind, ShootingStorageKind::externalFolder);

  const UUID library = world.inLibrary("Studio");
  auto copied = ShootingLibraryTransfer::copyShootingToLibrary(world.store, library, world.other);
  ASSERT_TRUE(copied);
  // The source vanishes without the store knowing. Deletion must then report failure instead of
  // counting the missing folder as done and dropping the session.
  fs::remove_all(copied->sourceContainer);
  EXPECT_FALSE(ShootingLibraryTransfer::deleteTransferSource(world.store, *copied));
  EXPECT_TRUE(world.store.session(library)) << "the store entry stays";
}

TEST(ShootingLibraryTransfer, KeepingBothEntersTheStoreOnlyForItsOwnLibrary) {
  LibraryCopyWorld world;
  const UUID library = world.inLibrary("Studio");
  auto receipt = ShootingLibraryTransfer::copyShootingToLibrary(world.store, library, world.other);
  ASSERT_TRUE(receipt);
  const auto before = world.store.sessions().size();
  // Keeping both gives the copy a new session ID, since two shootings with one ID could not be
  // told apart.
  auto kept = ShootingLibraryTransfer::keepTransferCopy(world.store, *receipt);
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->sessionID, library);
  // The copy lies in the other library, which this store does not list, so the number of sessions
  // must not change.
  EXPECT_EQ(world.store.sessions().size(), before);
  EXPECT_TRUE(fs::exists(world.other / "Shootings" / kept->sessionID.string() / "Originals" / "p1.jpg"));
  // The container named in the receipt is gone, as the kept copy now stands under its new ID. The
  // receipt is therefore used up.
  EXPECT_FALSE(fs::exists(receipt->destinationContainer));

  auto [outsideID, folder] = world.outside("Card shoot");
  // The same call with the store's own library as the target: this time the kept copy must appear
  // in the store.
  auto home = ShootingLibraryTransfer::copyShootingToLibrary(world.store, outsideID, world.root);
  ASSERT_TRUE(home);
  auto keptHome = ShootingLibraryTransfer::keepTransferCopy(world.store, *home);
  ASSERT_TRUE(keptHome);
  auto listed = world.store.session(keptHome->sessionID);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->photos.size(), 1u);
  // The photo has a new ID as well, while its file is still p1.jpg, as with a duplicate.
  EXPECT_NE(listed->photos[0].photoID, "p1");
  EXPECT_EQ(world.store.places().storageStatus(outsideID).kind, ShootingStorageKind::externalFolder);
  EXPECT_TRUE(fs::exists(folder / "Originals" / "p1.jpg"));

  // The first keep already used up the receipt's container; with the kept folder removed too, a
  // second keep has nothing to work on and must report storageUnavailable.
  fs::remove_all(world.other / "Shootings" / kept->sessionID.string());
  auto gone = ShootingLibraryTransfer::keepTransferCopy(world.store, *receipt);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), StoreError::storageUnavailable);
}

TEST(ShootingLibraryTransfer, TheActiveLibraryIsKnownByPathOrByIDAndTakesNoShootingOfItsOwn) {
  LibraryCopyWorld world;
  const UUID library = world.inLibrary("Studio");
  const fs::path twin = world.dir / "Twin.kelmoralibrary";  // another path, the active library's ID
  fs::create_directories(twin);
  // Copying the manifest gives the twin the active library's ID, so comparing paths alone would
  // take it for a different library.
  fs::copy_file(world.root / "library.json", twin / "library.json");
  const fs::path noPackage = world.dir / "Plain";
  fs::create_directories(noPackage);
  // The manifest is a valid one from another library, but the folder's name lacks the package
  // extension. A manifest alone must not make a folder a target.
  fs::copy_file(world.other / "library.json", noPackage / "library.json");
  const std::vector<std::pair<fs::path, StoreError>> refusals = {
      {world.root, StoreError::alreadyInLibrary},
      {twin, StoreError::alreadyInLibrary},
      {noPackage, StoreError::storageUnavailable},
  };
  for (const auto& [target, error] : refusals) {
    auto result = ShootingLibraryTransfer::copyShootingToLibrary(world.store, library, target);
    ASSERT_FALSE(result) << target;
    // The error is a variant. std::get throws if it holds something other than a StoreError, so
    // the kind of error is checked along with its value.
    EXPECT_EQ(std::get<StoreError>(result.error()), error) << target;
    // The root is left out because the shooting itself lives there; for the other targets a folder
    // under this ID would be a leftover of the refused copy.
    EXPECT_FALSE(fs::exists(target / "Shootings" / library.string()) && target != world.root) << target;
  }
}

TEST(ShootingLibraryTransfer, SelectedReferencesGoAlongAndOneThatCannotFailsTheCopy) {
  LibraryCopyWorld world;
  const UUID present = UUID::random(), missing = UUID::random();
  // Only `present` gets a folder; `missing` exists as nothing but an ID in the shooting's
  // selection.
  fs::create_directories(world.root / "References" / present.string());
  ASSERT_TRUE(FileSystem::writeAtomically(world.root / "References" / present.string() / "reference.json",
                                          std::string_view("{}")));
  const UUID library = world.inLibrary("Studio");
  auto s = *world.store.session(library);
  s.selectedReferenceIDs = std::vector{present, missing};
  // The copy is asked for by ID, so the changed selection has to be saved in the store before the
  // copy starts.
  ASSERT_TRUE(world.store.save(s));

  ASSERT_TRUE(ShootingLibraryTransfer::copyShootingToLibrary(world.store, library, world.other))
      << "a reference whose folder is gone counts as done";
  EXPECT_EQ(test::readText(world.other / "References" / present.string() / "reference.json"), "{}");

  const fs::path third = world.dir / "Third.kelmoralibrary";
  ASSERT_TRUE(LibraryManifestStorage::ensure(third));
  // A plain file occupies the name where the folder for references has to go, so `present` cannot
  // be copied. Unlike a reference that is missing at the source, this one exists and would be
  // lost.
  ASSERT_TRUE(FileSystem::writeAtomically(third / "References", std::string_view("a file, not a folder")));
  auto failed = ShootingLibraryTransfer::copyShootingToLibrary(world.store, library, third);
  ASSERT_FALSE(failed);
  EXPECT_EQ(std::get<StoreError>(failed.error()), StoreError::copyFailed);
  EXPECT_FALSE(fs::exists(third / "Shootings" / library.string())) << "the installed copy is removed";
}

}  // namespace
}  // namespace kelmora
