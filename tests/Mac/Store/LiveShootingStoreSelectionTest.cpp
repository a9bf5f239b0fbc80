// Guards against a reference or selection repair that keeps marks of things that are gone, clears the
// reference selection because the References folder could not be read, repairs a comparison's culling
// against the wrong photos, or rewrites the shooting when nothing changed; and against selecting a
// reference twice, out of order, as the active one, or only in memory without saying so.

#include <gtest/gtest.h>

#include <cerrno>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/StandardizationReferenceListing.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

struct SelectionRepairTest : ::testing::Test {
  test::TempDir dir;
  LiveShootingStore store{{dir.path(), std::nullopt}};
  LiveShootingSession shooting = test::makeShooting("repair", 1'000);
  UUID refA = UUID::random(), refB = UUID::random(), refC = UUID::random();

  std::filesystem::path shootingFile() const {
    return dir / "Shootings" / shooting.sessionID.string() / "shooting.json";
  }
  LiveShootingSession onDisk() const { return *test::readShootingFile(shootingFile()); }
};

TEST_F(SelectionRepairTest, ReferenceSelectionKeepsExistingOnesInOrder) {
  struct Case {
    std::vector<UUID> selected;
    std::optional<UUID> active;
    std::set<UUID> existing;
    std::optional<std::vector<UUID>> expectedSelected;
    std::optional<UUID> expectedActive;
  };
  const Case cases[] = {
      {{refA, refB, refA, refC}, refB, {refA, refC}, std::vector{refA, refC}, std::nullopt},
      {{refA, refB, refA, refC}, refC, {refA, refC}, std::vector{refA, refC}, refC},
      {{refA, refB}, refA, {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    shooting.selectedReferenceIDs = c.selected;
    shooting.activeReferenceID = c.active;
    ASSERT_TRUE(store.save(shooting));
    auto repaired = store.selectionRepair().repairReferenceSelection(shooting.sessionID, c.existing);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->selectedReferenceIDs, c.expectedSelected);
    EXPECT_EQ(repaired->activeReferenceID, c.expectedActive);
    EXPECT_NE(repaired->updatedAt, shooting.updatedAt);
    EXPECT_EQ(onDisk().selectedReferenceIDs, c.expectedSelected);
    EXPECT_EQ(onDisk().activeReferenceID, c.expectedActive);
  }

  // All present: returned, nothing written.
  shooting.selectedReferenceIDs = std::vector{refA, refC};
  shooting.activeReferenceID = refC;
  ASSERT_TRUE(store.save(shooting));
  const auto before = test::readText(shootingFile());
  auto unchanged =
      store.selectionRepair().repairReferenceSelection(shooting.sessionID, std::set{refA, refB, refC});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->updatedAt, shooting.updatedAt);
  EXPECT_EQ(test::readText(shootingFile()), before);
  EXPECT_FALSE(store.selectionRepair().repairReferenceSelection(UUID::random(), std::set<UUID>{}));
}

TEST_F(SelectionRepairTest, ASelectedReferenceIsAppendedOnceAndTheActiveOneStays) {
  shooting.selectedReferenceIDs = std::vector{refA};
  shooting.activeReferenceID = refA;
  ASSERT_TRUE(store.save(shooting));

  ASSERT_TRUE(store.selectionRepair().selectReference(shooting.sessionID, refB));
  EXPECT_EQ(onDisk().selectedReferenceIDs, (std::vector{refA, refB}));
  EXPECT_EQ(onDisk().activeReferenceID, refA);
  EXPECT_NE(onDisk().updatedAt, shooting.updatedAt);
  const auto before = test::readText(shootingFile());
  EXPECT_TRUE(store.selectionRepair().selectReference(shooting.sessionID, refA));
  EXPECT_TRUE(store.selectionRepair().selectReference(shooting.sessionID, refB));
  EXPECT_EQ(test::readText(shootingFile()), before) << "a reference already selected rewrites nothing";
  EXPECT_FALSE(store.selectionRepair().selectReference(UUID::random(), refC));

  // A shooting without any selection gets one; a write that fails says so and keeps the change held.
  shooting.selectedReferenceIDs.reset();
  shooting.activeReferenceID.reset();
  ASSERT_TRUE(store.save(shooting));
  test::ScopedFileFault fault({FileOperation::rename, EIO, "shooting.json"});
  EXPECT_FALSE(store.selectionRepair().selectReference(shooting.sessionID, refC));
  EXPECT_FALSE(onDisk().selectedReferenceIDs);
  EXPECT_EQ(store.session(shooting.sessionID)->selectedReferenceIDs, std::vector{refC});
  EXPECT_TRUE(store.unsaved().unsavedSessions().contains(shooting.sessionID));
}

TEST_F(SelectionRepairTest, ReferenceListingComesFromTheLibraryFolder) {
  namespace fs = std::filesystem;
  shooting.selectedReferenceIDs = std::vector{refA, refB};
  shooting.activeReferenceID = refB;
  ASSERT_TRUE(store.save(shooting));

  // References is a file: the folder cannot be listed, so the selection stays as it is.
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "References", "not a folder"));
  EXPECT_FALSE(StandardizationReferenceListing::listIDs(dir.path()));
  EXPECT_EQ(store.selectionRepair().repairReferenceSelection(shooting.sessionID)->selectedReferenceIDs,
            (std::vector{refA, refB}));
  EXPECT_EQ(onDisk().activeReferenceID, refB);

  // One folder per reference holding its reference.json; a file, a folder without a UUID name or one
  // without a readable record is no reference.
  fs::remove(dir / "References");
  ASSERT_TRUE(FileSystem::createDirectories(dir / "References" / refA.string()));
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "References" / refA.string() / "reference.json",
                                          R"({"id":")" + refA.string() +
                                              R"(","name":"A","createdAt":"2024-01-01T00:00:00Z",)"
                                              R"("updatedAt":"2024-01-01T00:00:00Z"})"));
  fs::create_directories(dir / "References" / refC.string());
  fs::create_directories(dir / "References" / "notes");
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "References" / refB.string(), "{}"));
  EXPECT_EQ(StandardizationReferenceListing::listIDs(dir.path()), std::set{refA});
  auto repaired = store.selectionRepair().repairReferenceSelection(shooting.sessionID);
  EXPECT_EQ(repaired->selectedReferenceIDs, std::vector{refA});
  EXPECT_FALSE(repaired->activeReferenceID);

  // No References folder at all: the library has no references.
  fs::remove_all(dir / "References");
  EXPECT_EQ(StandardizationReferenceListing::listIDs(dir.path()), std::set<UUID>{});
  EXPECT_FALSE(store.selectionRepair().repairReferenceSelection(shooting.sessionID)->selectedReferenceIDs);
  EXPECT_FALSE(onDisk().selectedReferenceIDs);
}

