// Guards against a removal that deletes files the store does not own (unknown entries, the library
// itself through a symlinked path, the target of a symbolic link), a Delete that erases what it promised
// to move to the Trash (or erases without the user having been told), a shooting its own leftovers (a
// damaged journal kept aside, an original installed whose record was never written) make undeletable, a
// removed shooting that comes back by a side route or not after its folder is restored, and a library
// switch that loses the access entries of the library it leaves.

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingCopyBatch.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingIntakeJournal.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingLibraryListing.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/MountNamespace.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/ScopedNoTrash.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Removal = LiveShootingStore::ShootingRemoval;

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

LiveShootingSession withPhoto(std::string committedName) {
  auto session = test::makeShooting("photo", 1'000);
  LiveShootingPhoto photo;
  photo.photoID = "p1";
  photo.sessionID = session.sessionID;
  photo.committedName = std::move(committedName);
  session.photos.push_back(photo);
  return session;
}

// Where a trashed item's info file says it came from, as a file manager restores it.
std::string trashInfoPath(const fs::path& trash, const std::string& name) {
  const std::string info = test::readText(trash / "info" / (name + ".trashinfo"));
  const auto start = info.find("\nPath=");
  if (start == std::string::npos) return {};
  return info.substr(start + 6, info.find('\n', start + 6) - start - 6);
}

bool listed(const LiveShootingStore& store, const UUID& id) {
  for (const auto& session : store.listing().activeLibraryShootingListing().sessions)
    if (session.sessionID == id) return true;
  return false;
}

struct RemovalTest : ::testing::Test {
  test::XdgSandbox sandbox;  // the user's Trash
  test::TempDir dir;
  ShootingDeletionTombstone tombstone{dir.path()};
  LiveShootingStore::Locations locations() {
    return {dir / "Lib", std::nullopt, std::nullopt, {}, &tombstone};
  }
};

TEST_F(RemovalTest, RemovalDropsTheShootingsOverviewCacheAndNoOther) {
  auto doomed = withPhoto("IMG_1.JPG");
  auto kept = withPhoto("IMG_2.JPG");
  for (const auto& session : {doomed, kept}) test::placeShooting(dir / "Lib", session);
  auto at = locations();
  at.accessCacheDirectory = dir / "Support" / "Shooting Library";
  LiveShootingStore store(at);
  for (const auto& session : {doomed, kept})
    touch(store.places().disposableThumbnailCacheUnlocked(session.sessionID) / "p1.jpg");
  ASSERT_TRUE(store.contents().removeShooting(doomed.sessionID, Removal::deleteFiles));
  EXPECT_FALSE(fs::exists(store.places().disposableThumbnailCacheUnlocked(doomed.sessionID)));
  EXPECT_TRUE(fs::exists(store.places().disposableThumbnailCacheUnlocked(kept.sessionID) / "p1.jpg"));
}

TEST_F(RemovalTest, RemovesAKnownContainerRemembersItAndDoesNotFollowLinks) {
  auto session = withPhoto("IMG_1.JPG");
  auto container = test::placeShooting(dir / "Lib", session);
  touch(container / "Originals" / "IMG_1.JPG");
  touch(dir / "outside" / "precious.txt");
  fs::create_directory_symlink(dir / "outside", container / "Thumbnails");
  LiveShootingStore store(locations());
  auto removed = store.contents().removeShooting(session.sessionID, Removal::deleteFiles);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, std::vector<std::string>{"p1"});
  EXPECT_FALSE(fs::exists(container));
  EXPECT_TRUE(fs::exists(dir / "outside" / "precious.txt"));
  EXPECT_FALSE(store.session(session.sessionID));
  EXPECT_TRUE(tombstone.contains(session.sessionID));
  EXPECT_EQ(test::readText(dir / "deleted-shooting-ids.json"), "[\"" + session.sessionID.string() + "\"]");
  EXPECT_TRUE(ShootingDeletionTombstone(dir.path()).contains(session.sessionID));
}

