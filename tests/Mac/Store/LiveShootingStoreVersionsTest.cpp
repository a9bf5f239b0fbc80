// Guards the store's version and trash members: a trashed version that is lost at reload or half
// moved, a refused trash that still wrote the file, photos forgotten while their files stay (or whose
// per-photo state or overview thumbnail lingers to come back with the same photo ID), a Live Photo left
// without its motion, and version paths that lead outside the shooting's folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingPhotoVersions.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"
#include "Shared/Presets/ShootingPreset.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace Engine = ShootingPhotoVersionEngine;

// Gives each test a store in its own folder with one saved shooting of three photos: "a", "b" and
// "c". The member shooting is the test's own copy and goes stale as soon as the store changes the
// record, so tests that edit later start from store->session() instead.
struct VersionsTest : ::testing::Test {
  test::TempDir dir;
  // Optional so that reload() can end one store and open another on the same files.
  std::optional<LiveShootingStore> store;
  LiveShootingSession shooting;
  fs::path container;

  // The access cache inside the test folder, so the disposable thumbnail cache lies there too.
  LiveShootingStore::Locations locations() const {
    return {dir.path(), std::nullopt, dir / "Support" / "Shooting Library"};
  }
  void SetUp() override {
    store.emplace(locations());
    shooting = test::makeShooting("versions", 1'000);
    shooting.favoritesMigrationVersion = 1;
    for (const char* id : {"a", "b", "c"}) {
      LiveShootingPhoto photo;
      photo.photoID = id;
      photo.sessionID = shooting.sessionID;
      photo.committedName = std::string(id) + ".heic";
      photo.storageState = LiveShootingStorageState::stored;
      shooting.photos.push_back(photo);
    }
    (void)Engine::migrateIfNeeded(shooting);
    // Saved after the photos are added and the version migration has run, so the stored record and
    // the fixture's copy start with the same version entries.
    ASSERT_TRUE(store->save(shooting));
    // Asked for after the save, which creates the container. The loop below relies on that too: an
    // ofstream does not create a missing Originals folder, and the write would fail without a
    // word.
    container = *store->places().containerFolder(shooting.sessionID);
    for (const auto& photo : shooting.photos)
      std::ofstream(container / "Originals" / photo.committedName) << "x";
  }
  fs::path file() const { return container / "shooting.json"; }
  LiveShootingSession onDisk() const { return *test::readShootingFile(file()); }
  // The old store is gone before the new one opens, so whatever the new one knows has come from
  // disk.
  void reload() {
    store.reset();
    store.emplace(locations());
  }
  // A derived, preferred version of photo "a" with its files in place.
  ShootingPhotoVersion addVersion(bool preferred = true) {
    // Derives from the first version of "a", which is its original. The function then saves the
    // fixture's whole copy, so calling it after the store has changed the record would overwrite
    // that change. With preferred set to false the original stays the preferred version.
    auto v =
        Engine::makeDerivedVersion(*shooting.photo("a"), Engine::versions("a", shooting).front().versionID,
                                   ShootingExternalApplication::photoshop, ShootingVersionFileType::tiff,
                                   "Edit", "tif", "PS", Date::now().wholeSeconds(), std::nullopt);
    v.editingState = ShootingVersionEditingState::idle;
    EXPECT_TRUE(Engine::registerVersion(v, shooting, preferred));
    EXPECT_TRUE(store->save(shooting));
    // The save records the version but the test has to supply its file, including the package
    // folder that holds it.
    fs::create_directories((container / v.relativeFilePath).parent_path());
    std::ofstream(container / v.relativeFilePath) << "tif";
    return v;
  }
};

TEST_F(VersionsTest, TrashedVersionIsMovedRecordedAndSurvivesReload) {
  // Kept from before the trashing, because the original is what the photo must fall back to once
  // its preferred version is gone.
  const auto original = Engine::versions("a", shooting).front();
  const auto v = addVersion();
  auto result = store->versions().trashPhotoVersion(shooting.sessionID, "a", v.versionID);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (ShootingPhotoVersions::PhotoVersionMutationResult{"a", original.versionID, 1}));
  // The package moves to a trash folder inside the same container, and the emptied Versions/a goes
  // with it instead of staying behind as an empty folder.
  EXPECT_TRUE(fs::exists(container / Engine::trashPackageRelativePath("a", v.versionID) / "Edit.tif"));
  EXPECT_FALSE(fs::exists(container / "Versions/a"));

