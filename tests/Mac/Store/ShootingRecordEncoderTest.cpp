// Guards against the kept-text encoder writing bytes other than the full encoder's (a stale photo or
// entry after a change, a member out of key order, an absent map written or an empty one dropped, a key
// escaped differently), and against a failed encode leaving texts behind that a later encode reuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Mac/Store/ShootingRecordEncoder.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

namespace kelmora {
namespace {

std::string encodedIncrementally(ShootingRecordEncoder& encoder, LiveShootingSession& session) {
  auto text = encoder.encode(encoder.snapshot(session));
  return text ? *text : std::string("<failed>");
}

struct Step {
  const char* what;
  std::function<void(LiveShootingSession&)> change;
  std::size_t encoded;  // photos and entries that had to be encoded again
};

TEST(ShootingRecordEncoderTest, EveryChangeGivesTheFullEncodersBytesAndEncodesOnlyWhatChanged) {
  auto session = fixture::fullShooting(6);
  const std::string id = session.photos[2].photoID;
  const std::vector<Step> steps = {
      {"nothing", [](auto&) {}, 0},
      {"a review mark", [&](auto& s) { s.reviews->at(id).rating = 5; }, 1},
      {"the name and updatedAt only",
       [](auto& s) {
         s.name = "Other/Name";
         s.updatedAt = fixture::at(9);
       },
       0},
      {"one photo's field", [&](auto& s) { s.photo(id)->filename = "new \"name\".jpg"; }, 1},
      {"a new photo with a version",
       [](auto& s) {
         auto photo = fixture::photo(77, std::nullopt);
         s.photoVersions->emplace(photo.photoID, std::vector{fixture::version(photo.photoID, 700, true)});
         s.photos.push_back(photo);
       },
       2},
      {"a photo removed with its entries",
       [&](auto& s) {
         std::erase_if(s.photos.vector(), [&](const auto& p) { return p.photoID == id; });
         s.removePhotoEntries(id);
       },
       0},
      {"a map becomes absent", [](auto& s) { s.crops.reset(); }, 0},
      {"a map becomes present and empty", [](auto& s) { s.crops.emplace(); }, 0},
      {"an entry under a key that needs escaping",
       [](auto& s) { (*s.reviews)["a/b \"\\\u00E9\x01"] = PortableShootingReview::blank(); }, 1},
      {"the photos reordered", [](auto& s) { std::reverse(s.photos.begin(), s.photos.end()); }, 0},
      {"a catalog change", [](auto& s) { s.attributes->at(1).values[0].displayName = "Rot"; }, 0},
      // Last: the second photo of a repeated ID never matches the kept one and is encoded every time.
      {"a repeated photo ID",
       [](auto& s) {
         auto copy = s.photos.front();
         copy.filename = "twin.jpg";
         s.photos.push_back(copy);
       },
       1},
  };
  ShootingRecordEncoder encoder;
  ASSERT_EQ(encodedIncrementally(encoder, session), *ShootingStorageEngine::encode(session));
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const auto before = session;
    step.change(session);
    ASSERT_EQ(encodedIncrementally(encoder, session), *ShootingStorageEngine::encode(session));
    EXPECT_EQ(encoder.lastEncodedCount(), step.encoded);
    // Taking a snapshot reads the record only.
    auto copy = session;
    (void)encoder.snapshot(copy);
    EXPECT_EQ(copy, session);
  }
}

TEST(ShootingRecordEncoderTest, AValueThatCannotBeEncodedFailsAndKeepsNothingOfThatEncode) {
  auto session = fixture::fullShooting(3);
  ShootingRecordEncoder encoder;
  ASSERT_TRUE(encoder.encode(encoder.snapshot(session)));
  const std::string id = session.photos[1].photoID;
  session.reviews->at(id).rating = 3;
  session.edits->at(id).focusX = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(encoder.encode(encoder.snapshot(session)).error(), ShootingWriteError::encodingFailed);
  EXPECT_FALSE(ShootingStorageEngine::encode(session));
  // Invalid UTF-8 in a map key is refused as the full encoder refuses it.
  session.edits->at(id).focusX = 0.5;
  (*session.reviews)["\xff"] = PortableShootingReview::blank();
  EXPECT_FALSE(encoder.encode(encoder.snapshot(session)));
  session.reviews->erase("\xff");
  EXPECT_EQ(encodedIncrementally(encoder, session), *ShootingStorageEngine::encode(session));
  EXPECT_EQ(encoder.lastEncodedCount(), 2u);  // the review and the edit: the failed encode kept neither
}

std::string encodedWithCommitted(ShootingRecordEncoder& encoder, LiveShootingSession& session,
                                 const std::vector<std::string>& committed) {
  auto text = encoder.encode(encoder.snapshot(session, &committed));
  return text ? *text : std::string("<failed>");
}

// A photo committed as the store commits one: appended, with its original version as its only entry.
std::string commitPhoto(LiveShootingSession& session, int n, std::optional<std::string> photoID = {}) {
  auto photo = fixture::photo(n, std::nullopt);
  if (photoID) photo.photoID = *photoID;
  photo.sessionID = session.sessionID;
  session.photoVersions->emplace(photo.photoID, std::vector{fixture::version(photo.photoID, n, true)});
  session.photos.push_back(photo);
  return photo.photoID;
}

struct CommittedStep {
  const char* what;
  // Changes the record and returns the photos it names as committed since the last snapshot.
  std::function<std::vector<std::string>(LiveShootingSession&)> change;
  bool partial;         // only the committed photos were looked at
  std::size_t encoded;  // photos and entries encoded again
};

// Told which photos were committed since the last snapshot, the encoder looks at those only, yet its
// bytes stay the full encoder's; whatever does not fit that account makes it compare everything.
TEST(ShootingRecordEncoderTest, CommittedPhotosAreAllItLooksAtAndAnythingElseComparesEverything) {
  auto session = fixture::fullShooting(6);
  const std::string first = session.photos[0].photoID;
  const std::vector<CommittedStep> steps = {
      {"two commits",
       [](auto& s) {
         return std::vector{commitPhoto(s, 100), commitPhoto(s, 101)};
       },
       true, 4},
      {"none since", [](auto&) { return std::vector<std::string>{}; }, true, 0},
      {"a commit with a review of its own and a new head",
       [](auto& s) {
         auto id = commitPhoto(s, 102);
         (*s.reviews)[id] = PortableShootingReview::blank();
         s.updatedAt = fixture::at(77);
         return std::vector{id};
       },
       true, 3},
      // The review map's size tells that more than the committed photo changed there.
      {"a commit and a review of another photo added",
       [](auto& s) {
         auto id = commitPhoto(s, 103);
         (*s.reviews)["not-a-commit"] = PortableShootingReview::blank();
         return std::vector{id};
       },
       true, 3},
      {"a map gone, told as no commit",
       [](auto& s) {
         s.crops.reset();
         return std::vector<std::string>{};
       },
       true, 0},
      // Its old entries must not come back with it.
      {"the gone map back with a commit's entry only",
       [](auto& s) {
         auto id = commitPhoto(s, 104);
         s.crops.emplace();
         (*s.crops)[id] = PhotoCropGeometry{0.1, 0.2, 0.9, 0.8, 0, 0, CropAspectLock::threeTwo()};
         return std::vector{id};
       },
       true, 3},
      // Entries left under IDs no photo has (as a removal leaves them), then photos committed under them.
      {"stale entries, told as no commit",
       [](auto& s) {
         for (const auto* id : {"stale-1", "stale-2", "stale-3"})
           (*s.reviews)[id] = PortableShootingReview::blank();
         return std::vector<std::string>{};
       },
       true, 3},
      {"commits over stale entries: one changed, one the same, one removed",
       [](auto& s) {
         auto changed = commitPhoto(s, 110, "stale-1");
         s.reviews->at(changed).rating = 4;
         auto same = commitPhoto(s, 111, "stale-2");
         auto removed = commitPhoto(s, 112, "stale-3");
         s.reviews->erase(removed);
         return std::vector{changed, same, removed};
       },
       true, 7},
      {"commits whose keys sort before and after every kept one",
       [](auto& s) {
         return std::vector{commitPhoto(s, 113, "0-first"), commitPhoto(s, 114, "~last")};
       },
       true, 4},
      // A second photo under a kept ID has a text of its own, which the kept one is not.
      {"a photo repeating a kept ID, then a commit",
       [&](auto& s) {
         auto twin = s.photos.front();
         twin.filename = "twin.jpg";
         s.photos.push_back(twin);
         return std::vector<std::string>{};
       },
       false, 1},
      {"a commit after a repeated ID", [](auto& s) { return std::vector{commitPhoto(s, 115)}; }, false, 3},
      {"the repeat gone",
       [](auto& s) {
         s.photos.vector().erase(s.photos.vector().end() - 2);
         return std::vector<std::string>{};
       },
       false, 0},
      {"a commit once every ID is single again", [](auto& s) { return std::vector{commitPhoto(s, 116)}; },
       true, 2},
      {"a committed photo that was there before", [&](auto&) { return std::vector{first}; }, false, 0},
      {"a photo removed beside a commit",
       [&](auto& s) {
         std::erase_if(s.photos.vector(), [&](const auto& p) { return p.photoID == first; });
         return std::vector{commitPhoto(s, 105)};
       },
       false, 2},
      {"a commit not at the end",
       [](auto& s) {
         auto id = commitPhoto(s, 106);
         std::rotate(s.photos.rbegin(), s.photos.rbegin() + 1, s.photos.rend());
         return std::vector{id};
       },
       false, 2},
  };
  ShootingRecordEncoder encoder;
  ASSERT_EQ(encodedIncrementally(encoder, session), *ShootingStorageEngine::encode(session));
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const auto committed = step.change(session);
    ASSERT_EQ(encodedWithCommitted(encoder, session, committed), *ShootingStorageEngine::encode(session));
    EXPECT_EQ(encoder.lastSnapshotWasPartial(), step.partial);
    EXPECT_EQ(encoder.lastEncodedCount(), step.encoded);
  }

