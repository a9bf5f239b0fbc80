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
         std::erase_if(s.photos, [&](const auto& p) { return p.photoID == id; });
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

}  // namespace
}  // namespace kelmora