  reload();
  auto loaded = *store->session(shooting.sessionID);
  // Whole records are compared, so loading must not alter anything that the file does not also
  // hold.
  EXPECT_EQ(loaded, onDisk());
  ASSERT_EQ(store->versions().photoVersions(shooting.sessionID, "a").size(), 1u);
  ASSERT_TRUE(loaded.trashedPhotoVersions);
  ASSERT_EQ(loaded.trashedPhotoVersions->size(), 1u);
  const auto& entry = loaded.trashedPhotoVersions->front();
  // The trash entry keeps the complete version, not just its ID. addVersion() stamps it in whole
  // seconds, so equality does not hang on how the file keeps fractions of a second.
  EXPECT_EQ(entry.version, v);
  // Together these two tell that v was the preferred version at the moment it was trashed, which
  // the live record no longer shows.
  EXPECT_TRUE(entry.wasPreferred);
  EXPECT_EQ(entry.preferredBeforeTrash, v.versionID);
  // An unknown photo and an unknown shooting both give an empty list, not an error.
  EXPECT_TRUE(store->versions().photoVersions(shooting.sessionID, "nobody").empty());
  EXPECT_TRUE(store->versions().photoVersions(UUID::random(), "a").empty());
}

TEST_F(VersionsTest, RefusedOrFailedTrashDoesNotRewriteTheFile) {
  const auto original = Engine::versions("a", shooting).front();
  // Added without being preferred, so the original holds that place from the start and the last
  // check can tell whether a failed trash disturbed it.
  const auto v = addVersion(false);
  const auto before = test::readText(file());

  // Each refusal has its own error: the original may not be trashed, an unknown version is not
  // found, and an unknown shooting is reported as photoNotFound.
  EXPECT_EQ(store->versions().trashPhotoVersion(shooting.sessionID, "a", original.versionID).error(),
            ShootingPhotoVersionError::originalProtected);
  EXPECT_EQ(store->versions().trashPhotoVersion(shooting.sessionID, "a", UUID::random()).error(),
            ShootingPhotoVersionError::versionNotFound);
  EXPECT_EQ(store->versions().trashPhotoVersion(UUID::random(), "a", v.versionID).error(),
            ShootingPhotoVersionError::photoNotFound);

  // A file where Trash/Versions belongs makes the move fail.
  fs::create_directories(container / "Trash");
  // The folder may already exist, and a plain file cannot take its name until it is removed.
  fs::remove_all(container / "Trash/Versions");
  std::ofstream(container / "Trash/Versions") << "blocker";
  EXPECT_EQ(store->versions().trashPhotoVersion(shooting.sessionID, "a", v.versionID).error(),
            ShootingPhotoVersionError::trashFailed);
  EXPECT_EQ(test::readText(file()), before);
  EXPECT_TRUE(fs::exists(container / v.relativeFilePath));
  // The record in memory must be as unchanged as the file: two versions, with the original still
  // preferred. A version dropped here would vanish from disk with the next save.
  const auto held = *store->session(shooting.sessionID);
  EXPECT_EQ(Engine::versions("a", held).size(), 2u);
  EXPECT_EQ(Engine::preferredVersionID("a", held), original.versionID);
}

