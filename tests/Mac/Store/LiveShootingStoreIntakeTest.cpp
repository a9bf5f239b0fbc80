// Guards against the intake of received photos losing one: a second device's photo taken for a
// "duplicate" of another's, a commit reported as done though shooting.json was not written, another
// photo's original replaced or deleted, a Live Photo recorded without its pair, a committed photo left
// without its thumbnail, and re-links that miss names spelt in decomposed form.

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Kind = ShootingIntake::CommitOutcome::Kind;

// Drives commitOriginal and the repair calls of the intake against a real store with one active
// shooting and one group. Tests build a request, which also writes its bytes to a staging folder,
// commit it, and then compare the outcome, the session in memory, shooting.json and the files in
// Originals. A still or clip is recorded by a single commit, whereas a two-part Live Photo needs
// its still first, which is staged, and then its video, which completes the record. The file
// faults and the planted files stand for commits that failed or stopped midway.
class LiveShootingStoreIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    auto shooting = test::makeShooting("Live", 1'000, LiveShootingLifecycle::active);
    group = UUID::random();
    shooting.groups = {{group, "Ceremony", Date(), 0, {}}};
    sessionID = shooting.sessionID;
    // The shooting is put on disk before the store is created, so the store finds it as an
    // existing one. The other order would leave it unknown to the store.
    test::placeShooting(dir.path(), shooting);
    store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{dir.path(), std::nullopt});
    fs::create_directories(dir / "staging");
  }

  fs::path originals() const { return dir / "Shootings" / sessionID.string() / "Originals"; }

  // A finished staged file with these bytes.
  fs::path staged(const std::string& bytes) {
    // The random name gives each request a source of its own, even when two carry the same bytes.
    // A successful commit takes its source away, so a shared one would be missing for the second.
    const fs::path path = dir / "staging" / UUID::random().string();
    EXPECT_TRUE(FileSystem::writeAtomically(path, bytes));
    return path;
  }

  // Calling this again with the same device and identity gives a resend: the same photo ID with a
  // new staged file. The ID is derived from session, device and identity, not from the filename or
  // the bytes.
  ShootingIntake::CommitRequest request(const std::string& device, const std::string& identity,
                                        const std::string& filename, const std::string& bytes) {
    ShootingIntake::CommitRequest r;
    r.sessionID = sessionID;
    r.sourceURL = staged(bytes);
    r.sourceDeviceID = device;
    r.filename = filename;
    r.photoID = LiveShootingPhotoIdentity::photoID(sessionID, device, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::activeCapture();
    return r;
  }

  // Both parts use the identity IMG_0001 whatever filename is passed, so a still and a video built
  // here share one photo ID and pair up. The role tells them apart.
  ShootingIntake::CommitRequest livePart(const std::string& filename, ShootingResourceRole role,
                                         const std::string& bytes) {
    auto r = request("phone", "IMG_0001", filename, bytes);
    r.mediaType = ShootingMediaType::livePhoto;
    r.resourceCount = 2;
    r.resourceRole = role;
    return r;
  }

  std::optional<LiveShootingSession> onDisk() const {
    return test::readShootingFile(dir / "Shootings" / sessionID.string() / "shooting.json");
  }

  // A file that cannot be read gives "<missing>", so the comparison fails with a readable message
  // instead of throwing.
  std::string fileText(const std::string& name) const {
    return FileSystem::readTextFile(originals() / name).value_or("<missing>");
  }

  // Originals may not exist before the first commit. The error code then leaves an iterator equal
  // to the end iterator, and the count is 0. Hidden entries are counted too, unlike in
  // unnamedOriginalCount.
  std::size_t originalsCount() const {
    std::error_code ec;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(originals(), ec), fs::directory_iterator()));
  }

  test::TempDir dir;
  UUID sessionID;
  UUID group;
  std::unique_ptr<LiveShootingStore> store;
};

TEST_F(LiveShootingStoreIntake, CommittedFilenameFoldsTheKeyAndKeepsACleanExtension) {
  struct Case {
    const char* photoID;
    const char* filename;
    ShootingResourceRole role;
    const char* expected;
  };
  // In the key, characters such as "_", space, "/" and "+" become hyphens, so "a b/c+d" gives
  // "a-b-c-d", while letters such as "ä" stay. Only the part after the last dot is the extension:
  // it is lowercased and stripped of punctuation, so "J-P_G" gives "jpg", and an empty one leaves
  // no trailing dot.
  const Case cases[] = {
      {"3f2a-dev1-IMG_0001", "IMG_0001.HEIC", ShootingResourceRole::primary, "3f2a-dev1-IMG-0001.heic"},
      {"3f2a-dev1-IMG_0001", "IMG_0001.MOV", ShootingResourceRole::pairedVideo,
       "3f2a-dev1-IMG-0001-paired.mov"},
      {"a b/c+d", "x.tar.gz", ShootingResourceRole::primary, "a-b-c-d.gz"},
      {"k", "name.", ShootingResourceRole::primary, "k"},
      {"k", "noextension", ShootingResourceRole::primary, "k"},
      {"k", "x.J-P_G", ShootingResourceRole::primary, "k.jpg"},
      {"Käse-ü", "a.Ä", ShootingResourceRole::primary, "Käse-ü.ä"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingIntake::committedFilename(c.photoID, c.filename, c.role), c.expected) << c.photoID;
  }
  // Combines an identity of 600 characters, an extension of 300 and the paired suffix, so the
  // limit has to hold for the finished name and not just for one of its parts. size() counts
  // bytes, not characters.
  const std::string longKey = LiveShootingPhotoIdentity::photoID(sessionID, "d", std::string(600, 'x'));
  EXPECT_LE(ShootingIntake::committedFilename(longKey, "a." + std::string(300, 'e'),
                                              ShootingResourceRole::pairedVideo)
                .size(),
            255u);
}

