// Guards against the overview's thumbnails showing the wrong photos, flashing empty where an image was
// already shown, publishing stale or dropped shootings' results, rebuilding an up-to-date folder,
// deleting the photos' persistent thumbnails, trusting a manifest of another version, or bringing back
// the folder of a shooting deleted while its job waited.

#include "Mac/Overview/ShootingOverviewThumbnailModel.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Overview/ShootingOverviewThumbnailCache.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Tells whether a file was replaced. Remaking a thumbnail or manifest puts a new file in place of
// the old one, so an equal inode before and after means it was left alone. A path that can't be
// read gives 0, so two missing files compare equal.
ino_t inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A library folder with shootings of real originals, seen through the model's sources.
struct Library {
  test::TempDir dir{"overview-thumbs"};
  std::map<UUID, LiveShootingSession> sessions;
  // Keyed by photo ID alone, so shootings added with the same prefix share their flags. Tests
  // write here directly, and the candidate source reads the entry at the moment it is asked.
  std::map<std::string, OverviewThumbnailCandidate> marks;  // photoID -> flags

  fs::path container(const UUID& id) const { return dir / "Shootings" / id.string(); }
  fs::path thumbnails(const UUID& id) const { return container(id) / "Thumbnails"; }
  // Lies outside the container on purpose: removing a container leaves the mirror untouched, so
  // the deletion tests have to check both places.
  fs::path mirror(const UUID& id) const { return dir / "Shooting Overview Cache" / id.string(); }

  // `count` photos "<prefix>-<i>", originals made by vips (portrait 300 x 600); `broken` gets bytes
  // that no decoder takes, `missing` no file.
  UUID add(const std::string& prefix, int count, std::set<int> broken = {}, std::set<int> missing = {}) {
    LiveShootingSession session;
    session.sessionID = UUID::random();
    // Made even for zero photos, because a shooting without its container counts as deleted. The
    // Thumbnails folder is not made here; tests that need it beforehand create it themselves.
    fs::create_directories(container(session.sessionID) / "Originals");
    for (int i = 0; i < count; ++i) {
      LiveShootingPhoto photo;
      photo.photoID = prefix + "-" + std::to_string(i);
      photo.committedName = photo.photoID + ".jpg";
      const fs::path original = container(session.sessionID) / "Originals" / photo.committedName;
      if (broken.contains(i)) {
        // The file exists but can't be decoded, which is a different path through the job than
        // having no file. An index in both sets ends up here.
        std::ofstream(original) << "not an image at all";
      } else if (!missing.contains(i)) {
        // The bracketed suffix is a save option that vips strips from the name, so the file on
        // disk is still `committedName`.
        auto made = testing::runTool({"vips", "gaussnoise", original.string() + "[Q=80]", "300", "600"});
        EXPECT_EQ(made.exitCode, 0) << made.errors;
      }
      // Recorded whether or not an original was written, so broken and missing photos still
      // compete for slots.
      session.photos.push_back(photo);
    }
    sessions[session.sessionID] = session;
    return session.sessionID;
  }

  // The closures hold `this`, so the library has to stay at its address and outlive every model
  // built from them. Each call reads the maps anew, which lets a test change a session or a flag
  // after the model exists.
  ShootingOverviewThumbnailModel::Sources sources() {
    ShootingOverviewThumbnailModel::Sources s;
    s.session = [this](const UUID& id) -> std::optional<LiveShootingSession> {
      auto found = sessions.find(id);
      if (found == sessions.end()) return std::nullopt;
      return found->second;
    };
    // Answers with the expected path without looking at the disk, so the job itself meets the
    // missing file.
    s.expectedOriginal = [this](const UUID& id, std::string_view name) -> std::optional<fs::path> {
      return container(id) / "Originals" / std::string(name);
    };
    s.thumbnailDirectory = [this](const UUID& id) { return thumbnails(id); };
    s.mirrorDirectory = [this](const UUID& id) -> std::optional<fs::path> { return mirror(id); };
    s.candidate = [this](const std::string& id, std::int64_t order) {
      auto found = marks.find(id);
      // A photo without an entry gets default flags. ID and order are then overwritten from the
      // arguments, so the order written in a `marks` entry has no effect.
      OverviewThumbnailCandidate c = found != marks.end() ? found->second : OverviewThumbnailCandidate{};
      c.photoID = id;
      c.order = order;
      return c;
    };
    return s;
  }
};