TEST_F(VersionsTest, VersionPathsResolveOnlyInsideTheContainer) {
  const auto v = addVersion();
  EXPECT_EQ(store->versions().absoluteURLForPhotoVersion(shooting.sessionID, v.relativeFilePath),
            container / v.relativeFilePath);
  // Nothing was ever written at this path. Resolving it checks where it leads and does not ask for
  // an existing file, so a path can be had before its file is made.
  EXPECT_EQ(store->versions().absoluteURLForPhotoVersion(shooting.sessionID, "Versions/x/later.tif"),
            container / "Versions/x/later.tif");
  // An absolute path, a home path, one that climbs out, one with an empty component, and an empty
  // string. In "Versions/../.." the first ".." returns to the container and the second leaves it.
  for (const char* bad : {"/etc/passwd", "~/x", "Versions/../..", "a//b", ""}) {
    EXPECT_FALSE(store->versions().absoluteURLForPhotoVersion(shooting.sessionID, bad)) << bad;
  }
  EXPECT_FALSE(store->versions().absoluteURLForPhotoVersion(UUID::random(), v.relativeFilePath));
  EXPECT_EQ(store->versions().displaySourceForPhotoVersion(shooting.sessionID, v),
            ShootingVersionDisplaySource::primaryFile(v.relativeFilePath));

  // Once the package folder is a link to somewhere else, nothing behind it is shown or resolved.
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "Edit.tif") << "not ours";
  // The relative path in the version stays the same while its folder becomes a link. A check on
  // the text of the path alone would still accept it, so links have to be followed before
  // deciding.
  const fs::path packageDir = (container / v.relativeFilePath).parent_path();
  fs::remove_all(packageDir);
  fs::create_directory_symlink(elsewhere, packageDir);
  EXPECT_FALSE(store->versions().absoluteURLForPhotoVersion(shooting.sessionID, v.relativeFilePath));
  // Edit.tif can be opened through the link, yet the version must count as missing, because what
  // is found there lies outside the container.
  EXPECT_EQ(store->versions().displaySourceForPhotoVersion(shooting.sessionID, v),
            ShootingVersionDisplaySource::unavailable(ShootingVersionUnavailableReason::missingPrimary));
  EXPECT_EQ(store->versions().displaySourceForPhotoVersion(UUID::random(), v),
            ShootingVersionDisplaySource::unavailable(ShootingVersionUnavailableReason::missingPrimary));
}

TEST_F(VersionsTest, ForgettingRemovesEveryPerPhotoEntryAndWritesOnlyWhenSomethingWent) {
  auto s = *store->session(shooting.sessionID);
  (void)addVersion();
  // Read again because addVersion() has just saved the fixture's copy. Saving the earlier s would
  // drop the new version from the record.
  s = *store->session(shooting.sessionID);
  // Photo "a" gets an entry in each per-photo map, while "b" gets a review and nothing else. After
  // "a" is forgotten the reviews must therefore keep one entry and the other maps must have none.
  s.reviews.emplace()["a"].pick = true;
  PhotoCropGeometry crop;
  crop.left = 0.1;
  s.crops.emplace()["a"] = crop;
  s.developSettings.emplace()["a"].exposure = 1;
  s.whiteBalanceOverrides.emplace()["a"] = ShootingWhiteBalance{};
  (*s.reviews)["b"].reject = true;
  ShootingTrashedPhotoVersion trashedOfA;
  // The last version of "a" is the derived one from addVersion(). The entry is made by hand and no
  // file is moved, since this test looks at the record.
  trashedOfA.version = Engine::versions("a", s).back();
  s.trashedPhotoVersions = std::vector{trashedOfA};
  ASSERT_TRUE(store->save(s));

  const auto before = test::readText(file());
  // Neither ID belongs to the shooting, so nothing is forgotten and the file must not be
  // rewritten, not even with a newer time.
  EXPECT_TRUE(store->versions().forgetTrashedPhotos(shooting.sessionID, {"x", "y"}).empty());
  EXPECT_EQ(test::readText(file()), before);
  EXPECT_TRUE(store->versions().forgetTrashedPhotos(UUID::random(), {"a"}).empty());

  // Asked for as c, a, x and answered as a, c: the unknown "x" is left out, and the two that went
  // do not come back in the order of the request.
  EXPECT_EQ(store->versions().forgetTrashedPhotos(shooting.sessionID, {"c", "a", "x"}),
            (std::vector<std::string>{"a", "c"}));
  const auto written = onDisk();
  ASSERT_EQ(written.photos.size(), 1u);
  EXPECT_EQ(written.photos[0].photoID, "b");
  EXPECT_EQ(written.reviews->size(), 1u);
  // A map that lost its last entry is absent from the record, not kept as an empty one.
  EXPECT_FALSE(written.crops);
  EXPECT_FALSE(written.developSettings);
  EXPECT_FALSE(written.whiteBalanceOverrides);
  EXPECT_FALSE(written.trashedPhotoVersions);
  // These two maps still exist because "b" has its entries in them, so here the check is for the
  // single keys.
  EXPECT_FALSE(written.photoVersions->contains("a"));
  EXPECT_FALSE(written.preferredVersionIDs->contains("c"));
  EXPECT_EQ(written, *store->session(shooting.sessionID));
}

