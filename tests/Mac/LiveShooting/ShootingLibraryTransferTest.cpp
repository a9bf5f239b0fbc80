// Guards against a duplicated shooting that still shares identity with its source: photo keys kept
// (the two shootings then share review flags and one's deletion forgets the other's marks), a
// per-photo map or an ID inside a version, trash, residue or culling record left under the old key
// (lost at the next load), a participant still shown connected, a name not numbered, or a copy taken
// into the store without its file and originals read back.
#include "Mac/LiveShooting/ShootingLibraryTransfer.hpp"

#include <gtest/gtest.h>

#include "Mac/Store/ShootingStorageEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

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
  s.attributeCaptureResidues.emplace();
  (*s.attributeCaptureResidues)[a] =
      LiveShootingAttributeCaptureResidue{a, std::nullopt, {}, "photoNotFound"};
  ShootingPhotoVersion version;
  version.versionID = UUID::random();
  version.photoID = a;
  version.relativeFilePath = "Originals/" + a + ".jpg";
  version.isOriginal = true;
  s.photoVersions.emplace();
  (*s.photoVersions)[a] = {version};
  s.preferredVersionIDs.emplace();
  (*s.preferredVersionIDs)[a] = version.versionID;
  ShootingTrashedPhotoVersion trashed;
  trashed.version = version;
  trashed.version.versionID = UUID::random();
  trashed.version.photoID = b;
  trashed.version.isOriginal = false;
  s.trashedPhotoVersions = std::vector{trashed};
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
  cursor.decisions = {decision};
  cursor.archive = {decision};
  s.selectionCursors = std::map<std::string, PhotoSelectionCursor>{{"group-key", cursor}};
  PhotoComparisonDefinition comparison;
  comparison.participantIDs = {a, b};
  s.selectionComparisons = std::map<std::string, PhotoComparisonDefinition>{{"comparison-key", comparison}};
  return s;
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
  const std::string a = copy.photos[0].photoID, b = copy.photos[1].photoID;
  for (const auto& p : copy.photos) {
    EXPECT_EQ(p.photoID.size(), 36u);
    EXPECT_EQ(UUID::parse(p.photoID).value_or(UUID()).string(), p.photoID) << "canonical upper-case text";
    EXPECT_EQ(p.sessionID, copy.sessionID);
  }
  EXPECT_EQ(copy.photos[0].committedName, "old-photo-a.jpg") << "files keep their names";

  // The written file is the proof: no old key survives in any map or record, the ghost key stays.
  const auto text = ShootingStorageEngine::encode(copy);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("\"old-photo-a\""), std::string::npos) << *text;
  EXPECT_EQ(text->find("\"old-photo-b\""), std::string::npos) << *text;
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
  const Case cases[] = {
      {{"Wedding"}, "Wedding" + dash + "Copy"},
      {{"Wedding", "Wedding" + dash + "Copy"}, "Wedding" + dash + "Copy 2"},
      {{"Wedding" + dash + "Copy", "Wedding" + dash + "Copy 2"}, "Wedding" + dash + "Copy 3"},
      {{"Wedding" + dash + "Copy", "Wedding" + dash + "Copy 3"}, "Wedding" + dash + "Copy 2"},
      {{"wedding" + dash + "copy"}, "Wedding" + dash + "Copy"},  // case counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingLibraryTransfer::duplicateDisplayName("Wedding", c.existing, " Copy"), c.name);
  }
}

TEST(ShootingLibraryTransfer, ADuplicateIsReadBackWithItsOriginalsUnderNewKeysAndTheSourceUntouched) {
  test::TempDir dir;
  LiveShootingSession source = everywhere();
  const fs::path container = test::placeShooting(dir.path(), source);
  fs::create_directories(container / "Originals");
  for (const auto& p : source.photos)
    ASSERT_TRUE(
        FileSystem::writeAtomically(container / "Originals" / p.committedName, std::string_view(p.photoID)));
  LiveShootingStore store(LiveShootingStore::Locations{dir.path(), std::nullopt});
  const std::string before = test::readText(container / "shooting.json");  // as the store's load left it

  auto copy = ShootingLibraryTransfer::duplicate(store, source.sessionID, " Copy");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "Wedding \xE2\x80\x93 Copy");
  const fs::path copied = dir / "Shootings" / copy->sessionID.string();
  const auto onDisk = test::readShootingFile(copied / "shooting.json");
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->photos.size(), 2u);
  EXPECT_NE(onDisk->photos[0].photoID, "old-photo-a");
  EXPECT_TRUE(onDisk->photoVersions->contains(onDisk->photos[0].photoID)) << "versions follow: not orphans";
  EXPECT_EQ(test::readText(copied / "Originals" / "old-photo-a.jpg"), "old-photo-a");
  EXPECT_EQ(test::readText(container / "shooting.json"), before) << "the source is never changed";
  EXPECT_EQ(store.session(copy->sessionID)->photos.size(), 2u);

  auto second = ShootingLibraryTransfer::duplicate(store, source.sessionID, " Copy");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->name, "Wedding \xE2\x80\x93 Copy 2");
}

}  // namespace
}  // namespace kelmora