TEST_F(RemovalTest, RefusesUnknownEntriesActiveShootingsAndKeepFilesInTheLibrary) {
  for (const char* stray : {"notes.txt", "Originals/other.jpg", "Originals/sub/IMG_1.JPG"}) {
    test::TempDir local;
    auto session = withPhoto("IMG_1.JPG");
    auto container = test::placeShooting(local / "Lib", session);
    touch(container / stray);
    LiveShootingStore store({local / "Lib", std::nullopt});
    EXPECT_EQ(store.contents().removeShooting(session.sessionID, Removal::deleteFiles).error(),
              StoreError::storageUnsafe)
        << stray;
    EXPECT_TRUE(fs::exists(container / stray));
    EXPECT_TRUE(store.session(session.sessionID));
  }
  LiveShootingStore store(locations());
  auto live = store.lifecycle().createDormant("live", Date::now());
  ASSERT_TRUE(store.lifecycle().reactivate(live.sessionID));
  EXPECT_EQ(store.contents().removeShooting(live.sessionID, Removal::deleteFiles).error(),
            StoreError::storageActive);
  store.lifecycle().end(live.sessionID);
  EXPECT_EQ(store.contents().removeShooting(live.sessionID, Removal::keepFiles).error(),
            StoreError::storageUnsafe);
  EXPECT_EQ(store.contents().removeShooting(UUID::random(), Removal::deleteFiles).error(),
            StoreError::missingSession);
}