TEST_F(VersionsTest, ForgottenPhotosLoseTheirOverviewThumbnailsSoAResentPhotoGetsItsOwn) {
  // Thumbnails can lie in two places, a disposable cache under the access cache and the shooting's
  // own Thumbnails folder. One left in either could be shown for a new photo that arrives under
  // the same ID.
  const fs::path cache = store->places().disposableThumbnailCacheUnlocked(shooting.sessionID);
  const fs::path beside = store->places().overviewThumbnailDirectory(shooting.sessionID);
  ASSERT_EQ(beside, container / "Thumbnails");
  const auto thumbnail = [](const fs::path& folder, const std::string& id) {
    return folder / ShootingStorageEngine::overviewThumbnailFileName(id);
  };
  // "a" and "b" get a thumbnail in both folders and "c" gets none, so forgetting "c" also covers
  // the case where there is no file to delete.
  for (const fs::path& folder : {cache, beside}) {
    fs::create_directories(folder);
    for (const char* id : {"a", "b"}) std::ofstream(thumbnail(folder, id)) << "jpeg";
  }

  ASSERT_EQ(store->versions().forgetTrashedPhotos(shooting.sessionID, {"a", "c"}),
            (std::vector<std::string>{"a", "c"}));
  for (const fs::path& folder : {cache, beside}) {
    EXPECT_FALSE(fs::exists(thumbnail(folder, "a"))) << folder;
    // The neighbour's thumbnail must survive: clearing the whole folder would pass the check above
    // but fail here.
    EXPECT_TRUE(fs::exists(thumbnail(folder, "b"))) << folder;
  }
}

// Takes the place of the system trash. It moves files into bin and notes each attempt, in order,
// before deciding whether to fail it, so calls lists refused files too.
struct TrashRecorder {
  fs::path bin;
  std::set<std::string> failing;  // file names whose trashing fails
  std::vector<std::string> calls;
  ShootingPhotoVersions::TrashAction action() {
    // The closure holds a pointer to this recorder, so the recorder must outlive the trashing
    // call. On success it returns the file's new place, from which the store can bring a file
    // back.
    return [this](const fs::path& url) -> std::expected<fs::path, FileSystemError> {
      calls.push_back(url.filename().string());
      if (failing.contains(url.filename().string())) return std::unexpected(FileSystemError::permission);
      fs::create_directories(bin / "files");
      // A plain rename is enough because the tests keep bin inside the same temporary folder as
      // the shooting, hence on the same volume.
      fs::rename(url, bin / "files" / url.filename());
      return bin / "files" / url.filename();
    };
  }
};