TEST_F(SelectionRepairTest, DanglingSelectionFollowsRemovedPhotos) {
  const UUID group = UUID::random();
  auto addPhoto = [&](const char* id, std::optional<UUID> groupID, double captured) {
    LiveShootingPhoto photo;
    photo.photoID = id;
    photo.sessionID = shooting.sessionID;
    photo.groupID = groupID;
    photo.captureDate = Date::fromSecondsSince1970(captured);
    shooting.photos.push_back(photo);
  };
  addPhoto("a", group, 10);
  addPhoto("b", group, 20);
  addPhoto("c", group, 30);
  addPhoto("d", group, 40);
  addPhoto("e", std::nullopt, 50);
  ASSERT_TRUE(store.save(shooting));
  EXPECT_FALSE(store.selectionRepair().reconcileDanglingSelection(shooting.sessionID));  // nothing to repair

  // A group culling over a–d and a comparison whose only participant is b.
  const Date now = Date::fromSecondsSince1970(2'000);
  PhotoSelectionWorkspace workspace;
  workspace = PhotoSelectionEngine::start(group.string(), group, {"a", "b", "c", "d"}, workspace, now);
  PhotoComparisonDefinition comparison;
  comparison.comparisonID = UUID::random();
  comparison.participantIDs = {"b"};
  comparison.createdAt = comparison.updatedAt = now;
  workspace.comparisons[comparison.cursorKey()] = comparison;
  workspace = PhotoSelectionEngine::start(comparison.cursorKey(), std::nullopt, {"b"}, workspace, now);
  ASSERT_EQ(workspace.cursors.size(), 2u);
  for (const char* id : {"a", "b", "c"}) workspace.selections[id] = PortablePhotoSelection{};
  shooting.selections = workspace.selections;
  shooting.selectionCursors = workspace.cursors;
  shooting.selectionComparisons = workspace.comparisons;

  std::erase_if(shooting.photos.vector(), [](const auto& p) { return p.photoID == "b" || p.photoID == "c"; });
  ASSERT_TRUE(store.save(shooting));
  ASSERT_TRUE(store.selectionRepair().reconcileDanglingSelection(shooting.sessionID));
  auto written = onDisk();
  ASSERT_TRUE(written.selections);
  EXPECT_EQ(written.selections->size(), 1u);
  EXPECT_TRUE(written.selections->contains("a"));
  // The comparison's culling lost its only participant (photo e without a group must not stand in).
  ASSERT_TRUE(written.selectionCursors);
  ASSERT_EQ(written.selectionCursors->size(), 1u);
  const auto& cursor = written.selectionCursors->at(group.string());
  EXPECT_EQ(cursor.participants, (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(written.selectionComparisons, shooting.selectionComparisons);  // passed through
  EXPECT_NE(written.updatedAt, shooting.updatedAt);
  EXPECT_FALSE(store.selectionRepair().reconcileDanglingSelection(shooting.sessionID));

  // Every photo of the group gone: its cursor goes, and the map with it.
  shooting = *store.session(shooting.sessionID);
  std::erase_if(shooting.photos.vector(), [](const auto& p) { return p.groupID.has_value(); });
  ASSERT_TRUE(store.save(shooting));
  ASSERT_TRUE(store.selectionRepair().reconcileDanglingSelection(shooting.sessionID));
  EXPECT_FALSE(onDisk().selectionCursors);
  EXPECT_FALSE(onDisk().selections);
  EXPECT_FALSE(store.selectionRepair().reconcileDanglingSelection(UUID::random()));
}

// A comparison saved without participants (an older file reads so) is culled over its cursor's group:
// trashing another photo must not take its culling away.
TEST_F(SelectionRepairTest, AComparisonWithoutParticipantsIsRepairedOverItsGroup) {
  const UUID group = UUID::random();
  for (const char* id : {"a", "b", "c"}) {
    LiveShootingPhoto photo;
    photo.photoID = id;
    photo.sessionID = shooting.sessionID;
    photo.groupID = group;
    shooting.photos.push_back(photo);
  }
  const Date now = Date::fromSecondsSince1970(2'000);
  PhotoSelectionWorkspace workspace;
  PhotoComparisonDefinition comparison;
  comparison.comparisonID = UUID::random();
  comparison.createdAt = comparison.updatedAt = now;
  workspace.comparisons[comparison.cursorKey()] = comparison;
  workspace = PhotoSelectionEngine::start(comparison.cursorKey(), group, {"a", "b", "c"}, workspace, now);
  workspace.comparisons.at(comparison.cursorKey()).participantIDs.clear();
  shooting.selectionCursors = workspace.cursors;
  shooting.selectionComparisons = workspace.comparisons;
  std::erase_if(shooting.photos.vector(), [](const auto& p) { return p.photoID == "c"; });
  ASSERT_TRUE(store.save(shooting));

  ASSERT_TRUE(store.selectionRepair().reconcileDanglingSelection(shooting.sessionID));
  const auto written = onDisk();
  ASSERT_TRUE(written.selectionCursors);
  ASSERT_TRUE(written.selectionCursors->contains(comparison.cursorKey()));
  EXPECT_EQ(written.selectionCursors->at(comparison.cursorKey()).participants,
            (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace kelmora
