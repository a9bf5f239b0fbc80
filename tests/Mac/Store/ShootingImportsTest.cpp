// Guards against imports and transfers that lose or alter a photo: a picked file moved away instead of
// copied, a copy that differs from its source, a half-copied file left in Originals, a file counted as
// imported that failed, a second transfer of the same photo stored twice, or a group or review mark lost
// on the way.

#include "Mac/Store/ShootingImports.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <thread>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Import/ShootingImportMetadata.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be read gives an empty vector. Compared with a source that has
// bytes, a lost copy therefore shows up as a difference and not as an exception.
std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  return FileSystem::readFile(file).value_or(std::vector<std::uint8_t>{});
}

// Sets up a library with two shootings on disk, a source and a target with one group each, and a
// store over them. The helpers run the blocking imports and transfers off the main thread; the
// tests then compare the report, the store's session and shooting.json, since a photo could be
// right in one and wrong in another.
class LiveShootingStoreImport : public ::testing::Test {
 protected:
  void SetUp() override {
    auto source = test::makeShooting("Source", 1'000);
    sourceGroup = UUID::random();
    // The spaces around the name and the destination are there for the transfer test, which
    // expects a group "Ceremony" with "dest-7" in the target.
    source.groups = {{sourceGroup, " Ceremony ", Date(), 0, std::string("dest-7")}};
    sourceID = source.sessionID;
    test::placeShooting(dir.path(), source);
    auto target = test::makeShooting("Target", 2'000);
    targetGroup = UUID::random();
    target.groups = {{targetGroup, "Portraits", Date(), 0, {}}};
    targetID = target.sessionID;
    test::placeShooting(dir.path(), target);
    // The store comes last, after both shootings are on disk, so that it finds them when it loads
    // the library.
    store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{dir.path(), std::nullopt});
  }

  // Committed photos get their thumbnails later; they must not land in a folder being removed.
  void TearDown() override { test::flush(ShootingThumbnailStore::queue()); }

  fs::path originals(const UUID& id) const { return dir / "Shootings" / id.string() / "Originals"; }

  // Lists the names in Originals that start with ".importing-", the prefix of a copy still in
  // progress. The tests use it after a run to show that nothing half-copied stays, and once in the
  // middle of a copy to show that the staged files are there.
  std::vector<std::string> stagingLeftovers(const UUID& id) const {
    std::vector<std::string> names;
    std::error_code ec;
    // The error code overloads do not throw. A shooting without an Originals folder yet gives an
    // empty list, which is the right answer for it.
    for (fs::directory_iterator it(originals(id), ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().starts_with(".importing-")) names.push_back(it->path().filename());
    }
    return names;
  }

  // The blocking runs refuse to copy on the main thread; tests run them on a thread of their own.
  template <class Run>
  static auto offMain(Run run) {
    // The optional lets the result be of a type without a default constructor. It is read only
    // after join, so the two threads never touch it together. The run must not throw, because an
    // exception that leaves a thread's function ends the process.
    std::optional<decltype(run())> result;
    std::thread([&] { result.emplace(run()); }).join();
    return std::move(*result);
  }
  LibraryShootTransferReport transfer(const UUID& from, const UUID& to,
                                      const std::vector<std::string>& keys) {
    // Capturing by reference is fine here, as offMain joins its thread before this call returns.
    return offMain([&] {
      return store->imports().performShootingTransfer(from, to, keys, ShootingImportCancellation{}, {});
    });
  }
  ShootingFileImportReport import(const UUID& session, const std::vector<fs::path>& files,
                                  const std::optional<UUID>& group,
                                  const ShootingImportCancellation& cancellation = {}) {
    return offMain(
        [&] { return store->imports().performImageImport(session, files, group, cancellation, {}, {}); });
  }

  // A photo received from a phone into the source shooting.
  LiveShootingPhoto commitToSource(const std::string& identity, const std::string& filename,
                                   const fs::path& file, std::optional<ShootingMediaType> type = std::nullopt,
                                   ShootingResourceRole role = ShootingResourceRole::primary,
                                   std::optional<UUID> into = std::nullopt, std::string device = "phone-1") {
    // The commit gets a copy under a name of its own, so the fixture stays in place whatever the
    // intake does with its file; tests compare the stored original with that fixture afterwards.
    const fs::path staged = dir / ("staged-" + UUID::random().string());
    fs::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = into.value_or(sourceID);
    r.sourceURL = staged;
    r.sourceDeviceID = device;
    r.filename = filename;
    // The ID follows from shooting, device and identity. Two calls with the same three values,
    // such as the still and the video of "IMG_2", therefore name the same photo and become its two
    // halves.
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, device, identity);
    r.receiptIdentity = identity;
    // Without `into`, the photo goes to the source shooting and into its group. With `into`, it
    // gets no group at all, even when `into` is the source shooting itself.
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(into ? std::nullopt : std::optional(sourceGroup));
    r.allowDormant = true;
    r.mediaType = type;
    r.resourceRole = role;
    // Both halves of a Live Photo announce two resources, whichever of them is committed first.
    r.resourceCount = type == ShootingMediaType::livePhoto ? 2 : 1;
    auto outcome = store->intake().commitOriginal(r);
    EXPECT_TRUE(outcome);
    // A failed commit is already reported by the EXPECT above. The empty photo just lets the
    // calling test go on without dereferencing a missing value.
    return outcome && outcome->photo ? *outcome->photo : LiveShootingPhoto{};
  }