TEST_F(LiveShootingStoreIntake, AStillIsInstalledRecordedAndWrittenToDisk) {
  auto r = request("phone", " file:IMG_0001", "IMG_0001.JPG", "jpeg-bytes");
  r.captureDate = Date::fromSecondsSince1970(500);
  const fs::path source = r.sourceURL;
  auto outcome = store->intake().commitOriginal(r);
  ASSERT_TRUE(outcome);
  ASSERT_EQ(outcome->kind, Kind::received);
  const LiveShootingPhoto& photo = *outcome->photo;
  EXPECT_EQ(photo.photoID, r.photoID);
  EXPECT_EQ(photo.committedName,
            ShootingIntake::committedFilename(r.photoID, "IMG_0001.JPG", ShootingResourceRole::primary));
  EXPECT_EQ(photo.filename, "IMG_0001.JPG");
  EXPECT_EQ(photo.captureDate, r.captureDate);
  EXPECT_FALSE(photo.groupID);
  EXPECT_EQ(photo.storageState, LiveShootingStorageState::received);
  // A plain still is recorded without a media type, so an empty field here is the normal case and
  // not a gap.
  EXPECT_FALSE(photo.mediaType);
  EXPECT_EQ(photo.captureSource, LiveShootingCaptureSource::kelmora);
  EXPECT_EQ(photo.addedAt, photo.receivedAt);
  // The commit takes the staged file over. After a success the caller has nothing left to delete
  // at the source path.
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(fileText(photo.committedName), "jpeg-bytes");
  auto written = onDisk();
  ASSERT_TRUE(written);
  ASSERT_EQ(written->photos.size(), 1u);
  EXPECT_EQ(written->photos[0].photoID, r.photoID);
  // The first commit also opens the photo's version list, with the original at index 0.
  ASSERT_TRUE(written->photoVersions && written->photoVersions->contains(r.photoID));
  EXPECT_TRUE(written->photoVersions->at(r.photoID).at(0).isOriginal);
}

TEST_F(LiveShootingStoreIntake, ACommittedPhotoGetsItsThumbnailFromThePrimaryFile) {
  testing::ImageFixtures fixtures;
  const fs::path thumbnails = dir / "Shootings" / sessionID.string() / "Thumbnails";
  auto still = request("phone", "IMG_0009", "IMG_0009.JPG", "");
  // request() stages an empty file here, which a commit would refuse. The real JPEG bytes replace
  // it before the commit.
  ASSERT_TRUE(FileSystem::writeAtomically(still.sourceURL, *FileSystem::readFile(fixtures.portraitJpeg())));
  auto committed = store->intake().commitOriginal(still);
  ASSERT_TRUE(committed && committed->kind == Kind::received);

  // A Live Photo's thumbnail is the still's, scheduled when its video completes the record.
  auto livePhoto = livePart("IMG_0002.JPG", ShootingResourceRole::primary, "");
  ASSERT_TRUE(
      FileSystem::writeAtomically(livePhoto.sourceURL, *FileSystem::readFile(fixtures.twoTone("l.jpg"))));
  ASSERT_TRUE(store->intake().commitOriginal(livePhoto));
  auto video =
      store->intake().commitOriginal(livePart("IMG_0002.MOV", ShootingResourceRole::pairedVideo, "video"));
  ASSERT_TRUE(video && video->kind == Kind::received);

  // Thumbnails are made on a queue after the commit has returned. Without waiting for it, the
  // probes below could run before the files exist.
  test::flush(ShootingThumbnailStore::queue());
  const auto first =
      ImageReader::probe(thumbnails / ShootingStorageEngine::overviewThumbnailFileName(committed->photoID));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, ImageFileType::jpeg);
  EXPECT_EQ(first->width, 40);  // upright
  EXPECT_EQ(first->height, 60);
  const auto second =
      ImageReader::probe(thumbnails / ShootingStorageEngine::overviewThumbnailFileName(video->photoID));
  ASSERT_TRUE(second);
  // The width of 60, against 40 for the first photo, shows that this thumbnail was made from the
  // Live Photo's own still. The bytes of its video are no image at all.
  EXPECT_EQ(second->width, 60);
}

TEST_F(LiveShootingStoreIntake, GroupIntentsResolveAgainstTheShootingAtCommitTime) {
  store->lifecycle().activateGroup(sessionID, group);
  // Read after the activation, so it is the generation that the commits below must record,
  // including the one that ends up without a group.
  const std::int64_t generation = store->session(sessionID)->activeGroupGeneration;
  struct Case {
    const char* identity;
    LivePhotoGroupIntent intent;
    std::optional<UUID> expected;
  };
  const Case cases[] = {
      {"active", LivePhotoGroupIntent::activeCapture(), group},
      {"explicitNone", LivePhotoGroupIntent::explicitGroup(std::nullopt), std::nullopt},
      {"explicit", LivePhotoGroupIntent::explicitGroup(group), group},
  };
  for (const auto& c : cases) {
    auto r = request("phone", c.identity, "a.jpg", "x");
    r.groupIntent = c.intent;
    auto outcome = store->intake().commitOriginal(r);
    ASSERT_TRUE(outcome) << c.identity;
    EXPECT_EQ(outcome->photo->groupID, c.expected) << c.identity;
    // The storage state follows from the resolved group: a photo with a group is assigned at once,
    // one without stays received.
    EXPECT_EQ(outcome->photo->storageState,
              c.expected ? LiveShootingStorageState::assigned : LiveShootingStorageState::received);
    EXPECT_EQ(outcome->photo->activeGroupGeneration, generation);
  }

  // An unknown group leaves no file behind, so the same photo can be sent again with a known group.
  auto unknown = request("phone", "late", "a.jpg", "x");
  unknown.groupIntent = LivePhotoGroupIntent::explicitGroup(UUID::random());
  const std::size_t before = originalsCount();
  // The count must not move, because a file left in Originals with no record naming it would
  // remain there as an unnamed original.
  EXPECT_EQ(store->intake().commitOriginal(unknown).error(), StoreError::unknownGroup);
  EXPECT_EQ(originalsCount(), before);
  auto again = request("phone", "late", "a.jpg", "x");
  again.groupIntent = LivePhotoGroupIntent::explicitGroup(group);
  EXPECT_EQ(store->intake().commitOriginal(again)->kind, Kind::received);
}

