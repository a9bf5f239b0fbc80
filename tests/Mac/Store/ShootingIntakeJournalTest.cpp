// Guards against originals that an import or transfer installed (or had copied) when the process was
// stopped, before the record naming them was written: left in Originals with no photo (the shooting
// listed as empty over its files), recorded twice when the record had been written after all, or taken
// with the wrong name, group or pairing; and against the stopped run's staging copies outliving the next
// start (counted in the shooting's size, keeping it from being deleted), or going while a journal that
// could not be recorded yet still needs them.

#include "Mac/Store/ShootingIntakeJournal.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>

#include <nlohmann/json.hpp>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingCopyBatch.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Where each file of the stopped batch was when the process stopped.
enum class Left { installed, staged, gone };

struct Case {
  const char* name;
  bool pair;
  Left still;
  Left video;
  bool alreadyRecorded;  // the record was written, only the journal's removal was not
  // What the next start holds.
  std::size_t photos;
  std::optional<ShootingMediaType> mediaType;
  const char* filename;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

const Case kCases[] = {
    {"a still installed", false, Left::installed, Left::gone, false, 1, std::nullopt, "IMG_0001.JPG"},
    {"a still still staged", false, Left::staged, Left::gone, false, 1, std::nullopt, "IMG_0001.JPG"},
    {"a pair installed", true, Left::installed, Left::installed, false, 1, ShootingMediaType::livePhoto,
     "IMG_0001.HEIC"},
    {"a pair's still installed, its video staged", true, Left::installed, Left::staged, false, 1,
     ShootingMediaType::livePhoto, "IMG_0001.HEIC"},
    {"a pair of which only the still is left", true, Left::installed, Left::gone, false, 1, std::nullopt,
     "IMG_0001.HEIC"},
    {"a pair of which only the video is left", true, Left::gone, Left::installed, false, 1,
     ShootingMediaType::video, "IMG_0001.MOV"},
    {"a photo whose record was written", false, Left::installed, Left::gone, true, 1, std::nullopt,
     "IMG_0001.JPG"},
    {"nothing left", false, Left::gone, Left::gone, false, 0, std::nullopt, ""},
};

class InterruptedBatch : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { test::flush(ShootingThumbnailStore::queue()); }

  test::TempDir dir;
  kelmora::testing::ImageFixtures fixtures;
};