  // Members are destroyed in reverse order: the store goes first and the temporary folder last, so
  // the store never outlives the files it works on.
  test::TempDir dir;
  testing::ImageFixtures fixtures;
  UUID sourceID, targetID, sourceGroup, targetGroup;
  std::unique_ptr<LiveShootingStore> store;
};

// Uses the non-blocking entry point, and then the blocking one for the reruns, so both ways into
// the import are covered by the same files.
TEST_F(LiveShootingStoreImport, ImportCopiesEachFileReportsTheEmptyOneAndSkipsNamesAlreadyHeld) {
  const fs::path a = fixtures.twoTone("A.jpg");
  fixtures.exiftool({"-DateTimeOriginal=2021:06:01 08:00:00"}, a);
  const fs::path b = fixtures.twoTone("B.png");
  const fs::path empty = fixtures.write("Aempty.jpg", {});
  std::vector<ShootingImportProgress> progress;
  std::vector<std::string> importedIDs;
  std::optional<ShootingFileImportReport> report;
  int completions = 0;
  store->imports().startImageImport(
      targetID, {a, empty, b}, targetGroup, [&](const ShootingImportProgress& p) { progress.push_back(p); },
      [&](const LiveShootingPhoto& photo) { importedIDs.push_back(photo.photoID); },
      [&](const ShootingFileImportReport& r) {
        report = r;
        ++completions;
      });
  // The main queue has to be run by hand here, as the test itself occupies the main thread;
  // without it, the completion would never arrive.
  ASSERT_TRUE(test::runMainUntil([&] { return report.has_value(); }));

  ASSERT_EQ(report->imported.size(), 2u);
  EXPECT_EQ(report->failures, (std::vector<ShootingFileImportFailure>{{"Aempty.jpg", "empty"}}));
  EXPECT_EQ(report->failedNames, std::vector<std::string>{"Aempty.jpg"});
  EXPECT_TRUE(report->skippedNames.empty());
  EXPECT_FALSE(report->cancelled);
  EXPECT_EQ(report->transferredBytes, static_cast<std::int64_t>(fs::file_size(a) + fs::file_size(b)));
  EXPECT_EQ(importedIDs.size(), 2u);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().completedFiles, 0);
  EXPECT_EQ(progress.front().totalFiles, 3);
  // A file that failed still counts as completed, so the progress reaches 3 of 3 although two
  // photos were imported.
  EXPECT_EQ(progress.back().completedFiles, 3);
  EXPECT_EQ(progress.back().transferredBytes, report->transferredBytes);

  const auto onDisk = test::readShootingFile(dir / "Shootings" / targetID.string() / "shooting.json");
  ASSERT_TRUE(onDisk);
  ASSERT_EQ(onDisk->photos.size(), 2u);
  const fs::path sources[] = {a, b};
  for (std::size_t i = 0; i < 2; ++i) {
    const LiveShootingPhoto& photo = onDisk->photos[i];
    EXPECT_EQ(photo.filename, sources[i].filename().string());
    EXPECT_EQ(photo.origin, LiveShootingPhotoOrigin::fileImport);
    EXPECT_EQ(photo.sourceDeviceID, "file-import");
    EXPECT_EQ(photo.groupID, targetGroup);
    EXPECT_EQ(bytesOf(originals(targetID) / photo.committedName), bytesOf(sources[i]));
    EXPECT_TRUE(fs::exists(sources[i])) << "a picked file is only read";
  }
  // The expected value goes through the same conversion without an offset, so the test does not
  // depend on the time zone of the machine.
  EXPECT_EQ(onDisk->photos[0].captureDate,
            ShootingImportMetadata::exifDate("2021:06:01 08:00:00", std::nullopt));
  EXPECT_TRUE(onDisk->photos[1].captureDate) << "without EXIF, the file's own date";
  // The third file of the run (picked files go in name order; the empty one failed) is dated two
  // seconds after the first.
  EXPECT_EQ(onDisk->photos[1].receivedAt.secondsSince(onDisk->photos[0].receivedAt), 2);
  // For an imported file, the time of adding is the staggered time of receipt, not a second clock
  // reading.
  EXPECT_EQ(onDisk->photos[1].addedAt, onDisk->photos[1].receivedAt);
  EXPECT_TRUE(stagingLeftovers(targetID).empty());

  // The same files again: what the shooting holds by name is skipped, the empty one fails again.
  auto again = import(targetID, {a, empty, b}, std::nullopt);
  EXPECT_EQ(again.skippedNames, (std::vector<std::string>{"A.jpg", "B.png"}));
  EXPECT_TRUE(again.imported.empty());
  // A name is held whatever its case.
  EXPECT_EQ(import(targetID, {fixtures.twoTone("b.PNG")}, std::nullopt).skippedNames,
            std::vector<std::string>{"b.PNG"});
  // Neither the rerun nor the file with the other case added a photo.
  EXPECT_EQ(store->session(targetID)->photos.size(), 2u);
}