TEST_F(LiveShootingStoreIntake, RefusalsLeaveNothingBehind) {
  // Zero bytes are refused as emptyFile, so a transfer that delivered nothing cannot be
  // acknowledged as a photo.
  EXPECT_EQ(store->intake().commitOriginal(request("phone", "empty", "a.jpg", "")).error(),
            StoreError::emptyFile);
  EXPECT_EQ(originalsCount(), 0u);
  auto other = request("phone", "x", "a.jpg", "x");
  other.sessionID = UUID::random();
  EXPECT_EQ(store->intake().commitOriginal(other).error(), StoreError::missingSession);

  // Ending the shooting changes the answer from "received" to notActive for the same kind of
  // request. It comes after the checks above, which need the shooting active.
  store->lifecycle().end(sessionID);
  EXPECT_EQ(store->intake().commitOriginal(request("phone", "x", "a.jpg", "x")).error(),
            StoreError::notActive);
  auto dormant = request("phone", "x", "a.jpg", "x");
  // allowDormant lets a request into a shooting that is no longer active, and the commit then
  // records the photo as usual.
  dormant.allowDormant = true;
  EXPECT_EQ(store->intake().commitOriginal(dormant)->kind, Kind::received);
}

TEST_F(LiveShootingStoreIntake, MediaTypeComesFromTheHeaderOrFromAVideoExtension) {
  // The request names no media type, so it comes from the extension, and ".MOV" counts as video
  // whatever its case. An extension such as ".HEIC" leaves the field empty.
  auto clip = store->intake().commitOriginal(request("phone", "clip", "clip.MOV", "v"));
  EXPECT_EQ(clip->photo->mediaType, ShootingMediaType::video);
  auto heic = store->intake().commitOriginal(request("phone", "heic", "photo.HEIC", "p"));
  EXPECT_FALSE(heic->photo->mediaType);
  auto single = request("phone", "single", "IMG.HEIC", "p");
  single.mediaType = ShootingMediaType::livePhoto;
  // With a resource count of 1 no second part is awaited, so the Live Photo is recorded at once
  // instead of being staged. It keeps its type but has no paired name.
  single.resourceCount = 1;
  auto one = store->intake().commitOriginal(single);
  ASSERT_EQ(one->kind, Kind::received);
  EXPECT_EQ(one->photo->mediaType, ShootingMediaType::livePhoto);
  EXPECT_FALSE(one->photo->pairedCommittedName);
}

TEST_F(LiveShootingStoreIntake, LivePhotoStillThenVideoIsOneRecordWithBothFiles) {
  auto still =
      store->intake().commitOriginal(livePart("IMG_0001.HEIC", ShootingResourceRole::primary, "still"));
  ASSERT_TRUE(still);
  // "Staged" means that the file is already in Originals while the session has no record of it
  // yet. A phone that stopped here would leave no half photo in the list.
  ASSERT_EQ(still->kind, Kind::staged);
  EXPECT_TRUE(store->session(sessionID)->photos.empty());
  EXPECT_EQ(fileText(still->committedName), "still");

  auto video =
      store->intake().commitOriginal(livePart("IMG_0001.MOV", ShootingResourceRole::pairedVideo, "video"));
  ASSERT_TRUE(video);
  ASSERT_EQ(video->kind, Kind::received);
  const auto& photo = *video->photo;
  // The video's request completes the record, but the name and filename are the still's. The video
  // goes into the paired fields alone, so the photo is shown and opened by its image.
  EXPECT_EQ(photo.committedName, still->committedName);
  EXPECT_EQ(photo.filename, "IMG_0001.HEIC");
  EXPECT_EQ(photo.pairedOriginalFilename, "IMG_0001.MOV");
  ASSERT_TRUE(photo.pairedCommittedName);
  EXPECT_TRUE(photo.pairedCommittedName->ends_with("-paired.mov"));
  EXPECT_EQ(fileText(*photo.pairedCommittedName), "video");
  EXPECT_EQ(onDisk()->photos.size(), 1u);
}

TEST_F(LiveShootingStoreIntake, AVideoBeforeItsStillIsRefusedAndLeavesNoPairedFile) {
  auto video =
      store->intake().commitOriginal(livePart("IMG_0001.MOV", ShootingResourceRole::pairedVideo, "video"));
  // A paired video needs a staged still to join. Without one the commit is refused, and its file
  // must go as well, since no record would ever name it.
  EXPECT_EQ(video.error(), StoreError::copyFailed);
  EXPECT_EQ(originalsCount(), 0u);
  // The refusal leaves no state behind that blocks the photo: sending the still and then the video
  // again gives a normal pair.
  auto still =
      store->intake().commitOriginal(livePart("IMG_0001.HEIC", ShootingResourceRole::primary, "still"));
  EXPECT_EQ(still->kind, Kind::staged);
  EXPECT_EQ(store->intake()
                .commitOriginal(livePart("IMG_0001.MOV", ShootingResourceRole::pairedVideo, "video"))
                ->kind,
            Kind::received);
}