std::vector<std::string> ids(const std::vector<ShootingOverviewSlot>& slots) {
  std::vector<std::string> out;
  for (const auto& slot : slots) out.push_back(slot.photoID);
  return out;
}

int withImages(const std::vector<ShootingOverviewSlot>& slots) {
  return static_cast<int>(
      std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.image != nullptr; }));
}

struct ShootingOverviewThumbnailModelTest : ::testing::Test {
  // Without vips there are no originals to decode, so the test fails here before its body runs.
  void SetUp() override { ASSERT_TRUE(testing::toolsInstalled({"vips"})); }
  // Declaration order matters: the model is built from the library, queue and center above it, and
  // the subscription comes after both the model and the counter it increments. Destruction runs in
  // reverse, so the subscription ends first.
  Library library;
  NotificationCenter center;
  DispatchQueue queue = DispatchQueue::serial("app.kelmora.test.overview-thumbnails");
  std::shared_ptr<ShootingOverviewThumbnailModel> model =
      ShootingOverviewThumbnailModel::make(library.sources(), queue, &center);
  int changes = 0;
  Subscription counting = model->objectWillChange().subscribe([this] { ++changes; });

  // Returns a reference into the model's current slots and needs an entry for `id`. Copy the
  // result to compare it with a later state.
  const std::vector<ShootingOverviewSlot>& slotsOf(const UUID& id) { return model->slots->at(id); }
  // The order is needed: the work queue finishes its jobs first, then the main queue delivers what
  // they published. The other way round, results would still be waiting when the test looks.
  void settle() {
    test::flush(queue);
    MainQueue::runUntilIdle();
  }
};

TEST_F(ShootingOverviewThumbnailModelTest, FirstDisplayIsEmptyThenImagesFromTheSharedThumbnailFolder) {
  const UUID two = library.add("two", 2);
  const UUID none = library.add("none", 0);
  PhotoCropGeometry crop;
  crop.rotationQuarterTurns = 1;
  library.sessions[two].crops = std::map<std::string, PhotoCropGeometry>{{"two-1", crop}};
  // Nothing is settled before the next checks: the slots have to be there when refresh returns,
  // while the images can only arrive once the main queue runs.
  model->refresh({two, none});
  EXPECT_EQ(ids(slotsOf(two)), (std::vector<std::string>{"two-0", "two-1"}));
  EXPECT_EQ(withImages(slotsOf(two)), 0);
  EXPECT_EQ(slotsOf(two)[0].crop, std::nullopt);
  EXPECT_EQ(slotsOf(two)[1].crop, crop);  // the tiles' crops come with the slots
  EXPECT_TRUE(slotsOf(none).empty());
  settle();
  ASSERT_EQ(withImages(slotsOf(two)), 2);
  EXPECT_EQ(slotsOf(two)[1].crop, crop);
  // The longer side is brought to 360 and the shape is kept: 300 x 600 becomes 180 x 360.
  EXPECT_EQ(slotsOf(two)[0].image->height(), 360);
  EXPECT_EQ(slotsOf(two)[0].image->width(), 180);

  // One file per photo under the persistent thumbnail name, listed by the manifest; the mirror holds
  // the manifest and its files.
  const auto manifest = ShootingOverviewThumbnailCache::readManifest(library.thumbnails(two));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->photoIDs, (std::vector<std::string>{"two-0", "two-1"}));
  const fs::path file = library.thumbnails(two) / ShootingStorageEngine::overviewThumbnailFileName("two-0");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(library.mirror(two) / file.filename()));
  EXPECT_TRUE(fs::exists(library.mirror(two) / "manifest.json"));
  // A shooting without photos still gets a manifest, with an empty list.
  EXPECT_EQ(ShootingOverviewThumbnailCache::readManifest(library.thumbnails(none))->photoIDs.size(), 0u);

  // Up to date: scheduling again changes nothing, on screen or on disk.
  const ino_t before = inode(file);
  const ino_t manifestBefore = inode(library.thumbnails(two) / "manifest.json");
  // Cleared so that only the second scheduling counts. The screen is checked by this counter, the
  // disk by the two inodes, since a rewrite with identical content would otherwise go unnoticed.
  changes = 0;
  model->refreshCurrent();
  settle();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(inode(file), before);
  EXPECT_EQ(inode(library.thumbnails(two) / "manifest.json"), manifestBefore);
}