// A folder is picked instead of single files, so the test also covers which of its files count as
// picked: those in subfolders and those with an upper-case extension do, hidden files and text
// files do not.
TEST_F(LiveShootingStoreImport, ImportRefusesEverythingForAnUnknownGroupOrShootingAndStopsWhenCancelled) {
  const fs::path folder = fixtures.folder() / "picked";
  fs::create_directories(folder);
  fs::copy_file(fixtures.twoTone("one.jpg"), folder / "one.jpg");
  fs::copy_file(fixtures.twoTone("two.jpg"), folder / "two.JPG");
  ASSERT_TRUE(FileSystem::writeAtomically(folder / "notes.txt", std::string_view("not a photo")));
  fs::create_directories(folder / "sub");
  fs::copy_file(fixtures.twoTone("three.jpg"), folder / "sub" / "three.jpg");
  fs::copy_file(fixtures.twoTone("hidden.jpg"), folder / ".hidden.jpg");

  // The first pair is a known shooting with a group it does not have, the second a shooting the
  // store does not know. Both have to refuse the whole pick and name each file of it, so that the
  // user sees what was not imported.
  for (const auto& [session, group] : {std::pair{targetID, std::optional(UUID::random())},
                                       std::pair{UUID::random(), std::optional<UUID>()}}) {
    auto report = import(session, {folder}, group);
    EXPECT_EQ(report.failedNames, (std::vector<std::string>{"one.jpg", "three.jpg", "two.JPG"}));
    EXPECT_TRUE(report.imported.empty());
  }
  // An unknown group must not turn into an import without a group.
  EXPECT_TRUE(store->session(targetID)->photos.empty());

  ShootingImportCancellation cancelled;
  // Cancelled before the run starts, so not even the first file may be copied.
  cancelled.cancel();
  auto report = import(targetID, {folder}, std::nullopt, cancelled);
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.imported.empty());
  EXPECT_TRUE(store->session(targetID)->photos.empty());
}

// A memory card's worth of cases in one tree of 13 files: stills of each kind, videos, a Live Photo
// whose halves lie in two folders, two stills that share one identifier, hidden and foreign files, an
// empty file and a link back to the top; then `fillers` more JPEGs in nested camera folders, last in
// the file manager's order.
struct CardTree {
  fs::path root;
  std::vector<fs::path> sources;  // the files expected in the shooting, in import order
};

// Builds the tree and returns the files expected as photos in import order. Tests address these by
// index, so a new file in the tree shifts the indexes and the counts in the card test. With 987
// fillers and the 13 fixed files, the card holds 1,000.
CardTree makeCard(testing::ImageFixtures& fixtures, int fillers) {
  CardTree card{fixtures.folder() / ("card-" + std::to_string(fillers)), {}};
  // Moves a finished fixture to its place in the tree and returns the new path. The new name may
  // change the case or the extension, and tags are written after the move where a file needs them.
  auto place = [&](const fs::path& made, const std::string& at) {
    const fs::path target = card.root / at;
    fs::create_directories(target.parent_path());
    fs::rename(made, target);
    return target;
  };
  const auto portrait = place(fixtures.portraitJpeg("p.jpg"), "A_portrait.JPG");
  fixtures.exiftool({"-DateTimeOriginal=2024:05:01 10:00:00", "-OffsetTimeOriginal=+02:00"}, portrait);
  const auto heic = place(fixtures.twoTone("b.heic"), "B_still.HEIC");
  // The raw file is a TIFF with a DNGVersion tag, written below together with its date, and with
  // an offset west of UTC.
  const auto dng = place(fixtures.twoTone("c.tif"), "C_raw.dng");
  fixtures.exiftool(
      {"-DNGVersion=1.4.0.0", "-DateTimeOriginal=2023:07:08 09:10:11", "-OffsetTimeOriginal=-04:00"}, dng);
  place(fixtures.write("d.jpg", {}), "D_empty.jpg");
  place(fixtures.write("e.cr2", {1, 2, 3}), "E_skipped.CR2");
  const std::string live = "1F2E3D4C-0000-4000-8000-ABCDEF012345";
  // The two halves share an identifier but not a folder, so an import that paired only within one
  // folder would bring in two photos here.
  const auto still = place(fixtures.twoTone("l.jpg"), "live/IMG_0003.JPG");
  fixtures.setLivePhotoIdentifier(still, live);
  const auto motion = place(fixtures.livePhotoVideo("l.mov", live), "motion/IMG_0003.MOV");
  const std::string shared = "5A5A5A5A-0000-4000-8000-000000000002";
  const auto t1 = place(fixtures.twoTone("t1.jpg"), "twins/T1.jpg");
  const auto t2 = place(fixtures.twoTone("t2.jpg"), "twins/T2.jpg");
  fixtures.setLivePhotoIdentifier(t1, shared);
  fixtures.setLivePhotoIdentifier(t2, shared);
  // The video carries the same identifier as both stills. As there is no telling which of them it
  // belongs to, it is expected as a video of its own.
  const auto t3 = place(fixtures.livePhotoVideo("t3.mov", shared), "twins/T3.mov");
  const auto mp4 = place(fixtures.video("v.mp4", 90), "videos/nested/V.mp4");
  place(fixtures.twoTone("h.jpg"), ".hidden/H.jpg");
  place(fixtures.twoTone("i.jpg"), ".importing-leftover.jpg");
  // The target is relative to the link's own folder, so from videos/nested it leads to the root of
  // the card. An import that followed it would meet the same files over and over.
  fs::create_directory_symlink("../..", card.root / "videos" / "nested" / "up");
  // The paired MOV is missing on purpose, since it arrives as part of the still before it. Index 3
  // is thus the Live Photo, 4 and 5 are the twins, 6 their video and 7 the MP4.
  card.sources = {portrait, heic, dng, still, t1, t2, t3, mp4};
  // Ten camera folders of up to 100, every second file in a "Burst" folder, which comes first there.
  const fs::path filler = fixtures.twoTone("filler.jpg");
  for (int folder = 0; folder * 100 < fillers; ++folder) {
    for (const bool burst : {true, false}) {
      // The upper bound cuts the last folder short: for 987 fillers, the tenth folder holds
      // numbers 900 to 986.
      for (int i = folder * 100; i < std::min(fillers, folder * 100 + 100); ++i) {
        // Odd numbers go into Burst, even ones beside it. Folder 0 therefore yields 1, 3, up to 99
        // and then 0, 2, up to 98, and `sources` has to list them in just that order.
        if ((i % 2 == 1) != burst) continue;
        char at[64];
        // For i = 101 this gives zz_camera/101APPLE/Burst/F_0101.JPG. The zeros in front keep the
        // order of the names the same as the order of the numbers.
        std::snprintf(at, sizeof at, "zz_camera/%dAPPLE/%sF_%04d.JPG", 100 + folder, burst ? "Burst/" : "",
                      i);
        const fs::path target = card.root / at;
        fs::create_directories(target.parent_path());
        fs::copy_file(filler, target);
        card.sources.push_back(target);
      }
    }
  }
  return card;
}