TEST_F(LiveShootingStoreIntake, ASecondSendOfTheSameCaptureIsADuplicateAndKeepsTheReceivedFile) {
  auto first = store->intake().commitOriginal(request("phone", "IMG_1", "a.jpg", "one"));
  // The spaces around the device and the line break after the identity do not make this another
  // capture. It is still recognised as the photo received first.
  auto resend = request(" phone ", "IMG_1\n", "a.jpg", "one");
  auto second = store->intake().commitOriginal(resend);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, Kind::duplicate);
  EXPECT_EQ(second->photo, first->photo);
  // A duplicate does not consume its source, unlike a received photo, so the staged file is still
  // there for the caller to remove.
  EXPECT_TRUE(fs::exists(resend.sourceURL));
  EXPECT_EQ(store->session(sessionID)->photos.size(), 1u);
}

TEST_F(LiveShootingStoreIntake, CollidingKeysOfTwoDevicesAreBothStoredAndATrueResendIsStillADuplicate) {
  // Joining device and identity gives the same text for both: "dev" with "x-1" and "dev-x" with
  // "1" each read "dev-x-1". The assertion below confirms the clash that the rest of the test
  // depends on.
  auto a = request("dev", "x-1", "a.jpg", "from dev");
  auto b = request("dev-x", "1", "a.jpg", "from dev-x");
  ASSERT_EQ(a.photoID, b.photoID);
  auto first = store->intake().commitOriginal(a);
  auto second = store->intake().commitOriginal(b);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(second->kind, Kind::received);
  // The ID in the outcome can differ from the one in the request, so callers have to go on with
  // the outcome's ID to find this photo.
  EXPECT_NE(second->photoID, first->photoID);
  EXPECT_NE(second->photo->committedName, first->photo->committedName);
  EXPECT_EQ(fileText(first->photo->committedName), "from dev");
  EXPECT_EQ(fileText(second->photo->committedName), "from dev-x");
  EXPECT_EQ(second->photo->sourceDeviceID, "dev-x");

  // The resend carries the colliding ID again, which belongs to the first device's photo. It must
  // be matched by device and identity; by the ID alone it would be taken for the wrong photo or
  // stored a third time.
  auto resend = store->intake().commitOriginal(request("dev-x", "1", "a.jpg", "from dev-x"));
  ASSERT_TRUE(resend);
  EXPECT_EQ(resend->kind, Kind::duplicate);
  EXPECT_EQ(resend->photoID, second->photoID);
  EXPECT_EQ(store->session(sessionID)->photos.size(), 2u);
  EXPECT_EQ(onDisk()->photos.size(), 2u);
}

TEST_F(LiveShootingStoreIntake, ALivePhotoUnderACollidingKeyPairsUnderItsOwnKey) {
  auto part = [&](const std::string& device, const std::string& identity, const std::string& filename,
                  ShootingResourceRole role, const std::string& bytes) {
    auto r = request(device, identity, filename, bytes);
    r.mediaType = ShootingMediaType::livePhoto;
    r.resourceCount = 2;
    r.resourceRole = role;
    return r;
  };
  // The first device's still waits under the plain key; the second device's pair must not meet it.
  ASSERT_EQ(store->intake()
                .commitOriginal(part("dev", "x-1", "A.HEIC", ShootingResourceRole::primary, "still A"))
                ->kind,
            Kind::staged);
  auto stillB =
      store->intake().commitOriginal(part("dev-x", "1", "B.HEIC", ShootingResourceRole::primary, "still B"));
  ASSERT_EQ(stillB->kind, Kind::staged);
  // The video's request names the plain key, where still A is waiting. It has to be led to the key
  // that still B was given, or B's video would be paired with A's image.
  auto videoB = store->intake().commitOriginal(
      part("dev-x", "1", "B.MOV", ShootingResourceRole::pairedVideo, "video B"));
  ASSERT_EQ(videoB->kind, Kind::received);
  EXPECT_EQ(videoB->photoID, stillB->photoID);
  EXPECT_EQ(videoB->photo->filename, "B.HEIC");
  EXPECT_EQ(fileText(videoB->photo->committedName), "still B");
  // Completing B first must leave A's staged still in place, so that A's own video can find it
  // afterwards.
  auto videoA = store->intake().commitOriginal(
      part("dev", "x-1", "A.MOV", ShootingResourceRole::pairedVideo, "video A"));
  ASSERT_EQ(videoA->kind, Kind::received);
  EXPECT_EQ(videoA->photo->filename, "A.HEIC");
  EXPECT_EQ(fileText(videoA->photo->committedName), "still A");
}