TEST_F(VersionsTest, TrashingPhotosReportsEachOnceAndForgetsOnlyThoseGone) {
  auto s = *store->session(shooting.sessionID);
  s.photo("a")->mediaType = ShootingMediaType::livePhoto;
  s.photo("a")->pairedCommittedName = "a-paired.mov";
  s.photo("b")->mediaType = ShootingMediaType::livePhoto;
  s.photo("b")->pairedCommittedName = "b-paired.mov";
  ASSERT_TRUE(store->save(s));
  std::ofstream(container / "Originals/a-paired.mov") << "v";
  std::ofstream(container / "Originals/b-paired.mov") << "v";
  fs::remove(container / "Originals/c.heic");  // already gone from a reachable folder

  // The still of "b" will be refused while its video is let through, which forces the store to
  // undo a move it has already made.
  TrashRecorder trash{dir / "bin", {"b.heic"}, {}};
  const auto original = [&](const std::string& id) { return container / "Originals" / (id + ".heic"); };
  // The request mixes the cases: "a" twice, an ID the shooting lacks, "b" whose still is refused,
  // and "c" whose file is gone. "a" is reported once, "nobody" in neither list, and "c" counts as
  // trashed without a call to the action.
  auto report = store->versions().trashPhotos(shooting.sessionID,
                                              {{"a", original("a")},
                                               {"a", original("a")},
                                               {"nobody", original("x")},
                                               {"b", original("b")},
                                               {"c", original("c")}},
                                              trash.action());
  EXPECT_EQ(report.trashedPhotoIDs, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(report.failedPhotoIDs, (std::vector<std::string>{"b"}));
  // The paired video goes before its still. In the other order, a video that could not go would be
  // left without the photo it belongs to.
  EXPECT_EQ(trash.calls, (std::vector<std::string>{"a-paired.mov", "a.heic", "b-paired.mov", "b.heic"}));
  // The still of b could not go, so its video was put back beside it.
  EXPECT_TRUE(fs::exists(container / "Originals/b.heic"));
  EXPECT_TRUE(fs::exists(container / "Originals/b-paired.mov"));
  EXPECT_FALSE(fs::exists(container / "Originals/a-paired.mov"));
  const auto written = onDisk();
  // "b" stays in the record because its files are still there; "c" leaves although nothing was
  // moved for it.
  ASSERT_EQ(written.photos.size(), 1u);
  EXPECT_EQ(written.photos[0].photoID, "b");
}

TEST_F(VersionsTest, AVideoThatCannotBePutBackBesideItsKeptStillIsReportedNotLeftSilently) {
  auto s = *store->session(shooting.sessionID);
  s.photo("b")->mediaType = ShootingMediaType::livePhoto;
  s.photo("b")->pairedCommittedName = "b-paired.mov";
  ASSERT_TRUE(store->save(s));
  std::ofstream(container / "Originals/b-paired.mov") << "v";
  TrashRecorder trash{dir / "bin", {"b.heic"}, {}};
  // Renames of the video fail inside the store. The recorder moves files with std::filesystem,
  // which the fault does not reach, so the video gets into the bin and it is the way back that
  // fails.
  test::ScopedFileFault stuck({FileOperation::rename, EIO, "b-paired.mov"});
  const auto report = store->versions().trashPhotos(shooting.sessionID,
                                                    {{"b", container / "Originals/b.heic"}}, trash.action());
  // The photo appears in both lists: its still was kept, so it failed, and its video is now
  // elsewhere, which the caller could not tell from the failure alone.
  EXPECT_EQ(report.failedPhotoIDs, (std::vector<std::string>{"b"}));
  EXPECT_EQ(report.videoLeftInTrashPhotoIDs, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(fs::exists(dir / "bin/files/b-paired.mov"));
  EXPECT_TRUE(fs::exists(container / "Originals/b.heic"));
}

TEST_F(VersionsTest, LivePhotoWhoseVideoCannotBeTrashedKeepsItsStill) {
  auto s = *store->session(shooting.sessionID);
  s.photo("a")->mediaType = ShootingMediaType::livePhoto;
  s.photo("a")->pairedCommittedName = "a-paired.mov";
  ASSERT_TRUE(store->save(s));
  std::ofstream(container / "Originals/a-paired.mov") << "v";
  // This time the video is refused. As it is tried first, the still has not been touched when the
  // trashing of "a" stops.
  TrashRecorder trash{dir / "bin", {"a-paired.mov"}, {}};
  auto report = store->versions().trashPhotos(shooting.sessionID, {{"a", container / "Originals/a.heic"}},
                                              trash.action());
  EXPECT_EQ(report.failedPhotoIDs, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(fs::exists(container / "Originals/a.heic"));
  // All three photos stay in the record, since a failed photo must not be forgotten.
  EXPECT_EQ(onDisk().photos.size(), 3u);

  // A missing file whose folder is gone too (a detached volume) is a failure, not a loss.
  report =
      store->versions().trashPhotos(shooting.sessionID, {{"b", dir / "gone-volume/b.heic"}}, trash.action());
  // In contrast to "c.heic" in the earlier test, whose folder could be reached, the folder
  // gone-volume does not exist here. The file may come back with it, so "b" must stay in the
  // record.
  EXPECT_EQ(report.failedPhotoIDs, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(report.trashedPhotoIDs.empty());
}

TEST_F(VersionsTest, RenderQueriesReadTheShootingOfThePhoto) {
  ShootingRenderedWhiteBalance warm;
  // Set beyond the limit on purpose: 250 goes in and the correction below must report 100.
  warm.temperatureShift = 250;
  ASSERT_TRUE(store->edits().setShootingRenderedWhiteBalance(shooting.sessionID, warm));
  ShootingWhiteBalance manual;
  manual.mode = ShootingWhiteBalance::Mode::manual;
  // Below the limit on purpose: the render request for "b" must ask for 2000 kelvin, not 1500.
  manual.temperatureKelvin = 1500;
  ASSERT_TRUE(store->edits().setPhotoWhiteBalance(shooting.sessionID, "b", manual));

  struct Case {
    const char* file;
    bool corrected;
  };
  // The file extension decides, whatever its case: HEIC, HEIF and JPEG files get the rendered
  // correction, while PNG and raw files such as CR3 get none.
  for (const auto& c : {Case{"IMG.HEIC", true}, Case{"x.heif", true}, Case{"x.jpeg", true},
                        Case{"x.png", false}, Case{"x.cr3", false}}) {
    auto correction = store->edits().renderedCorrection("a", c.file);
    EXPECT_EQ(correction.has_value(), c.corrected) << c.file;
    if (correction) {
      EXPECT_EQ(correction->temperatureShift, 100) << c.file;
    }
  }
  EXPECT_FALSE(store->edits().renderedCorrection("unknown", "x.jpg"));
  // The photo exists, but the shooting named in the call is a different one, so the query must not
  // fall back on finding "a" elsewhere.
  EXPECT_FALSE(store->edits().renderedCorrection("a", "x.jpg", UUID::random()));  // not in that shooting

  // "a" has no balance of its own and no develop settings, so the request leaves the neutral point
  // alone. The shift set for rendered files must not leak into it.
  auto plain = store->edits().rawRenderRequest("a", "a.CR3", 2000, true, false);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->overridesNeutral());
  EXPECT_EQ(plain->developCacheToken, "dev0");
  EXPECT_FALSE(plain->develop);
  EXPECT_TRUE(plain->draft);
  auto developed = store->edits().rawRenderRequest("b", "b.nef", 2000, false, true, shooting.sessionID);
  ASSERT_TRUE(developed);
  EXPECT_EQ(std::get<ShootingRawRenderRequest::Manual>(developed->neutral).temperatureKelvin, 2000);
  // A JPEG is not a raw file, so there is no raw request for it even though the photo is known.
  EXPECT_FALSE(store->edits().rawRenderRequest("a", "a.jpg", 2000, false, false));
  // An unknown photo with a raw file still gets a plain request without overrides, unlike
  // renderedCorrection(), which gives nothing for an unknown photo.
  auto stranger = store->edits().rawRenderRequest("nobody", "x.dng", 100, false, false);
  ASSERT_TRUE(stranger);
  EXPECT_FALSE(stranger->overridesNeutral());
}

TEST_F(VersionsTest, PresetGivesTheShootingItsCatalogAndBalanceAndIsWritten) {
  ShootingPreset preset;
  LiveShootingAttribute team;
  team.attributeID = UUID::random();
  team.displayName = "Team";
  LiveShootingAttributeValue red;
  red.valueID = UUID::random();
  red.displayName = "Red";
  team.values = {red};
  preset.attributes = {team};
  // 12000 kelvin lies above the upper limit, so the written balance must read 10000.
  preset.whiteBalance = ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 12000.0, 0.0};
  EXPECT_FALSE(store->edits().applyShootingPreset(UUID::random(), preset));
  // Read before the preset is applied; a shooting without a revision yet counts as 0, so its first
  // preset would give 1.
  const auto revision = store->session(shooting.sessionID)->attributesCatalogRevision.value_or(0);
  ASSERT_TRUE(store->edits().applyShootingPreset(shooting.sessionID, preset));
  const auto written = onDisk();
  // One preset raises the revision by exactly one, however many attributes and values it brings.
  EXPECT_EQ(written.attributesCatalogRevision, revision + 1);
  ASSERT_TRUE(written.attributes);
  ASSERT_EQ(written.attributes->size(), 1u);
  EXPECT_EQ(written.attributes->front().displayName, "Team");
  EXPECT_NE(written.attributes->front().attributeID, team.attributeID);  // a fresh copy
  EXPECT_EQ(written.whiteBalance->temperatureKelvin, 10000);
  // The limited temperature and the new IDs must be the same in memory and on disk; IDs drawn
  // separately for each would differ here.
  EXPECT_EQ(written, *store->session(shooting.sessionID));
}

}  // namespace
}  // namespace kelmora