TEST_F(ShootingOverviewThumbnailModelTest, AReviewChangeKeepsShownImagesAndDropsNoThumbnailFile) {
  const UUID id = library.add("p", 6);  // unreviewed: slots 0, 2, 3, 5
  model->refresh({id});
  settle();
  ASSERT_EQ(ids(slotsOf(id)), (std::vector<std::string>{"p-0", "p-2", "p-3", "p-5"}));
  // Holding the reference allows a pointer comparison later: the slot must keep this very bitmap,
  // not an equal one decoded again.
  const ImageBitmapRef shown = slotsOf(id)[0].image;
  ASSERT_TRUE(shown);

  library.marks["p-4"] = {"p-4", 0, true, false};  // picked: first slot, then three unreviewed of five
  // The notification alone must rearrange the slots, with no refresh call. The five photos left
  // are p-0, p-1, p-2, p-3 and p-5; spreading three slots over them takes positions 0, 2 and 4,
  // hence p-0, p-2 and p-5.
  center.post(ShootingPhotoFlags::DidChange{});
  EXPECT_EQ(ids(slotsOf(id)), (std::vector<std::string>{"p-4", "p-0", "p-2", "p-5"}));
  EXPECT_EQ(slotsOf(id)[0].image, nullptr);  // new: empty until the job publishes
  EXPECT_EQ(slotsOf(id)[1].image, shown);    // kept at once
  settle();
  EXPECT_EQ(withImages(slotsOf(id)), 4);
  EXPECT_EQ(ShootingOverviewThumbnailCache::readManifest(library.thumbnails(id))->photoIDs,
            (std::vector<std::string>{"p-4", "p-0", "p-2", "p-5"}));
  // p-3 lost its slot and its place in the manifest, but the file is also the photo's persistent
  // thumbnail and has to survive.
  EXPECT_TRUE(fs::exists(library.thumbnails(id) / ShootingStorageEngine::overviewThumbnailFileName("p-3")));
}

TEST_F(ShootingOverviewThumbnailModelTest, StaleAndDroppedResultsAreNotPublished) {
  const UUID kept = library.add("k", 1);
  const UUID dropped = library.add("d", 1);
  std::promise<void> opened;
  // Blocks the serial queue until the promise is fulfilled, so no job can start before both
  // refreshes are done. The shared future keeps the closure copyable.
  queue.async([f = opened.get_future().share()] { f.wait(); });
  model->refresh({kept, dropped});
  model->refresh({kept});  // the first jobs' results are stale; `dropped` leaves the list
  EXPECT_FALSE(model->slots->contains(dropped));
  // Drops the changes announced by the refresh calls themselves, leaving only those from finished
  // jobs.
  changes = 0;
  opened.set_value();
  settle();
  EXPECT_EQ(changes, 1);  // only the latest job of `kept` publishes
  EXPECT_EQ(withImages(slotsOf(kept)), 1);
  EXPECT_FALSE(model->slots->contains(dropped));
}

TEST_F(ShootingOverviewThumbnailModelTest, AJobForAShootingDeletedMeanwhileBringsNoFolderBack) {
  const UUID id = library.add("g", 2);
  std::promise<void> opened;
  queue.async([f = opened.get_future().share()] { f.wait(); });
  model->refresh({id});
  // The job is already queued but can't have started, so it finds the container gone when it runs.
  fs::remove_all(library.container(id));
  opened.set_value();
  settle();
  EXPECT_FALSE(fs::exists(library.container(id)));
  EXPECT_FALSE(fs::exists(library.mirror(id)));
}

TEST_F(ShootingOverviewThumbnailModelTest, AShootingDeletedWhileItsJobMakesTheFolderStaysDeleted) {
  const UUID id = library.add("g", 2);
  const fs::path container = library.container(id);
  // The folder has to be absent so that the job must make it; otherwise the mkdir that triggers
  // the deletion below might never happen.
  fs::remove_all(container / "Thumbnails");
  // The deletion lands between the job's look at the container and its making of the folder.
  test::ScopedFileFault deletedMeanwhile(
      {FileOperation::mkdir, 0, container.string(), 0, 1, [&] { fs::remove_all(container); }});
  model->refresh({id});
  settle();
  // The container is gone by the time the folder is made, so creating missing parents along with
  // it would bring the deleted shooting back.
  EXPECT_FALSE(fs::exists(container));
  EXPECT_FALSE(fs::exists(library.mirror(id)));
}