TEST_F(LiveShootingStoreIntake, CommitsFromSeveralPhonesAtOnceAreAllRecordedAndWritten) {
  constexpr int kPhones = 3, kPhotos = 8;
  // All requests, with their staged files, are prepared before a thread starts, so the threads do
  // nothing but commit at the same time. The phones use the same identities, IMG_0 to IMG_7, and
  // differ by device alone.
  std::vector<std::vector<ShootingIntake::CommitRequest>> requests(kPhones);
  for (int phone = 0; phone < kPhones; ++phone) {
    for (int i = 0; i < kPhotos; ++i) {
      const std::string id = "IMG_" + std::to_string(i);
      requests[phone].push_back(
          request("phone-" + std::to_string(phone), id, id + ".jpg", id + "@" + std::to_string(phone)));
    }
  }
  std::vector<std::thread> threads;
  // Counted by all threads at once, hence atomic. Assertions wait until the threads have been
  // joined.
  std::atomic<int> received = 0;
  for (int phone = 0; phone < kPhones; ++phone) {
    threads.emplace_back([&, phone] {
      for (const auto& r : requests[phone]) {
        auto outcome = store->intake().commitOriginal(r);
        if (outcome && outcome->kind == Kind::received) ++received;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(received, kPhones * kPhotos);
  auto written = onDisk();
  ASSERT_TRUE(written);
  // 3 phones with 8 photos each must give 24 records in the file. Fewer would mean that one commit
  // had written over the list of another.
  ASSERT_EQ(written->photos.size(), static_cast<std::size_t>(kPhones * kPhotos));
  for (const auto& photo : written->photos) {
    // The last character of the device is the phone's number, which works while there are at most
    // ten phones. For "phone-1" and IMG_4 the file must hold "IMG_4@1", so a mix-up of bytes
    // between phones shows.
    const std::string phone = photo.sourceDeviceID.substr(photo.sourceDeviceID.size() - 1);
    EXPECT_EQ(fileText(photo.committedName), *photo.receiptIdentity + "@" + phone);
  }
}

TEST_F(LiveShootingStoreIntake, AFailedWriteOfTheShootingRollsTheCommitBack) {
  // Kept as raw text, so the comparison after the failure is byte for byte and also notices a
  // rewrite with equal content.
  const std::string before = test::readText(dir / "Shootings" / sessionID.string() / "shooting.json");
  {
    // The fault names shooting.json, not the original. The photo's file can therefore be installed
    // before the failure, and the rollback has to remove it again.
    test::ScopedFileFault fault({FileOperation::rename, EIO, "shooting.json"});
    auto outcome = store->intake().commitOriginal(request("phone", "IMG_1", "a.jpg", "bytes"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), StoreError::copyFailed);
  }
  EXPECT_TRUE(store->session(sessionID)->photos.empty());
  // The phone is told that the commit failed and will send again, so the session must not be
  // queued for a later write that would bring the refused record back.
  EXPECT_FALSE(store->unsaved().unsavedSessions().contains(sessionID));
  EXPECT_EQ(originalsCount(), 0u);
  EXPECT_EQ(test::readText(dir / "Shootings" / sessionID.string() / "shooting.json"), before);
  // The resend is a fresh commit, not a "duplicate" of a record that never reached the disk.
  EXPECT_EQ(store->intake().commitOriginal(request("phone", "IMG_1", "a.jpg", "bytes"))->kind,
            Kind::received);
}

TEST_F(LiveShootingStoreIntake, AFailedWriteKeepsTheStillStagedForItsVideo) {
  ASSERT_EQ(
      store->intake().commitOriginal(livePart("IMG.HEIC", ShootingResourceRole::primary, "still"))->kind,
      Kind::staged);
  {
    test::ScopedFileFault fault({FileOperation::rename, EIO, "shooting.json"});
    EXPECT_FALSE(
        store->intake().commitOriginal(livePart("IMG.MOV", ShootingResourceRole::pairedVideo, "video")));
  }
  // The one file left is the still. The rollback removes what this commit installed, the video,
  // and leaves what an earlier commit had acknowledged.
  EXPECT_EQ(originalsCount(), 1u);
  // The video alone is enough this time. Had the still been lost, this commit would be refused as
  // a video without its still.
  EXPECT_EQ(
      store->intake().commitOriginal(livePart("IMG.MOV", ShootingResourceRole::pairedVideo, "video"))->kind,
      Kind::received);
}

TEST_F(LiveShootingStoreIntake, AFileAlreadyUnderTheNameIsNeverReplacedAndAdoptedOnlyWhenEqual) {
  // Nothing has been committed yet, so the folder is created here for the planted files.
  fs::create_directories(originals());
  // A foreign file under the plain photo's name: the photo claims a fresh name.
  auto plain = request("phone", "IMG_1", "a.jpg", "mine");
  const std::string taken =
      ShootingIntake::committedFilename(plain.photoID, "a.jpg", ShootingResourceRole::primary);
  ASSERT_TRUE(FileSystem::writeAtomically(originals() / taken, "foreign"));
  auto committed = store->intake().commitOriginal(plain);
  ASSERT_EQ(committed->kind, Kind::received);
  // The bytes differ, so the file in the way is not this photo's. The photo is received under
  // another name, and both files keep their content.
  EXPECT_NE(committed->photo->committedName, taken);
  EXPECT_EQ(fileText(taken), "foreign");
  EXPECT_EQ(fileText(committed->photo->committedName), "mine");

  // A still left behind (equal bytes) is adopted; its later failure must not delete it.
  auto still = livePart("IMG.HEIC", ShootingResourceRole::primary, "left behind");
  const std::string stillName =
      ShootingIntake::committedFilename(still.photoID, "IMG.HEIC", ShootingResourceRole::primary);
  ASSERT_TRUE(FileSystem::writeAtomically(originals() / stillName, "left behind"));
  auto adopted = store->intake().commitOriginal(still);
  ASSERT_EQ(adopted->kind, Kind::staged);
  EXPECT_EQ(adopted->committedName, stillName);
  // This commit fails after the still was adopted. The still was in Originals before either
  // commit, so cleaning up after the failure may not touch it.
  EXPECT_EQ(
      store->intake().commitOriginal(livePart("IMG.MOV", ShootingResourceRole::pairedVideo, "")).error(),
      StoreError::emptyFile);
  EXPECT_EQ(fileText(stillName), "left behind");

  // A different file under a still's name stays; the still goes under a fresh name.
  auto other = livePart("IMG.HEIC", ShootingResourceRole::primary, "new still");
  // This still has the same key as the staged one but other bytes. Adopting by name alone would
  // pair the next video with the old image, so equal content is required.
  auto fresh = store->intake().commitOriginal(other);
  ASSERT_EQ(fresh->kind, Kind::staged);
  EXPECT_NE(fresh->committedName, stillName);
  EXPECT_EQ(fileText(stillName), "left behind");
  EXPECT_EQ(fileText(fresh->committedName), "new still");
}

// A commit stopped after its file was installed but before shooting.json held it leaves the file under
// its committed name. The resend must take that very file up again, whatever the kind, instead of
// piling a "-2" copy beside it; until then the store counts it, and it is never deleted.
TEST_F(LiveShootingStoreIntake, AFileLeftByAStoppedCommitIsAdoptedByTheResendWhateverTheKind) {
  struct Case {
    const char* identity;
    const char* filename;
    std::optional<ShootingMediaType> mediaType;
  };
  const Case cases[] = {
      {"STILL", "IMG_0001.JPG", std::nullopt},
      {"HEIC", "IMG_0002.HEIC", ShootingMediaType::photo},
      {"CLIP", "IMG_0003.MOV", std::nullopt},
  };
  fs::create_directories(originals());
  // The count of unnamed originals skips this dotfile, but originalsCount() includes it. The later
  // checks therefore compare with a count taken beforehand, not with a fixed number.
  ASSERT_TRUE(FileSystem::writeAtomically(originals() / ".importing-in-progress", "work"));
  EXPECT_EQ(store->intake().unnamedOriginalCount(sessionID), 0u);  // hidden work files are not originals
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    const std::string bytes = std::string("bytes of ") + c.identity;
    auto resend = request("phone", c.identity, c.filename, bytes);
    resend.mediaType = c.mediaType;
    // Built with the function that names committed files, so the planted file sits exactly where
    // the resend will look for it.
    const std::string name =
        ShootingIntake::committedFilename(resend.photoID, c.filename, ShootingResourceRole::primary);
    ASSERT_TRUE(FileSystem::writeAtomically(originals() / name, bytes));  // what the stopped commit left
    EXPECT_EQ(store->intake().unnamedOriginalCount(sessionID), 1u);
    // Taken after the file was planted. If the resend had stored a second copy beside it, the
    // count would be one higher afterwards.
    const std::size_t files = originalsCount();

    auto adopted = store->intake().commitOriginal(resend);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->kind, Kind::received);
    EXPECT_EQ(adopted->photo->committedName, name);
    EXPECT_EQ(fileText(name), bytes);
    EXPECT_EQ(originalsCount(), files);
    // The adopted file is now named by a record, so it no longer counts as unnamed. The number
    // falls back to 0 for the next case.
    EXPECT_EQ(store->intake().unnamedOriginalCount(sessionID), 0u);
    ASSERT_TRUE(onDisk());
    EXPECT_TRUE(onDisk()->photo(resend.photoID));
  }

  // Equal bytes under a name another record already holds are that photo's file, never adopted: two
  // identities that fold to one committed name ("IMG 9" and "IMG-9") each keep a file of their own.
  auto first = store->intake().commitOriginal(request("phone", "IMG 9", "a.jpg", "same"));
  ASSERT_EQ(first->kind, Kind::received);
  // Name and bytes both match a file in Originals, but a record holds that file already. Sharing
  // it would let a change to one photo's original alter the other.
  auto second = store->intake().commitOriginal(request("phone", "IMG-9", "a.jpg", "same"));
  ASSERT_EQ(second->kind, Kind::received);
  EXPECT_NE(second->photo->committedName, first->photo->committedName);
  EXPECT_EQ(fileText(first->photo->committedName), "same");
  EXPECT_EQ(fileText(second->photo->committedName), "same");

  // A file no record names stays where it is, counted, through every commit.
  ASSERT_TRUE(FileSystem::writeAtomically(originals() / "from the user.jpg", "mine"));
  ASSERT_EQ(store->intake().commitOriginal(request("phone", "IMG_5", "b.jpg", "other"))->kind,
            Kind::received);
  EXPECT_EQ(store->intake().unnamedOriginalCount(sessionID), 1u);
  EXPECT_EQ(fileText("from the user.jpg"), "mine");
  // An unknown shooting gives no number at all, so callers can tell it apart from a shooting with
  // 0 unnamed files.
  EXPECT_EQ(store->intake().unnamedOriginalCount(UUID::random()), std::nullopt);
}

TEST_F(LiveShootingStoreIntake, CaptureAttributesComeFromTheLockedMapOrTheMacsActiveValues) {
  const UUID attribute = UUID::random(), red = UUID::random();
  LiveShootingAttribute colour{attribute, "Colour", 0, Date(), {{red, "Red", 0, Date(), {}}}, std::nullopt};
  auto shooting = *store->session(sessionID);
  shooting.attributes = std::vector{colour};
  // The catalog has to be stored before the commits, since the attribute and its value must exist
  // for an assignment to refer to them.
  ASSERT_TRUE(store->save(shooting));

  auto locked = request("phone", "locked", "a.jpg", "x");
  locked.locksAttributeAssignment = true;
  // No active value has been set on the Mac at this point, so Red can only have come from the map
  // in the request.
  locked.photoAttributeAssignments = std::map<std::string, UUID>{{attributeKey(attribute), red}};
  auto lockedPhoto = store->intake().commitOriginal(locked);
  ASSERT_TRUE(lockedPhoto);
  EXPECT_EQ(store->session(sessionID)->photoAttributes->at(lockedPhoto->photoID).valueID(attribute), red);

  // Set after the locked photo was committed. The next request brings no map and is not locked, so
  // its Red can only come from this active value.
  ASSERT_TRUE(store->attributes().setActiveCaptureAttribute(sessionID, attribute, red));
  auto plain = store->intake().commitOriginal(request("phone", "plain", "a.jpg", "x"));
  EXPECT_EQ(store->session(sessionID)->photoAttributes->at(plain->photoID).valueID(attribute), red);
}

TEST_F(LiveShootingStoreIntake, ASnapshotOnAHeldPhotoKeepsItsValuesUnlessOverwriting) {
  const UUID attribute = UUID::random(), red = UUID::random(), blue = UUID::random();
  LiveShootingAttribute colour{
      attribute,   "Colour", 0, Date(), {{red, "Red", 0, Date(), {}}, {blue, "Blue", 1, Date(), {}}},
      std::nullopt};
  auto shooting = *store->session(sessionID);
  shooting.attributes = std::vector{colour};
  ASSERT_TRUE(store->save(shooting));
  // Committed without a map and with no active value, so the first snapshot below meets a photo
  // that has no value for the attribute.
  auto photo = store->intake().commitOriginal(request("phone", "IMG_1", "a.jpg", "x"));
  const std::map<std::string, UUID> toRed{{attributeKey(attribute), red}},
      toBlue{{attributeKey(attribute), blue}};
  ASSERT_TRUE(store->intake().applyCaptureAttributeSnapshot(sessionID, photo->photoID, toRed, 1, false));
  // The call succeeds although it changes nothing: Red is already set and overwriting is off.
  // Success means that the snapshot was dealt with, not that its values were taken.
  EXPECT_TRUE(store->intake().applyCaptureAttributeSnapshot(sessionID, photo->photoID, toBlue, 1, false));
  // Reads the session again at each use, so every check sees the state after the call before it.
  auto value = [&] {
    return store->session(sessionID)->photoAttributes->at(photo->photoID).valueID(attribute);
  };
  EXPECT_EQ(value(), red);
  EXPECT_TRUE(store->intake().applyCaptureAttributeSnapshot(sessionID, photo->photoID, toBlue, 1, true));
  EXPECT_EQ(value(), blue);
  EXPECT_EQ(onDisk()->photoAttributes->at(photo->photoID).valueID(attribute), blue);
  EXPECT_FALSE(store->intake().applyCaptureAttributeSnapshot(UUID::random(), photo->photoID, toRed, 1, true));
}

TEST_F(LiveShootingStoreIntake, RunningFirstRoundsOfThePhotosGroupTakeInTheArrival) {
  auto shooting = *store->session(sessionID);
  // Makes the group active, so a photo committed with the active-capture intent lands in it and
  // concerns the cursors of that group.
  shooting.activeGroupID = group;
  PhotoSelectionCursor cursor;
  cursor.groupID = group;
  cursor.queue = {"earlier"};
  // Both variants are copied once the group and queue are set, so each differs from the first
  // cursor in one property alone, the group or the round.
  PhotoSelectionCursor otherGroup = cursor;
  otherGroup.groupID = UUID::random();
  PhotoSelectionCursor secondRound = cursor;
  secondRound.round = 2;
  shooting.selectionCursors = std::map<std::string, PhotoSelectionCursor>{
      {"group", cursor}, {"other", otherGroup}, {"second", secondRound}};
  ASSERT_TRUE(store->save(shooting));
  auto outcome = store->intake().commitOriginal(request("phone", "new", "a.jpg", "x"));
  ASSERT_TRUE(outcome);
  const auto cursors = *store->session(sessionID)->selectionCursors;
  // The arrival goes to the end of the queue, behind "earlier", so the photos already waiting keep
  // their places. The cursor of another group and the one in round 2 stay as they were.
  EXPECT_EQ(cursors.at("group").queue, (std::vector<std::string>{"earlier", outcome->photoID}));
  EXPECT_EQ(cursors.at("other").queue, std::vector<std::string>{"earlier"});
  EXPECT_EQ(cursors.at("second").queue, std::vector<std::string>{"earlier"});
}

TEST_F(LiveShootingStoreIntake, CameraFactsAreFilledOnceFromTheOriginal) {
  testing::ImageFixtures fixtures;
  const fs::path jpeg = fixtures.twoTone("camera.jpg");
  // The make and model are written into the JPEG before its bytes are read, so the staged copy
  // carries them.
  fixtures.exiftool({"-Make=Canon", "-Model=Canon EOS R5"}, jpeg);
  const std::string bytes = FileSystem::readTextFile(jpeg).value();
  auto outcome = store->intake().commitOriginal(request("phone", "IMG_1", "camera.jpg", bytes));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->photo->cameraMake, "Canon");
  EXPECT_EQ(outcome->photo->cameraModel, "Canon EOS R5");

  // A photo without facts is read on each call; one with a model is left alone.
  auto plain = store->intake().commitOriginal(request("phone", "plain", "plain.jpg", "not an image"));
  const fs::path plainFile = originals() / plain->photo->committedName;
  // The path given here is the camera JPEG, not the photo's own file, which is no image. The facts
  // that come back were thus read from the path passed in.
  auto filled = store->intake().ensureCameraMetadata(sessionID, plain->photoID, jpeg);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->cameraModel, "Canon EOS R5");
  const Date stamped = store->session(sessionID)->updatedAt;
  // This file holds no facts, so "Canon" is the stored answer. The unchanged updatedAt below shows
  // that a photo with known facts causes no further write.
  EXPECT_EQ(store->intake().ensureCameraMetadata(sessionID, plain->photoID, plainFile)->cameraMake, "Canon");
  EXPECT_EQ(store->session(sessionID)->updatedAt, stamped);
  EXPECT_FALSE(store->intake().ensureCameraMetadata(sessionID, "absent", plainFile));
}