TEST_P(InterruptedBatch, TheNextStartRecordsWhatTheBatchLeftAsTheBatchWould) {
  const Case& c = GetParam();
  auto seed = test::makeShooting("Wedding", 1'000);
  const UUID group = UUID::random();
  seed.groups = {{group, "Ceremony", Date(), 0, {}}};
  const fs::path container = test::placeShooting(dir.path(), seed);
  const fs::path originals = container / "Originals";
  fs::create_directories(originals);

  // The batch as the copy pipeline hands it to the intake: staging copies and their requests.
  const std::string photoID = UUID::random().string();
  const Date received = Date::fromSecondsSince1970(1'700'000'000.25);
  auto request = [&](const std::string& filename, ShootingResourceRole role) {
    ShootingIntake::CommitRequest r;
    r.sessionID = seed.sessionID;
    r.sourceURL = originals / (".importing-" + UUID::random().string());
    r.sourceDeviceID = "file-import";
    r.filename = filename;
    r.photoID = photoID;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(group);
    r.allowDormant = true;
    r.mediaType = c.pair ? std::optional(ShootingMediaType::livePhoto) : std::nullopt;
    r.resourceRole = role;
    r.resourceCount = c.pair ? 2 : 1;
    r.origin = LiveShootingPhotoOrigin::fileImport;
    r.receivedAt = received;
    r.addedAt = received;
    r.appliesCaptureAttributes = false;
    return r;
  };
  std::vector<ShootingIntake::CommitRequest> batch{
      request(c.pair ? "IMG_0001.HEIC" : "IMG_0001.JPG", ShootingResourceRole::primary)};
  if (c.pair) batch.push_back(request("IMG_0001.MOV", ShootingResourceRole::pairedVideo));
  ASSERT_TRUE(ShootingIntakeJournal::write(originals, batch));
  // The run's marker, as every copy run leaves it when it is stopped.
  const fs::path marker = originals / ShootingCopyBatch::kRunMarker;
  ASSERT_TRUE(FileSystem::createExclusive(marker, 0600));
  const Left left[] = {c.still, c.video};
  std::vector<std::vector<std::uint8_t>> contents;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const auto bytes = FileSystem::readFile(fixtures.twoTone("source" + std::to_string(i) + ".jpg")).value();
    contents.push_back(bytes);
    const auto committed =
        ShootingIntake::committedFilename(photoID, batch[i].filename, batch[i].resourceRole);
    if (left[i] == Left::staged) {
      ASSERT_TRUE(FileSystem::writeAtomically(batch[i].sourceURL, bytes));
    } else if (left[i] == Left::installed) {
      ASSERT_TRUE(FileSystem::writeAtomically(originals / committed, bytes));
    }
  }
  if (c.alreadyRecorded) {
    // A run whose record was written, stopped before it removed its journal.
    { LiveShootingStore recorded({dir.path(), std::nullopt}); }
    ASSERT_TRUE(ShootingIntakeJournal::write(originals, batch));
  }

  LiveShootingStore store({dir.path(), std::nullopt});
  const auto onDisk = test::readShootingFile(container / "shooting.json");
  ASSERT_TRUE(onDisk);
  ASSERT_EQ(onDisk->photos.size(), c.photos);
  EXPECT_EQ(store.intake().unnamedOriginalCount(seed.sessionID), 0u) << "every file left is recorded";
  EXPECT_FALSE(fs::exists(originals / ShootingIntakeJournal::kFileName)) << "the journal went";
  // A staging copy the start recorded took its name: nothing of the run is left for the marker to find.
  EXPECT_FALSE(fs::exists(marker)) << "the run's marker went with its last copy";
  if (c.photos == 0) return;
  const LiveShootingPhoto& photo = onDisk->photos.front();
  EXPECT_EQ(photo.photoID, photoID);
  EXPECT_EQ(photo.filename, c.filename) << "the name the user picked, so a second import skips it";
  EXPECT_EQ(photo.groupID, group);
  EXPECT_EQ(photo.origin, LiveShootingPhotoOrigin::fileImport);
  EXPECT_EQ(photo.mediaType, c.mediaType);
  EXPECT_EQ(photo.receivedAt.wholeSeconds(), received.wholeSeconds());
  const std::size_t first = c.still == Left::gone ? 1 : 0;
  EXPECT_EQ(FileSystem::readFile(originals / photo.committedName).value(), contents[first]);
  if (c.mediaType == ShootingMediaType::livePhoto) {
    ASSERT_TRUE(photo.pairedCommittedName);
    EXPECT_EQ(FileSystem::readFile(originals / *photo.pairedCommittedName).value(), contents[1]);
    EXPECT_EQ(photo.pairedOriginalFilename, "IMG_0001.MOV");
  }
}

INSTANTIATE_TEST_SUITE_P(StoppedBatches, InterruptedBatch, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char ch : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  }
  return name;
});