TEST_F(ShootingOverviewThumbnailModelTest, UndecodableAndMissingOriginalsStayEmptyAndAreRetried) {
  const UUID id = library.add("x", 3, {1}, {2});
  model->refresh({id});
  settle();
  EXPECT_EQ(ids(slotsOf(id)), (std::vector<std::string>{"x-0", "x-1", "x-2"}));
  EXPECT_NE(slotsOf(id)[0].image, nullptr);
  EXPECT_EQ(slotsOf(id)[1].image, nullptr);
  EXPECT_EQ(slotsOf(id)[2].image, nullptr);
  // Only thumbnails that were really made are listed. Listing x-1 or x-2 would make them look
  // finished and stop the retry.
  EXPECT_EQ(ShootingOverviewThumbnailCache::readManifest(library.thumbnails(id))->photoIDs,
            (std::vector<std::string>{"x-0"}));
  // The missing original arrives: the next scheduling makes it.
  const fs::path late = library.container(id) / "Originals" / "x-2.jpg";
  ASSERT_EQ(testing::runTool({"vips", "gaussnoise", late.string(), "400", "300"}).exitCode, 0);
  model->refreshCurrent();
  settle();
  EXPECT_NE(slotsOf(id)[2].image, nullptr);
  // A landscape original this time: 400 x 300 is scaled to 360 x 270, so the width is the side
  // that reaches the limit.
  EXPECT_EQ(slotsOf(id)[2].image->width(), 360);
}

TEST_F(ShootingOverviewThumbnailModelTest, ManifestTrustDecidesWhetherAnExistingFileCounts) {
  struct Case {
    const char* what;
    std::string manifest;
    bool remade;
  };
  // Only the first manifest is readable and of the accepted version. Its empty list doesn't
  // disqualify the file already there; the other three make the job distrust that file.
  const Case cases[] = {
      {"trusted, file not listed: taken as made", R"({"version":1,"photoIDs":[]})", false},
      {"another version: made anew", R"({"version":2,"photoIDs":["m-0","gone"]})", true},
      {"broken: made anew", R"({"version":1)", true},
      {"no photoIDs: made anew", R"({"version":1})", true},
  };
  for (const Case& c : cases) {
    const UUID id = library.add("m", 1);
    // The photo's persistent thumbnail already exists (written when it was committed).
    const fs::path file = library.thumbnails(id) / ShootingStorageEngine::overviewThumbnailFileName("m-0");
    const fs::path other = library.thumbnails(id) / ShootingStorageEngine::overviewThumbnailFileName("gone");
    fs::create_directories(file.parent_path());
    // Deliberately shaped unlike the original, so the picture shows its source: 360 x 180 if this
    // file was used, 180 x 360 if it was made anew from the 300 x 600 original.
    ASSERT_EQ(testing::runTool({"vips", "black", file.string(), "360", "180"}).exitCode, 0);
    std::ofstream(other) << "a file the manifest lists";
    ASSERT_TRUE(
        FileSystem::writeAtomically(library.thumbnails(id) / "manifest.json", std::string_view(c.manifest)));
    const ino_t before = inode(file);
    model->refresh({id});
    settle();
    EXPECT_EQ(inode(file) != before, c.remade) << c.what;
    ASSERT_NE(slotsOf(id)[0].image, nullptr) << c.what;
    EXPECT_EQ(slotsOf(id)[0].image->height(), c.remade ? 360 : 180) << c.what;
    EXPECT_TRUE(fs::exists(other)) << c.what;  // never deleted here
    // Every case ends with the same list: m-0 is added to the empty one, and "gone" disappears
    // from the list while its file stays.
    EXPECT_EQ(ShootingOverviewThumbnailCache::readManifest(library.thumbnails(id))->photoIDs,
              std::vector<std::string>{"m-0"})
        << c.what;
  }
}