TEST_F(LiveShootingStoreImport, ACardTreeImportsPairsDatesAndOriginalsAndARerunSkipsEveryFile) {
  // The small card into the target, and a card of 1,000 files into the (empty) source shooting.
  for (const auto& [fillers, into] : {std::pair{0, targetID}, std::pair{987, sourceID}}) {
    SCOPED_TRACE(fillers);
    const CardTree card = makeCard(fixtures, fillers);
    // Eight is the number of fixed entries in `sources`, so the small card gives 8 photos and the
    // large one 995.
    const std::size_t photos = 8 + static_cast<std::size_t>(fillers);
    fs::create_directories(originals(into));
    // Stands for a copy that an earlier, interrupted run left behind; the import has to clear it
    // away.
    ASSERT_TRUE(FileSystem::writeAtomically(originals(into) / ".importing-stale.jpg", std::string_view("x")));
    std::vector<ShootingImportProgress> progress;
    auto report = offMain([&] {
      return store->imports().performImageImport(
          into, {card.root}, std::nullopt, ShootingImportCancellation{},
          [&](const ShootingImportProgress& p) { progress.push_back(p); }, {});
    });

    EXPECT_EQ(report.failures, (std::vector<ShootingFileImportFailure>{{"D_empty.jpg", "empty"}}));
    ASSERT_EQ(report.imported.size(), photos);
    ASSERT_FALSE(progress.empty());
    // For the small card this is 9: the eight photos and the empty file, which is counted although
    // it fails.
    EXPECT_EQ(progress.front().totalFiles, static_cast<std::int64_t>(photos) + 1)
        << "the pair counts once; the CR2 and hidden files not at all";
    EXPECT_TRUE(stagingLeftovers(into).empty()) << "the stale staging file is gone too";

    const auto onDisk = test::readShootingFile(dir / "Shootings" / into.string() / "shooting.json");
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->photos.size(), photos);
    for (std::size_t i = 0; i < photos; ++i) {
      const LiveShootingPhoto& photo = onDisk->photos[i];
      // Position of each photo's group in the run: the empty file's group used up the fourth second.
      const auto position = static_cast<double>(i < 3 ? i : i + 1);
      EXPECT_EQ(photo.filename, card.sources[i].filename().string());
      EXPECT_EQ(bytesOf(originals(into) / photo.committedName), bytesOf(card.sources[i])) << photo.filename;
      EXPECT_EQ(photo.receivedAt.secondsSince(onDisk->photos[0].receivedAt), position) << photo.filename;
      EXPECT_EQ(photo.origin, LiveShootingPhotoOrigin::fileImport);
      EXPECT_EQ(photo.storageState, LiveShootingStorageState::received);
    }
    const LiveShootingPhoto& pair = onDisk->photos[3];
    EXPECT_EQ(pair.mediaType, ShootingMediaType::livePhoto);
    EXPECT_EQ(pair.pairedOriginalFilename, "IMG_0003.MOV");
    ASSERT_TRUE(pair.pairedCommittedName);
    EXPECT_EQ(bytesOf(originals(into) / *pair.pairedCommittedName),
              bytesOf(card.root / "motion" / "IMG_0003.MOV"));
    EXPECT_EQ(onDisk->photos[4].mediaType, std::nullopt)
        << "two stills with one identifier pair with nothing";
    EXPECT_EQ(onDisk->photos[6].mediaType, ShootingMediaType::video);
    EXPECT_EQ(onDisk->photos[7].mediaType, ShootingMediaType::video);
    EXPECT_EQ(onDisk->photos[0].mediaType, std::nullopt);
    // 10:00 at +02:00 is 08:00 UTC. An import that ignored the offset would be two hours off on a
    // machine set to UTC.
    EXPECT_EQ(onDisk->photos[0].captureDate, Date::fromSecondsSince1970(1714550400)) << "10:00 at +02:00";
    // 09:10:11 at -04:00 is 13:10:11 UTC, so the offset has to be subtracted with its sign.
    EXPECT_EQ(onDisk->photos[2].captureDate, Date::fromSecondsSince1970(1688821811)) << "09:10:11 at -04:00";
    EXPECT_TRUE(onDisk->photos[1].captureDate) << "without EXIF dates, the file's own";
    EXPECT_EQ(onDisk->photos[0].cameraMake, "Kelmora Test");
    // The tag is read from the stored original, not from the record: the rotation stays a tag in
    // the file, and the pixels are not turned on import.
    EXPECT_EQ(
        testing::ImageFixtures::readTag(originals(into) / onDisk->photos[0].committedName, "Orientation#"),
        "6");

    auto again = offMain([&] {
      return store->imports().performImageImport(into, {card.root}, std::nullopt,
                                                 ShootingImportCancellation{}, {}, {});
    });
    EXPECT_TRUE(again.imported.empty());
    // For the small card these are 9 names for 8 photos, as the pair is listed with its still and
    // its MOV. The empty file is not among them, because it was never stored and so fails again.
    EXPECT_EQ(again.skippedNames.size(), photos + 1) << "every name, the pair's two included";
    EXPECT_EQ(again.failedNames, std::vector<std::string>{"D_empty.jpg"});
    EXPECT_EQ(store->session(into)->photos.size(), photos);
  }
}