// A photo sent live takes its capture date from its own EXIF where it states one (a camera's photo the
// phone passes on carries the phone's time of passing it on); a Live Photo's from its still. Other
// commits, and files without one, keep the date the request gives.
TEST_F(LiveShootingStoreIntake, APhotoSentLiveIsCapturedWhenItsExifSays) {
  testing::ImageFixtures fixtures;
  const fs::path jpeg = fixtures.twoTone("dated.jpg");
  // 15:30 with an offset of +01:00 is 14:30 UTC, the instant in "taken". Ignoring the offset would
  // give a date one hour off.
  fixtures.exiftool({"-DateTimeOriginal=2026:12:14 15:30:00", "-OffsetTimeOriginal=+01:00"}, jpeg);
  const std::string bytes = FileSystem::readTextFile(jpeg).value();
  // Lies 91,400 seconds after "taken", a little more than a day, so neither date can pass for the
  // other, not even with a time zone mistake.
  const Date sent = Date::fromSecondsSince1970(1'797'350'000);
  const Date taken = Date::fromSecondsSince1970(1'797'258'600);  // 2026-12-14T14:30:00Z
  struct Case {
    const char* identity;
    bool fromFile;
    std::string bytes;
    Date expected;
  };
  // The first two cases have the same bytes and differ in the flag alone. The third sets the flag,
  // but its file states no date, so the request's date has to remain.
  const Case cases[] = {{"live", true, bytes, taken},
                        {"transferred", false, bytes, sent},
                        {"undated", true, "not an image", sent}};
  for (const auto& c : cases) {
    auto r = request("phone", c.identity, std::string(c.identity) + ".jpg", c.bytes);
    r.captureDate = sent;
    r.captureDateFromFile = c.fromFile;
    const auto outcome = store->intake().commitOriginal(r);
    ASSERT_TRUE(outcome) << c.identity;
    EXPECT_EQ(outcome->photo->captureDate, c.expected) << c.identity;
  }
  auto still = livePart("IMG_0001.JPG", ShootingResourceRole::primary, bytes);
  still.captureDate = sent;
  still.captureDateFromFile = true;
  ASSERT_TRUE(store->intake().commitOriginal(still));
  auto video = livePart("IMG_0001.MOV", ShootingResourceRole::pairedVideo, "video");
  video.captureDate = sent;
  video.captureDateFromFile = true;
  const auto paired = store->intake().commitOriginal(video);
  ASSERT_TRUE(paired && paired->kind == Kind::received);
  // The commit that completes the record is the video's, whose bytes hold no date. The result must
  // come from the still staged before it, not from the date in the video's request.
  EXPECT_EQ(paired->photo->captureDate, taken);
}

TEST_F(LiveShootingStoreIntake, ContentChangesStampThePhotoAndTheShootingWithTheGivenDate) {
  auto outcome = store->intake().commitOriginal(request("phone", "IMG_1", "a.jpg", "x"));
  // A fixed moment in 1970 cannot be confused with the current time, so the equal dates prove that
  // the given one was used for the photo and the shooting alike.
  const Date past = Date::fromSecondsSince1970(10'000);
  store->intake().noteOriginalContentChanged(sessionID, outcome->photoID, past);
  EXPECT_EQ(store->session(sessionID)->photo(outcome->photoID)->contentModifiedAt, past);
  EXPECT_EQ(onDisk()->updatedAt, past);
}

TEST_F(LiveShootingStoreIntake, MissingOriginalsAreRelinkedByTheirSentNameInEitherNormalForm) {
  auto shooting = *store->session(sessionID);
  // Builds a record whose committed name is chosen freely. It can therefore point at a file that
  // does not exist, which is the state to be repaired.
  auto photo = [&](const std::string& id, const std::string& filename, const std::string& committed) {
    LiveShootingPhoto p;
    p.photoID = id;
    p.sessionID = sessionID;
    p.filename = filename;
    p.committedName = committed;
    return p;
  };
  const std::string composed = "Caf\xC3\xA9.jpg";  // sent and stored composed
  const std::string zoe = "Zo\xC3\xAB.jpg";        // on disk in both forms: two candidates, no choice
  // The names beginning with "gone" have no file. "owner" is the exception: it rightly holds
  // used.jpg, the very name that "taken" was sent under.
  shooting.photos = {photo("cafe", composed, "gone.jpg"), photo("twin", "twin.jpg", "gone2.jpg"),
                     photo("taken", "used.jpg", "gone3.jpg"), photo("owner", "x.jpg", "used.jpg"),
                     photo("zoe", zoe, "gone4.jpg")};
  ASSERT_TRUE(store->save(shooting));
  fs::create_directories(originals());
  // In decomposed form the "é" is an "e" followed by a combining accent, so the bytes differ from
  // the stored name although both read the same. The check below makes sure that they do.
  const std::string decomposed = normalizedNFD(composed);
  ASSERT_NE(decomposed, composed);
  for (const std::string& name :
       {decomposed, std::string("twin.jpg"), std::string("used.jpg"), zoe, normalizedNFD(zoe)}) {
    // "Zoë" is written in both spellings, which gives two candidates where the file system keeps
    // the spellings as separate files.
    ASSERT_TRUE(FileSystem::writeAtomically(originals() / name, "x"));
  }
  store->intake().recoverMissingOriginals(sessionID);
  const auto repaired = *store->session(sessionID);
  // The record takes the name as it is spelt on disk, not as it was sent, so that opening the file
  // by its bytes works from then on.
  EXPECT_EQ(repaired.photo("cafe")->committedName, decomposed);
  EXPECT_EQ(repaired.photo("twin")->committedName, "twin.jpg");
  // With two files that fit equally well, the record stays as it is. A guess could tie the photo
  // to the wrong original.
  EXPECT_EQ(repaired.photo("zoe")->committedName, "gone4.jpg");
  EXPECT_EQ(repaired.photo("taken")->committedName, "gone3.jpg");  // its name belongs to another photo
  EXPECT_EQ(onDisk()->photos[0].committedName, decomposed);

  // The second run still finds "zoe" and "taken" without a file but can do nothing for them. It
  // must not stamp the shooting, or each run would make it look changed.
  const Date stamped = repaired.updatedAt;
  store->intake().recoverMissingOriginals(sessionID);
  EXPECT_EQ(store->session(sessionID)->updatedAt, stamped);
}

}  // namespace
}  // namespace kelmora