TEST(InterruptedBatchJournal, AnUndecodableJournalIsKeptAsideAndRecordsNothing) {
  test::TempDir dir;
  const auto seed = test::makeShooting("Wedding", 1'000);
  const fs::path originals = test::placeShooting(dir.path(), seed) / "Originals";
  fs::create_directories(originals);
  ASSERT_TRUE(FileSystem::writeAtomically(originals / ShootingIntakeJournal::kFileName,
                                          std::string_view(R"({"version":1,"files":[{"staged":"../x"}]})")));
  LiveShootingStore store({dir.path(), std::nullopt});
  EXPECT_EQ(store.session(seed.sessionID)->photos.size(), 0u);
  EXPECT_FALSE(fs::exists(originals / ShootingIntakeJournal::kFileName));
  std::size_t aside = 0;
  for (const auto& entry : fs::directory_iterator(originals))
    aside += entry.path().filename().string().starts_with(".kelmora-intake.json.unreadable-") ? 1 : 0;
  EXPECT_EQ(aside, 1u);
}

// A number where the journal holds a whole one, written as a fraction or past 64 bits: the JSON library
// would convert it as it stands (undefined), so the journal is damaged and kept aside like any other.
TEST(InterruptedBatchJournal, AJournalWhoseWholeNumberIsNotOneIsKeptAside) {
  struct Damage {
    const char* name;
    std::function<void(nlohmann::json&)> apply;
  };
  const Damage damages[] = {
      {"count past 64 bits", [](nlohmann::json& j) { j["files"][0]["count"] = 1e300; }},
      {"count a fraction", [](nlohmann::json& j) { j["files"][0]["count"] = 1.5; }},
      {"version past 64 bits", [](nlohmann::json& j) { j["version"] = 1e300; }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    test::TempDir dir;
    const fs::path originals = dir.path() / "Originals";
    fs::create_directories(originals);
    ShootingIntake::CommitRequest r;
    r.sourceURL = originals / (".importing-" + UUID::random().string());
    r.sourceDeviceID = "file-import";
    r.filename = "IMG_0001.JPG";
    r.photoID = UUID::random().string();
    r.resourceRole = ShootingResourceRole::primary;
    r.resourceCount = 1;
    ASSERT_TRUE(ShootingIntakeJournal::write(originals, std::vector{r}));
    const UUID session = UUID::random();
    ASSERT_TRUE(ShootingIntakeJournal::read(originals, session).has_value())
        << "the journal as written reads";
    const fs::path path = originals / ShootingIntakeJournal::kFileName;
    auto json = nlohmann::json::parse(*FileSystem::readTextFile(path));
    damage.apply(json);
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string_view(json.dump())));

    EXPECT_FALSE(ShootingIntakeJournal::read(originals, session).has_value());
    EXPECT_FALSE(fs::exists(path));
    std::size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(originals))
      aside += entry.path().filename().string().starts_with(".kelmora-intake.json.unreadable-") ? 1 : 0;
    EXPECT_EQ(aside, 1u);
  }
}

// A journal in place that a start could not take in is never written over by the next batch's: one that
// does not decode and could not be kept aside, or one that could not be read. That batch goes without a
// journal; once the old one can be moved, it is kept aside whole and the next batch's journal is written.
TEST(InterruptedBatchJournal, AJournalThatCouldNotBeTakenInIsNeverWrittenOver) {
  const std::string undecodable = R"({"version":1,"files":[{"staged":"../x"}]})";
  struct Refusal {
    const char* name;
    FileFault fault;
  };
  const Refusal refusals[] = {
      {"undecodable, not kept aside", {FileOperation::rename, EIO, ".kelmora-intake.json.unreadable-"}},
      {"unreadable", {FileOperation::read, EIO, ".kelmora-intake.json"}},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    test::TempDir dir;
    const fs::path originals = dir.path() / "Originals";
    fs::create_directories(originals);
    const fs::path path = originals / ShootingIntakeJournal::kFileName;
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string_view(undecodable)));
    ShootingIntake::CommitRequest next;
    next.sourceURL = originals / (".importing-" + UUID::random().string());
    next.sourceDeviceID = "file-import";
    next.filename = "IMG_0002.JPG";
    next.photoID = UUID::random().string();
    next.resourceRole = ShootingResourceRole::primary;
    next.resourceCount = 1;
    const UUID session = UUID::random();
    {
      test::ScopedFileFault refused(refusal.fault);
      EXPECT_FALSE(ShootingIntakeJournal::read(originals, session).has_value());
      EXPECT_FALSE(ShootingIntakeJournal::write(originals, std::vector{next}));
    }
    EXPECT_EQ(test::readText(path), undecodable);
    std::vector<fs::path> aside;
    const auto keptAside = [&] {
      aside.clear();
      for (const auto& entry : fs::directory_iterator(originals)) {
        if (entry.path().filename().string().starts_with(".kelmora-intake.json.unreadable-"))
          aside.push_back(entry.path());
      }
      return aside.size();
    };
    EXPECT_EQ(keptAside(), 0u);

    ASSERT_TRUE(ShootingIntakeJournal::write(originals, std::vector{next}));
    ASSERT_EQ(keptAside(), 1u);
    EXPECT_EQ(test::readText(aside.front()), undecodable);
    const auto entries = ShootingIntakeJournal::read(originals, session);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().request.photoID, next.photoID);
  }
}