// What the shooting's own machinery leaves in its container goes with it: a commit journal or an intake
// journal kept aside because it could not be decoded, an original installed under the shooting's name
// whose record a stopped process never wrote. A link, a folder or another shooting's name under such a
// name is no file of the store's and keeps the container.
TEST_F(RemovalTest, TheShootingsOwnLeftoversGoWithItButNothingElseUnderTheirNames) {
  const std::string commitsAside = ".kelmora-commits.json.unreadable-20270101T120000Z";
  const std::string intakeAside =
      "Originals/.kelmora-intake.json.unreadable-5B1F7C3E-9A0D-4C4B-8E57-0A1B2C3D4E5F";
  const auto installed = [](const UUID& id) {
    return "Originals/" + id.lowercaseString() + "-phone-1-lost.jpg";
  };
  touch(dir / "outside" / "precious.txt");
  struct Case {
    std::string name;
    std::function<void(const fs::path& container, const UUID& id)> place;
    bool removed;
    std::int64_t unrecorded = 0;
    bool recordRefused = false;  // the store's record cannot be written, so a journal stays pending
  };
  const auto file = [](std::string relative) {
    return [relative](const fs::path& at, const UUID&) { touch(at / relative); };
  };
  const auto link = [&](const fs::path& at, const fs::path& relative) {
    fs::create_symlink(dir / "outside" / "precious.txt", at / relative);
  };
  const std::vector<Case> cases = {
      {"the commit journal kept aside", file(commitsAside), true},
      {"the intake journal kept aside", file(intakeAside), true},
      {"the intake journal", file("Originals/.kelmora-intake.json"), true},
      {"an imported original never recorded, and its claimed name",
       [&](const fs::path& at, const UUID&) {
         const std::string key = UUID::random().string();
         touch(at / "Originals" / (key + ".jpg"));
         touch(at / "Originals" / (key + "-paired-2.mov"));
       },
       true, 2},
      {"a file under a lower-case UUID of its own",
       file("Originals/" + UUID::random().lowercaseString() + ".jpg"), false},
      {"an original installed and never recorded",
       [&](const fs::path& at, const UUID& id) { touch(at / installed(id)); }, true, 1},
      // What the intake still has under way: the files a pending journal names (a staging copy and an
      // original installed from another), a stopped run's marker and its staging copy.
      {"the files of a pending journal",
       [&](const fs::path& at, const UUID& id) {
         ShootingIntake::CommitRequest staged;
         staged.sourceURL = at / "Originals" / ".importing-1";
         staged.sourceDeviceID = "file-import";
         staged.filename = "IMG_7.JPG";
         staged.photoID = id.lowercaseString() + "-phone-1-7";
         staged.resourceRole = ShootingResourceRole::primary;
         staged.resourceCount = 1;
         ShootingIntake::CommitRequest installed = staged;
         installed.sourceURL = at / "Originals" / ".importing-2";
         installed.photoID = UUID::random().string();
         fs::create_directories(at / "Originals");
         ASSERT_TRUE(ShootingIntakeJournal::write(at / "Originals", std::vector{staged, installed}));
         touch(staged.sourceURL);
         touch(at / "Originals" /
               ShootingIntake::committedFilename(installed.photoID, "IMG_7.JPG",
                                                 ShootingResourceRole::primary));
       },
       true, 0, true},
      {"a stopped run's marker and its staging copy",
       [&](const fs::path& at, const UUID&) {
         touch(at / "Originals" / std::string(ShootingCopyBatch::kRunMarker));
         touch(at / "Originals" / (".importing-" + UUID::random().string()));
       },
       true},
      {"a staging copy no marker or journal names", file("Originals/.importing-" + UUID::random().string()),
       false},
      {"a link under the commit journal's kept-aside name",
       [&](const fs::path& at, const UUID&) { link(at, commitsAside); }, false},
      {"a link under the intake journal's kept-aside name",
       [&](const fs::path& at, const UUID&) {
         fs::create_directories(at / "Originals");
         link(at, intakeAside);
       },
       false},
      {"a folder under the intake journal's kept-aside name", file(intakeAside + "/inside.txt"), false},
      {"a link under an installed original's name",
       [&](const fs::path& at, const UUID& id) {
         fs::create_directories(at / "Originals");
         link(at, installed(id));
       },
       false},
      {"an original under another shooting's name",
       [&](const fs::path& at, const UUID&) { touch(at / installed(UUID::random())); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir local;
    auto session = withPhoto("IMG_1.JPG");
    auto container = test::placeShooting(local / "Lib", session);
    touch(container / "Originals" / "IMG_1.JPG");
    c.place(container, session.sessionID);
    // The store records a journal as it opens: one stays pending only while the record cannot be written.
    std::optional<test::ScopedFileFault> recordRefused;
    if (c.recordRefused) recordRefused.emplace(FileFault{FileOperation::rename, ENOSPC, "shooting.json"});
    LiveShootingStore store({local / "Lib", std::nullopt});
    const auto plan = store.contents().removalPlan(session.sessionID);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->toTrash);
    EXPECT_EQ(plan->unnamedFiles.size(), static_cast<std::size_t>(c.unrecorded));
    const auto removed = store.contents().removeShooting(session.sessionID, Removal::deleteFiles);
    if (c.removed) {
      EXPECT_TRUE(removed);
      EXPECT_FALSE(fs::exists(container));
      EXPECT_FALSE(store.session(session.sessionID));
    } else {
      ASSERT_FALSE(removed);
      EXPECT_EQ(removed.error(), StoreError::storageUnsafe);
      EXPECT_TRUE(fs::exists(fs::symlink_status(container / "Originals" / "IMG_1.JPG")));
      EXPECT_TRUE(store.session(session.sessionID));
    }
    EXPECT_TRUE(fs::exists(dir / "outside" / "precious.txt"));
  }
}

// Delete Shooting… keeps its word: the folder is in the user's Trash with what a file manager needs to
// put it back, and put back, the shooting is listed and loaded again as any container is.
TEST_F(RemovalTest, DeleteMovesTheContainerToTheTrashAndRestoringItBringsTheShootingBack) {
  auto session = withPhoto("IMG_1.JPG");
  const fs::path container = test::placeShooting(dir / "Lib", session);
  touch(container / "Originals" / "IMG_1.JPG");
  const fs::path trash = sandbox.dataHome() / "Trash";
  {
    LiveShootingStore store(locations());
    ASSERT_TRUE(listed(store, session.sessionID));
    EXPECT_EQ(store.contents().removalPlan(session.sessionID), (ShootingRemovalPlan{true, {}}));
    ASSERT_TRUE(store.contents().removeShooting(session.sessionID, Removal::deleteFiles));
    EXPECT_FALSE(fs::exists(container));
    EXPECT_FALSE(store.session(session.sessionID));
    EXPECT_FALSE(listed(store, session.sessionID));
    EXPECT_TRUE(tombstone.contains(session.sessionID));
  }
  const fs::path inTrash = trash / "files" / session.sessionID.string();
  EXPECT_EQ(test::readText(inTrash / "Originals" / "IMG_1.JPG"), "x");
  EXPECT_EQ(trashInfoPath(trash, session.sessionID.string()),
            (fs::canonical(container.parent_path()) / container.filename()).string());

  // The file manager's Restore: the folder moved back where the info file says.
  fs::rename(inTrash, container);
  fs::remove(trash / "info" / (session.sessionID.string() + ".trashinfo"));
  LiveShootingStore restarted(locations());
  EXPECT_TRUE(restarted.session(session.sessionID));
  EXPECT_TRUE(listed(restarted, session.sessionID));
}

// Where no Trash can take the folder the user is told so first (the plan), Delete as confirmed for the
// Trash moves nothing, and only the removal the user confirmed as permanent deletes it. A file nothing
// of the shooting names, under a name like the store's (an install never recorded, or the user's own
// photo of that name), is deleted for good only when the user confirmed it by name.
TEST_F(RemovalTest, WithoutATrashNothingGoesUnlessDeletingForGoodWasConfirmed) {
  auto session = withPhoto("IMG_1.JPG");
  const fs::path container = test::placeShooting(dir / "Lib", session);
  touch(container / "Originals" / "IMG_1.JPG");
  const std::string lost = session.sessionID.lowercaseString() + "-phone-1-lost.jpg";
  const std::string users = "3F2504E0-4F89-11D3-9A0C-0305E82C3301.jpg";
  touch(container / "Originals" / lost);
  LiveShootingStore store(locations());
  test::ScopedNoTrash none;
  EXPECT_EQ(store.contents().removalPlan(session.sessionID), (ShootingRemovalPlan{false, {lost}}));
  EXPECT_EQ(store.contents().removeShooting(session.sessionID, Removal::deleteFiles).error(),
            StoreError::trashUnavailable);
  EXPECT_TRUE(fs::exists(container / "Originals" / "IMG_1.JPG"));
  EXPECT_TRUE(store.session(session.sessionID));
  EXPECT_FALSE(tombstone.contains(session.sessionID));
  // Unconfirmed, or a file come since the list was confirmed: nothing goes.
  touch(container / "Originals" / users);
  for (const auto& confirmed : {std::vector<std::string>{}, std::vector<std::string>{lost}}) {
    EXPECT_EQ(store.contents()
                  .removeShooting(session.sessionID, Removal::deleteFilesWithoutTrash, confirmed)
                  .error(),
              StoreError::storageUnsafe);
    EXPECT_EQ(test::readText(container / "Originals" / users), "x");
    EXPECT_TRUE(store.session(session.sessionID));
  }
  std::vector<std::string> both{users, lost};
  std::ranges::sort(both);
  EXPECT_EQ(store.contents().removalPlan(session.sessionID), (ShootingRemovalPlan{false, both}));
  ASSERT_TRUE(store.contents().removeShooting(session.sessionID, Removal::deleteFilesWithoutTrash, both));
  EXPECT_FALSE(fs::exists(container));
  EXPECT_FALSE(store.session(session.sessionID));
  EXPECT_FALSE(fs::exists(sandbox.dataHome() / "Trash"));
}

// A library on a volume of its own (a tmpfs) in the namespace of the test below: the shooting goes to
// that volume's Trash, in its top folder, never copied into the home Trash on another file system.
TEST(RemovalOnAVolume, TheContainerGoesToTheVolumesTrash_Child) {
  if (!test::inMountNamespaceChild()) GTEST_SKIP() << "runs only in the namespace of its parent test";
  test::XdgSandbox sandbox;
  test::TempDir dir;
  const fs::path volume = dir / "Disk";
  fs::create_directories(volume);
  if (::mount("kelmora-library-volume", volume.c_str(), "tmpfs", 0, nullptr) != 0) {
    test::skipInChild(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    GTEST_SKIP();
  }
  auto session = withPhoto("IMG_1.JPG");
  const fs::path container = test::placeShooting(volume / "Lib", session);
  touch(container / "Originals" / "IMG_1.JPG");
  {
    LiveShootingStore store({volume / "Lib", std::nullopt});
    ASSERT_TRUE(store.contents().removeShooting(session.sessionID, Removal::deleteFiles));
  }
  const fs::path trash = volume / (".Trash-" + std::to_string(::getuid()));
  EXPECT_EQ(test::readText(trash / "files" / session.sessionID.string() / "Originals" / "IMG_1.JPG"), "x");
  EXPECT_EQ(trashInfoPath(trash, session.sessionID.string()), "Lib/Shootings/" + session.sessionID.string());
  EXPECT_FALSE(fs::exists(sandbox.dataHome() / "Trash"));
  fs::rename(trash / "files" / session.sessionID.string(), container);
  EXPECT_TRUE(LiveShootingStore({volume / "Lib", std::nullopt}).session(session.sessionID));
  ::umount2(volume.c_str(), MNT_DETACH);
}

TEST(RemovalOnAVolume, TheContainerGoesToTheVolumesTrash) {
  const auto run = test::runInMountNamespace("RemovalOnAVolume.TheContainerGoesToTheVolumesTrash_Child");
  if (run.skipReason) GTEST_SKIP() << *run.skipReason;
  EXPECT_EQ(run.status, 0);
}

// The legacy pass keeps an external record for a shooting it could not move out of its legacy folder:
// that folder is then the shooting's only copy, and a folder under Shootings is no copy of it.
TEST_F(RemovalTest, ALegacyShootingWithAnExternalRecordIsRemovedAsTheFolderItIsServedFrom) {
  auto session = withPhoto("IMG_1.JPG");
  session.storage =
      ShootingStorageRecord{ShootingStorageRecord::currentFormatVersion, ShootingStorageKind::externalFolder};
  const fs::path legacy = dir / "Live Shootings" / session.sessionID.string();
  ASSERT_TRUE(FileSystem::createDirectories(legacy));
  ASSERT_TRUE(FileSystem::writeAtomically(legacy / "session.json", *ShootingStorageEngine::encode(session)));
  touch(legacy / "Originals" / "IMG_1.JPG");
  const fs::path unrelated = dir / "Lib" / "Shootings" / session.sessionID.string();
  touch(unrelated / "Originals" / "IMG_1.JPG");
  auto at = locations();
  at.legacyRoot = dir / "Live Shootings";
  LiveShootingStore store(at);
  ASSERT_EQ(store.places().shootingContainerURL(session.sessionID), legacy);
  ASSERT_EQ(store.session(session.sessionID)->storage->kind, ShootingStorageKind::externalFolder);

  EXPECT_EQ(store.contents().removeShooting(session.sessionID, Removal::keepFiles).error(),
            StoreError::storageUnsafe);
  EXPECT_TRUE(fs::exists(legacy / "Originals" / "IMG_1.JPG"));
  EXPECT_TRUE(store.session(session.sessionID));
  EXPECT_FALSE(tombstone.contains(session.sessionID));

  ASSERT_TRUE(store.contents().removeShooting(session.sessionID, Removal::deleteFiles));
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_TRUE(fs::exists(unrelated / "Originals" / "IMG_1.JPG"));
}

TEST_F(RemovalTest, ProtectedPathsAreComparedWithLinksResolved) {
  fs::create_directories(dir / "Lib" / "Shootings");
  fs::create_directory_symlink(dir / "Lib", dir / "LinkToLib");
  LiveShootingStore store(locations());
  EXPECT_TRUE(store.contents().isProtectedLibraryPath(dir / "LinkToLib"));
  EXPECT_TRUE(store.contents().isProtectedLibraryPath(dir / "LinkToLib" / "Shootings"));
  EXPECT_TRUE(store.contents().isProtectedLibraryPath(dir / "Lib" / "." / "Shootings"));
  EXPECT_FALSE(store.contents().isProtectedLibraryPath(dir / "Lib" / "Shootings" / "X"));
}

TEST_F(RemovalTest, TombstoneKeepsAnUnreadableFileAside) {
  test::TempDir local;
  ASSERT_TRUE(FileSystem::writeAtomically(local / "deleted-shooting-ids.json", std::string_view("{broken")));
  ShootingDeletionTombstone broken(local.path());
  EXPECT_TRUE(broken.ids().empty());
  const auto id = UUID::random();
  ASSERT_TRUE(broken.remember({id}));
  int aside = 0;
  for (const auto& e : fs::directory_iterator(local.path())) {
    if (e.path().filename().string().starts_with("deleted-shooting-ids.json.unreadable-")) {
      ++aside;
      EXPECT_EQ(test::readText(e.path()), "{broken");
    }
  }
  EXPECT_EQ(aside, 1);
}

// A file the tombstone could not take in (not parsed and not kept aside, or not read) is never written
// over: a removal meanwhile is remembered for the run and its write refused. Once the file can be moved
// or read, it is kept aside whole or its UUIDs are taken in, and the file then written holds them all.
TEST_F(RemovalTest, TombstoneNeverWritesOverAFileItCouldNotTakeIn) {
  const UUID stored = UUID::random();
  const std::string readable = "[\"" + stored.string() + "\"]";
  struct Case {
    const char* name;
    std::string text;
    FileFault fault;
    bool keptAside;
  };
  const Case cases[] = {
      {"unparsable, not kept aside",
       "{broken",
       {FileOperation::rename, EIO, "deleted-shooting-ids.json.unreadable-"},
       true},
      {"unreadable", readable, {FileOperation::read, EIO, "deleted-shooting-ids.json"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir local;
    const fs::path file = local / ShootingDeletionTombstone::kFileName;
    ASSERT_TRUE(FileSystem::writeAtomically(file, std::string_view(c.text)));
    const UUID first = UUID::random();
    const UUID second = UUID::random();
    std::optional<ShootingDeletionTombstone> tombstone;
    {
      test::ScopedFileFault refused(c.fault);
      tombstone.emplace(local.path());
      EXPECT_FALSE(tombstone->remember({first}));
    }
    EXPECT_TRUE(tombstone->contains(first));
    EXPECT_EQ(test::readText(file), c.text);

    ASSERT_TRUE(tombstone->remember({second}));
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(local.path())) {
      if (e.path().filename().string().starts_with("deleted-shooting-ids.json.unreadable-"))
        aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
    if (c.keptAside) {
      EXPECT_EQ(test::readText(aside.front()), c.text);
    }
    std::set<UUID> expected{first, second};
    if (!c.keptAside) expected.insert(stored);
    EXPECT_EQ(tombstone->ids(), expected);
    EXPECT_EQ(ShootingDeletionTombstone(local.path()).ids(), expected);
  }
}

TEST_F(RemovalTest, SwitchLibraryLoadsTheOtherPackageAndRefusesWhileActive) {
  auto writeManifest = [](const fs::path& root, const UUID& id, int version) {
    auto manifest = KelmoraLibraryManifest::make(Date::now());
    manifest.libraryID = id;
    manifest.formatVersion = version;
    ASSERT_TRUE(LibraryManifestStorage::write(manifest, root));
  };
  writeManifest(dir / "Lib", UUID::random(), 1);
  writeManifest(dir / "Other", UUID::random(), 1);
  writeManifest(dir / "Future", UUID::random(), 2);
  auto other = test::makeShooting("other", 1'000);
  test::placeShooting(dir / "Other", other);
  LiveShootingStore store(locations());
  auto mine = store.lifecycle().createDormant("mine", Date::now());
  EXPECT_EQ(store.contents().switchLibrary(dir / "Future").error(), StoreError::storageUnavailable);
  EXPECT_EQ(store.contents().switchLibrary(dir / "Missing").error(), StoreError::storageUnavailable);
  ASSERT_TRUE(store.lifecycle().reactivate(mine.sessionID));
  EXPECT_EQ(store.contents().switchLibrary(dir / "Other").error(), StoreError::storageActive);
  store.lifecycle().end(mine.sessionID);
  ASSERT_TRUE(store.contents().switchLibrary(dir / "Other"));
  EXPECT_TRUE(store.session(other.sessionID));
  EXPECT_FALSE(store.session(mine.sessionID));
  ASSERT_TRUE(store.contents().switchLibrary(dir / "Lib"));
  EXPECT_TRUE(store.session(mine.sessionID));
}

}  // namespace
}  // namespace kelmora