  // A failed encode leaves texts that are not the record's: the next snapshot compares everything.
  const auto id = commitPhoto(session, 107);
  session.edits->begin()->second.focusX = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(encoder.encode(encoder.snapshot(session, nullptr)));
  session.edits->begin()->second.focusX = 0.5;
  ASSERT_EQ(encodedWithCommitted(encoder, session, {id}), *ShootingStorageEngine::encode(session));
  EXPECT_FALSE(encoder.lastSnapshotWasPartial());
}

// The store lets go of the record between a snapshot and its encode: what changes meanwhile belongs to
// the next write, never to this one's text.
TEST(ShootingRecordEncoderTest, ARecordChangedAfterItsSnapshotIsWrittenAsItWasThen) {
  auto session = fixture::fullShooting(6);
  ShootingRecordEncoder encoder;
  ASSERT_EQ(encodedIncrementally(encoder, session), *ShootingStorageEngine::encode(session));
  const std::vector<std::string> committed{commitPhoto(session, 120), commitPhoto(session, 121)};
  const auto atSnapshot = session;
  auto snapshot = encoder.snapshot(session, &committed);
  ASSERT_TRUE(encoder.lastSnapshotWasPartial());
  commitPhoto(session, 122);
  session.reviews->begin()->second.rating = 1;
  session.photoVersions->erase(committed.front());
  std::reverse(session.photos.begin(), session.photos.end());
  const auto text = encoder.encode(std::move(snapshot));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, *ShootingStorageEngine::encode(atSnapshot));
  EXPECT_EQ(encodedIncrementally(encoder, session), *ShootingStorageEngine::encode(session));
}

}  // namespace
}  // namespace kelmora