TEST(InterruptedBatchJournal, StagingCopiesStayWhileAJournalIsPendingAndGoWithIt) {
  test::TempDir dir;
  kelmora::testing::ImageFixtures fixtures;
  const auto seed = test::makeShooting("Wedding", 1'000);
  const fs::path originals = test::placeShooting(dir.path(), seed) / "Originals";
  fs::create_directories(originals);
  ShootingIntake::CommitRequest r;
  r.sessionID = seed.sessionID;
  r.sourceURL = originals / (".importing-" + UUID::random().string());
  r.sourceDeviceID = "file-import";
  r.filename = "IMG_0001.JPG";
  r.photoID = UUID::random().string();
  r.allowDormant = true;
  r.resourceRole = ShootingResourceRole::primary;
  r.resourceCount = 1;
  r.origin = LiveShootingPhotoOrigin::fileImport;
  r.appliesCaptureAttributes = false;
  ASSERT_TRUE(ShootingIntakeJournal::write(originals, std::vector{r}));
  ASSERT_TRUE(fs::copy_file(fixtures.twoTone("journaled.jpg"), r.sourceURL));
  // The next batch's copy, stopped before that batch was journaled: nothing records it. The stopped
  // run's marker stays with them.
  ASSERT_TRUE(FileSystem::createExclusive(originals / ShootingCopyBatch::kRunMarker, 0600));
  const fs::path unjournaled = originals / (".importing-" + UUID::random().string());
  ASSERT_TRUE(fs::copy_file(fixtures.twoTone("later.jpg"), unjournaled));
  auto stagingLeft = [&] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(originals))
      n += entry.path().filename().string().starts_with(".importing-") ? 1 : 0;
    return n;
  };

  {
    // The record cannot be written at this start: the journal stays, and so do the copies.
    test::ScopedFileFault full({FileOperation::rename, ENOSPC, "shooting.json"});
    LiveShootingStore store({dir.path(), std::nullopt});
    test::flush(ShootingThumbnailStore::queue());
  }
  ASSERT_TRUE(fs::exists(originals / ShootingIntakeJournal::kFileName));
  EXPECT_TRUE(fs::exists(unjournaled));

  LiveShootingStore store({dir.path(), std::nullopt});
  test::flush(ShootingThumbnailStore::queue());
  EXPECT_FALSE(fs::exists(originals / ShootingIntakeJournal::kFileName));
  EXPECT_EQ(stagingLeft(), 0u) << "no staging copy outlives the start that finished its journal";
  EXPECT_FALSE(fs::exists(originals / ShootingCopyBatch::kRunMarker));
  EXPECT_EQ(store.intake().unnamedOriginalCount(seed.sessionID), 0u);
}

// A stopped run's copies are looked for only while its marker is there: one that cannot be removed at a
// start keeps the marker, so the next start removes it, rather than leaving a file no start looks for.
TEST(InterruptedBatchJournal, AStagingCopyThatCannotBeRemovedKeepsTheMarkerForTheNextStart) {
  test::TempDir dir;
  kelmora::testing::ImageFixtures fixtures;
  const auto seed = test::makeShooting("Wedding", 1'000);
  const fs::path originals = test::placeShooting(dir.path(), seed) / "Originals";
  fs::create_directories(originals);
  const fs::path marker = originals / ShootingCopyBatch::kRunMarker;
  ASSERT_TRUE(FileSystem::createExclusive(marker, 0600));
  const fs::path staging = originals / (".importing-" + UUID::random().string());
  ASSERT_TRUE(fs::copy_file(fixtures.twoTone("stopped.jpg"), staging));

  {
    test::ScopedFileFault stuck({FileOperation::unlink, EIO, ".importing-"});
    LiveShootingStore store({dir.path(), std::nullopt});
    test::flush(ShootingThumbnailStore::queue());
  }
  ASSERT_TRUE(fs::exists(staging));
  EXPECT_TRUE(fs::exists(marker)) << "the copy left behind keeps what makes the next start look for it";

  {
    LiveShootingStore store({dir.path(), std::nullopt});
    test::flush(ShootingThumbnailStore::queue());
  }
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace kelmora