TEST_F(ShootingOverviewThumbnailModelTest, AShootingTheStoreDoesNotKnowKeepsItsSlots) {
  const UUID id = library.add("s", 1);
  model->refresh({id});
  settle();
  // A copy, since a reference would only compare the later slots with themselves.
  const auto before = slotsOf(id);
  // The ID stays in the model's current list while the session source now answers with nothing.
  library.sessions.erase(id);
  model->refreshCurrent();
  settle();
  EXPECT_EQ(slotsOf(id), before);
}

// The model bound to a real store and review-flag store: photos committed into a library shooting.
TEST(ShootingOverviewThumbnailModelStore, CommittedOriginalsBecomeThumbnailsInTheContainerAndTheMirror) {
  ASSERT_TRUE(testing::toolsInstalled({"vips"}));
  test::XdgSandbox sandbox;
  const fs::path library = sandbox.dataHome() / "Library.kelmoralibrary";
  const fs::path appData = sandbox.dataHome() / "Kelmora";
  fs::create_directories(library);
  const LiveShootingSession placed = test::makeShooting("Wedding", 1'000);
  test::placeShooting(library, placed);
  // Declared before the store, which is given a pointer to it, so it is destroyed after the store.
  ShootingDeletionTombstone tombstone(appData);
  LiveShootingStore::Locations locations{library, std::nullopt};
  locations.tombstone = &tombstone;
  LiveShootingStore store(locations);
  auto flags = ShootingPhotoFlags::make({appData / std::string(ShootingPhotoFlags::fileName)});
  std::vector<std::string> photoIDs;
  for (int i = 0; i < 6; ++i) {
    const fs::path staged = sandbox.tmpDir() / ("staged-" + std::to_string(i) + ".jpg");
    ASSERT_EQ(testing::runTool({"vips", "gaussnoise", staged.string(), "200", "100"}).exitCode, 0);
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = "IMG_" + std::to_string(i) + ".jpg";
    const std::string identity = "id-" + std::to_string(i);
    r.receiptIdentity = identity;
    // The ID is derived from shooting, device and identity, so a different identity per round
    // gives six distinct photos.
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    auto outcome = store.intake().commitOriginal(r);
    ASSERT_TRUE(outcome);
    photoIDs.push_back(outcome->photoID);
  }
  // Lets thumbnail work started by the commits finish first, so it can't overlap with the model's
  // job on the same folder.
  test::flush(ShootingThumbnailStore::queue());
  flags->setPick({photoIDs[4]}, true);

  NotificationCenter center;
  DispatchQueue queue = DispatchQueue::serial("app.kelmora.test.overview-thumbnails");
  auto model = ShootingOverviewThumbnailModel::make(
      ShootingOverviewThumbnailModel::Sources::of(store, *flags), queue, &center);
  model->refresh({placed.sessionID, UUID::random()});  // a shooting the store does not know gets no slots
  test::flush(queue);
  MainQueue::runUntilIdle();
  ASSERT_EQ(model->slots->size(), 1u);
  const auto& slots = model->slots->at(placed.sessionID);
  // The picked photo leads. The remaining five are 0, 1, 2, 3 and 5, and positions 0, 2 and 4 of
  // them give photos 0, 2 and 5.
  ASSERT_EQ(ids(slots), (std::vector<std::string>{photoIDs[4], photoIDs[0], photoIDs[2], photoIDs[5]}));
  EXPECT_EQ(withImages(slots), 4);
  // The 200 x 100 original is already below the 360 limit and keeps its size.
  EXPECT_EQ(slots[0].image->width(), 200);  // never enlarged

  const fs::path container = library / "Shootings" / placed.sessionID.string();
  EXPECT_EQ(store.places().overviewThumbnailDirectory(placed.sessionID), container / "Thumbnails");
  EXPECT_EQ(ShootingOverviewThumbnailCache::readManifest(container / "Thumbnails")->photoIDs, ids(slots));
  const fs::path mirror = store.places().disposableThumbnailCacheUnlocked(placed.sessionID);
  EXPECT_EQ(ShootingOverviewThumbnailCache::readManifest(mirror)->photoIDs, ids(slots));
  EXPECT_TRUE(fs::exists(ShootingOverviewThumbnailCache::file(mirror, photoIDs[4])));
  // Photo 1 was committed like the rest but holds no slot, so the mirror must not carry it.
  EXPECT_FALSE(fs::exists(ShootingOverviewThumbnailCache::file(mirror, photoIDs[1])));  // not listed
}

}  // namespace
}  // namespace kelmora