TEST_F(LiveShootingStoreImport, ACancelDuringACopyKeepsWhatWasCommittedAndLeavesNoStagingFile) {
  const fs::path first = fixtures.twoTone("1.jpg");
  const fs::path second = fixtures.write("2.jpg", std::vector<std::uint8_t>(3 << 20, 7));  // three chunks
  const fs::path third = fixtures.twoTone("3.jpg");
  ShootingImportCancellation cancellation;
  std::size_t stagedWhileCopying = 0;
  auto report = offMain([&] {
    // The files are handed over in reverse. The run still takes them by name, which puts 1.jpg
    // before the copy that gets cancelled and 3.jpg after it.
    return store->imports().performImageImport(
        targetID, {third, second, first}, std::nullopt, cancellation,
        [&](const ShootingImportProgress& p) {
          // More bytes than 1.jpg has means that part of 2.jpg is already written. Cancelling at
          // that point hits the middle of a copy and not the gap between two files.
          if (p.currentName == "2.jpg" &&
              p.transferredBytes > static_cast<std::int64_t>(fs::file_size(first))) {
            stagedWhileCopying = stagingLeftovers(targetID).size();
            cancellation.cancel();
          }
        },
        {});
  });
  EXPECT_TRUE(report.cancelled);
  // The copy in progress, and the finished one before it waiting for its batch to be synced together.
  EXPECT_EQ(stagedWhileCopying, 2u);
  // The finished copy is still committed after the cancel, the broken one is dropped, and 3.jpg is
  // not started.
  ASSERT_EQ(report.imported.size(), 1u);
  EXPECT_EQ(report.imported[0].filename, "1.jpg");
  EXPECT_TRUE(report.failures.empty()) << "a cancelled file is no failure";
  EXPECT_TRUE(stagingLeftovers(targetID).empty());
  EXPECT_EQ(store->session(targetID)->photos.size(), 1u);
}

TEST_F(LiveShootingStoreImport, ABatchIsWrittenOnceAndAFileWhoseDataCannotBeSyncedFailsAlone) {
  // Six files are one batch; 134 keep more copies open than the import syncs at once, so the first 128
  // are synced and closed while the batch goes on, and the failing sync is one of the later round's.
  struct Case {
    int files;
    int failingSync;
  };
  // The number of syncs let through before the failing one: with 2 it is the third that fails,
  // with 130 the 131st, which lies past the first 128.
  for (const Case c : {Case{6, 2}, Case{134, 130}}) {
    SCOPED_TRACE(c.files);
    // Each case gets a shooting of its own, so the photo counts below start from zero.
    const UUID shootingID = c.files == 6 ? targetID : sourceID;
    std::vector<fs::path> picked{fixtures.twoTone(std::to_string(c.files) + "-1.jpg")};
    for (int i = 2; i <= c.files; ++i) {
      // The number of files leads each name, so the two cases do not write over each other's
      // fixtures.
      picked.push_back(fixtures.folder() / (std::to_string(c.files) + "-" + std::to_string(i) + ".jpg"));
      fs::copy_file(picked.front(), picked.back());
    }
    int recordWrites = 0;
    // shooting.json reaches its place by a rename, so counting the renames onto that name counts
    // the writes of the record. The error number 0 lets them all go through.
    const test::ScopedFileFault counter(
        {FileOperation::rename, 0, "shooting.json", 0, -1, [&] { ++recordWrites; }});
    ShootingFileImportReport report;
    {
      // One staged copy's sync fails (the copies are synced side by side, so which one is not fixed):
      // it is never recorded, the others are.
      const test::ScopedFileFault unsynced({FileOperation::fsync, EIO, ".importing-", c.failingSync, 1});
      report = import(shootingID, picked, std::nullopt);
    }
    ASSERT_EQ(report.failures.size(), 1u);
    // The name comes from the report because any of the copies may be the one whose sync fails.
    // What has to hold is that the reported file is the one the record lacks.
    const std::string failed = report.failures[0].name;
    EXPECT_EQ(report.failures[0].reason, "copy");
    ASSERT_EQ(report.imported.size(), static_cast<std::size_t>(c.files - 1));
    // The larger import may also be cut by the batch's time window on a slow machine.
    if (c.files == 6) {
      EXPECT_EQ(recordWrites, 1) << "one write of shooting.json for the whole batch";
    }

    const auto onDisk = test::readShootingFile(dir / "Shootings" / shootingID.string() / "shooting.json");
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->photos.size(), static_cast<std::size_t>(c.files - 1));
    std::set<std::string> names;
    for (const auto& photo : onDisk->photos) {
      names.insert(photo.filename);
      EXPECT_EQ(bytesOf(originals(shootingID) / photo.committedName),
                bytesOf(fixtures.folder() / photo.filename))
          << photo.filename;
    }
    EXPECT_FALSE(names.contains(failed));
    // Counts the files in Originals that the record does not name. It would be above zero if the
    // failed copy had been installed and left there.
    EXPECT_EQ(*store->intake().unnamedOriginalCount(shootingID), 0u)
        << "no file of the failed copy in Originals";
    EXPECT_TRUE(stagingLeftovers(shootingID).empty());
  }
}

TEST_F(LiveShootingStoreImport, ARecordThatCannotBeWrittenFailsItsBatchAndKeepsWhatWasCommittedBefore) {
  const fs::path first = fixtures.twoTone("1.jpg");
  const fs::path second = fixtures.twoTone("2.jpg");
  ASSERT_EQ(import(targetID, {first}, std::nullopt).imported.size(), 1u);

  ShootingFileImportReport report;
  {
    // The failure comes late, at the rename of the record, when the copy is already installed in
    // Originals. The import therefore has to take back a file, not merely skip one.
    const test::ScopedFileFault refused({FileOperation::rename, ENOSPC, "shooting.json"});
    report = import(targetID, {second}, std::nullopt);
  }
  EXPECT_TRUE(report.imported.empty());
  EXPECT_EQ(report.failures, (std::vector<ShootingFileImportFailure>{{"2.jpg", "copy"}}));
  // The record is read from disk, and further down compared with the session in memory: both have
  // to show the state before the failed batch.
  const auto onDisk = test::readShootingFile(dir / "Shootings" / targetID.string() / "shooting.json");
  ASSERT_TRUE(onDisk);
  ASSERT_EQ(onDisk->photos.size(), 1u);
  EXPECT_EQ(onDisk->photos[0].filename, "1.jpg");
  EXPECT_EQ(bytesOf(originals(targetID) / onDisk->photos[0].committedName), bytesOf(first));
  EXPECT_EQ(store->session(targetID)->photos.size(), 1u) << "the failed photo is not held in memory either";
  EXPECT_EQ(*store->intake().unnamedOriginalCount(targetID), 0u) << "its installed file went with it";
  EXPECT_TRUE(stagingLeftovers(targetID).empty());

  // Once the disk takes writes again, the same pick imports the photo.
  EXPECT_EQ(import(targetID, {second}, std::nullopt).imported.size(), 1u);
  // The photo is not mistaken for one already held, which shows that the failed attempt left no
  // name behind.
  EXPECT_EQ(store->session(targetID)->photos.size(), 2u);
}

TEST_F(LiveShootingStoreImport, TransferCopiesPhotosByteEqualWithTheirGroupAndSkipsThemTheSecondTime) {
  const fs::path jpeg = fixtures.twoTone("still.jpg");
  const fs::path heic = fixtures.twoTone("live.png");
  const fs::path clip = fixtures.write("live.mov", {'m', 'o', 'o', 'v'});
  const LiveShootingPhoto single = commitToSource("IMG_1", "IMG_1.JPG", jpeg);
  commitToSource("IMG_2", "IMG_2.PNG", heic, ShootingMediaType::livePhoto);
  // Uses the identity of the still above, so this commit adds the video to the same photo, and the
  // returned photo carries both names.
  const LiveShootingPhoto live = commitToSource("IMG_2", "IMG_2.MOV", clip, ShootingMediaType::livePhoto,
                                                ShootingResourceRole::pairedVideo);
  ASSERT_TRUE(live.pairedCommittedName);
  auto marked = *store->session(sourceID);
  PortableShootingReview review;
  review.rating = 4;
  marked.reviews = std::map<std::string, PortableShootingReview>{{single.photoID, review}};
  // Values that a fresh import would set differently. If the transfer built the photo anew instead
  // of carrying its fields over, they would be lost.
  marked.photos[0].receivedAt = Date::fromSecondsSince1970(1'234);
  marked.photos[0].captureSource = LiveShootingCaptureSource::iosCamera;
  ASSERT_TRUE(store->save(marked));
  // Taken after the save, so the comparison at the end covers the marks and dates set above.
  const auto sourceBefore = store->session(sourceID);

  std::optional<LibraryShootTransferReport> report;
  store->imports().startShootingTransfer(sourceID, targetID,
                                         {single.photoID, live.photoID, single.photoID, "missing"}, {},
                                         [&](const LibraryShootTransferReport& r) { report = r; });
  ASSERT_TRUE(test::runMainUntil([&] { return report.has_value(); }));
  // Four keys were given, but one photo is named twice and counts once.
  EXPECT_EQ(report->requested, 3);
  // A key without a photo has no filename to show, so the failure carries the key itself.
  EXPECT_EQ(report->failures, (std::vector<LibraryShootTransferFailure>{{"missing", "copy"}}));
  ASSERT_EQ(report->transferred.size(), 2u);
  EXPECT_EQ(report->transferred[0].sourcePhotoID, single.photoID);
  // The ID is derived anew for the target from the same device and identity, which makes it
  // predictable for a later transfer of the same photo.
  EXPECT_EQ(report->transferred[0].destinationPhotoID,
            LiveShootingPhotoIdentity::photoID(targetID, "phone-1", "IMG_1"));

  const auto target = store->session(targetID);
  ASSERT_EQ(target->photos.size(), 2u);
  // Points into target->groups, so it is valid only as long as `target` is kept unchanged.
  const LiveShootingGroup* ceremony = nullptr;
  for (const auto& g : target->groups) {
    if (g.displayName == "Ceremony") ceremony = &g;
  }
  ASSERT_TRUE(ceremony) << "the source group is created in the target by its trimmed name";
  EXPECT_EQ(ceremony->destinationID, "dest-7") << "with the source group's destination";
  for (const auto& photo : target->photos) EXPECT_EQ(photo.groupID, ceremony->groupID);
  ASSERT_TRUE(target->reviews && target->reviews->contains(target->photos[0].photoID));
  EXPECT_EQ(target->reviews->at(target->photos[0].photoID).rating, 4);
  // The review belongs to the first photo alone; the second must not get an empty one.
  EXPECT_FALSE(target->reviews->contains(target->photos[1].photoID));
  EXPECT_EQ(target->photos[0].receivedAt, Date::fromSecondsSince1970(1'234));
  EXPECT_EQ(target->photos[0].captureSource, LiveShootingCaptureSource::iosCamera);
  const LiveShootingPhoto& copiedLive = target->photos[1];
  EXPECT_EQ(copiedLive.mediaType, ShootingMediaType::livePhoto);
  EXPECT_EQ(bytesOf(originals(targetID) / target->photos[0].committedName), bytesOf(jpeg));
  EXPECT_EQ(bytesOf(originals(targetID) / copiedLive.committedName), bytesOf(heic));
  ASSERT_TRUE(copiedLive.pairedCommittedName);
  EXPECT_EQ(bytesOf(originals(targetID) / *copiedLive.pairedCommittedName), bytesOf(clip));
  EXPECT_TRUE(stagingLeftovers(targetID).empty());
  EXPECT_EQ(store->session(sourceID), sourceBefore) << "the source is never changed";

  // The second run is recognised by the photo and not by a copy's filename, and a Live Photo is
  // reported once, under the name of its still.
  auto second = transfer(sourceID, targetID, {single.photoID, live.photoID});
  EXPECT_TRUE(second.transferred.empty());
  EXPECT_EQ(second.skipped, (std::vector<std::string>{"IMG_1.JPG", "IMG_2.PNG"}));
  EXPECT_EQ(store->session(targetID)->photos.size(), 2u);
  // A transfer into the shooting itself is a failure and not a skip, so the user does not take it
  // for done.
  auto self = transfer(sourceID, sourceID, {single.photoID});
  EXPECT_EQ(self.failures, (std::vector<LibraryShootTransferFailure>{{single.photoID, "copy"}}));
}

TEST_F(LiveShootingStoreImport, ATargetKeyHeldByAnotherCaptureIsNoReasonToSkipThePhoto) {
  const LiveShootingPhoto photo = commitToSource("IMG_1", "IMG_1.JPG", fixtures.twoTone("x.jpg"));
  // "phone" + "1-IMG_1" joins to the same key in the target as "phone-1" + "IMG_1".
  const LiveShootingPhoto other =
      commitToSource("1-IMG_1", "OTHER.JPG", fixtures.twoTone("y.png"), std::nullopt,
                     ShootingResourceRole::primary, targetID, "phone");
  // Confirms the setup: the other capture really holds the ID that the transferred photo would
  // get. If the way IDs are joined changed, the test would otherwise pass without a collision.
  ASSERT_EQ(other.photoID, LiveShootingPhotoIdentity::photoID(targetID, "phone-1", "IMG_1"));

  auto first = transfer(sourceID, targetID, {photo.photoID});
  ASSERT_EQ(first.transferred.size(), 1u);
  // The photo has to arrive under another ID, and the capture that was there first keeps its own.
  EXPECT_NE(first.transferred[0].destinationPhotoID, other.photoID);
  auto second = transfer(sourceID, targetID, {photo.photoID});
  // The usual ID belongs to the other capture, so it cannot tell that this photo has arrived. The
  // second transfer has to recognise the copy under its other ID, or it would store the photo
  // again.
  EXPECT_EQ(second.skipped, std::vector<std::string>{"IMG_1.JPG"});
  EXPECT_EQ(store->session(targetID)->photos.size(), 2u);
  EXPECT_TRUE(stagingLeftovers(targetID).empty());
}

TEST_F(LiveShootingStoreImport, ATransferWritesTheTargetOnceForItsBatchAndOnceForTheMarksItCarries) {
  std::vector<std::string> keys;
  for (int i = 1; i <= 3; ++i) {
    // Passing the source shooting as `into` leaves the photos without a group, so the count below
    // covers the photos and the marks and no group made in the target.
    keys.push_back(commitToSource("IMG_" + std::to_string(i), "IMG_" + std::to_string(i) + ".JPG",
                                  fixtures.twoTone(std::to_string(i) + ".jpg"), std::nullopt,
                                  ShootingResourceRole::primary, sourceID)
                       .photoID);
  }
  auto marked = *store->session(sourceID);
  PortableShootingReview review;
  review.rating = 2;
  // Just the second of the three photos has a mark, which lets the check at the end show that it
  // lands on the right one.
  marked.reviews = std::map<std::string, PortableShootingReview>{{keys[1], review}};
  ASSERT_TRUE(store->save(marked));

  int recordWrites = 0;
  const test::ScopedFileFault counter(
      {FileOperation::rename, 0, "shooting.json", 0, -1, [&] { ++recordWrites; }});
  const auto report = transfer(sourceID, targetID, keys);
  ASSERT_EQ(report.transferred.size(), 3u);
  // One write for the three photos together and one for the review. A write for each photo would
  // give at least three.
  EXPECT_EQ(recordWrites, 2);
  const auto onDisk = test::readShootingFile(dir / "Shootings" / targetID.string() / "shooting.json");
  ASSERT_TRUE(onDisk && onDisk->reviews);
  EXPECT_EQ(onDisk->photos.size(), 3u);
  EXPECT_EQ(onDisk->reviews->at(report.transferred[1].destinationPhotoID).rating, 2);
  EXPECT_TRUE(stagingLeftovers(targetID).empty());
}

// More photos than one batch holds; every write of the target's record after the first fails: the
// first batch stays committed, the later ones leave nothing behind, and a retry takes the rest.
TEST_F(LiveShootingStoreImport, ATransferBatchThatCannotBeWrittenFailsAloneAndKeepsWhatWasCommittedBefore) {
  // The size of a batch is not fixed here. The checks below go by the numbers in the report, and
  // need only that at least one batch succeeds and at least one fails.
  constexpr int kPhotos = 1030;
  const fs::path original = fixtures.twoTone("x.jpg");
  std::vector<ShootingIntake::CommitRequest> requests;
  for (int i = 0; i < kPhotos; ++i) {
    const fs::path staged = dir / ("staged-" + std::to_string(i));
    fs::copy_file(original, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = sourceID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = "IMG_" + std::to_string(i) + ".JPG";
    r.receiptIdentity = "IMG_" + std::to_string(i);
    r.photoID = LiveShootingPhotoIdentity::photoID(sourceID, r.sourceDeviceID, *r.receiptIdentity);
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    requests.push_back(std::move(r));
  }
  std::vector<std::string> keys;
  // All photos are committed in one call, which is far quicker than a write of the source's record
  // for each of 1,030 photos.
  for (const auto& answer : store->intake().commitOriginals(requests)) {
    ASSERT_TRUE(answer && answer->photo);
    keys.push_back(answer->photoID);
  }

  LibraryShootTransferReport report;
  {
    // The last value is the number of renames let through first, so the first batch is recorded
    // and the later ones find the disk full.
    const test::ScopedFileFault refused({FileOperation::rename, ENOSPC, "shooting.json", 1});
    report = transfer(sourceID, targetID, keys);
  }
  ASSERT_FALSE(report.transferred.empty());
  ASSERT_FALSE(report.failures.empty());
  // Every photo is either transferred or failed; none may drop out of the report without an
  // answer.
  EXPECT_EQ(report.transferred.size() + report.failures.size(), std::size_t{kPhotos});
  const auto onDisk = test::readShootingFile(dir / "Shootings" / targetID.string() / "shooting.json");
  ASSERT_TRUE(onDisk);
  ASSERT_EQ(onDisk->photos.size(), report.transferred.size());
  for (std::size_t i = 0; i < report.transferred.size(); ++i) {
    // Compares by position, so the record also has to keep the order in which the photos were
    // transferred.
    EXPECT_EQ(onDisk->photos[i].photoID, report.transferred[i].destinationPhotoID);
    EXPECT_EQ(bytesOf(originals(targetID) / onDisk->photos[i].committedName), bytesOf(original));
  }
  EXPECT_EQ(store->session(targetID)->photos.size(), report.transferred.size());
  EXPECT_EQ(*store->intake().unnamedOriginalCount(targetID), 0u)
      << "the failed batches' files went with them";
  EXPECT_TRUE(stagingLeftovers(targetID).empty());

  const auto retry = transfer(sourceID, targetID, keys);
  // What the first run committed is skipped and what it failed is transferred, so the two runs
  // together give each photo once.
  EXPECT_EQ(retry.skipped.size(), report.transferred.size());
  EXPECT_EQ(retry.transferred.size(), report.failures.size());
  EXPECT_EQ(store->session(targetID)->photos.size(), std::size_t{kPhotos});
}

TEST_F(LiveShootingStoreImport, TransferOfAPhotoWhoseOriginalIsGoneFailsAndWritesNothing) {
  const LiveShootingPhoto photo = commitToSource("IMG_1", "IMG_1.JPG", fixtures.twoTone("x.jpg"));
  // The record still names the file, so the photo is found by its key and the failure appears only
  // when its original is to be copied.
  fs::remove(originals(sourceID) / photo.committedName);
  auto report = transfer(sourceID, targetID, {photo.photoID});
  // The photo itself is known here, so the failure shows its filename and not its key.
  EXPECT_EQ(report.failures, (std::vector<LibraryShootTransferFailure>{{"IMG_1.JPG", "copy"}}));
  EXPECT_TRUE(store->session(targetID)->photos.empty());
  std::error_code ec;
  // If the target has no Originals folder, the iterator equals the end and the distance is 0, so
  // both a missing and an empty folder pass.
  EXPECT_EQ(std::distance(fs::directory_iterator(originals(targetID), ec), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace kelmora
