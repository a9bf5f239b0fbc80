// Guards against edits that rewrite the file when nothing changed, forget to stamp the photo they change,
// store an identity value instead of removing it, or accept a reorder that loses or invents photos.

#include <gtest/gtest.h>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// Checks the photo edits of a store on a saved shooting with photos a, b and c, reading
// shooting.json back after the calls. The edit calls report through their result whether anything
// changed, so a repeated or neutral edit must come back false. Develop settings stamp the photo
// they change, while rendered white balance shifts leave that stamp alone. A new order is taken
// over whole or refused whole.
struct EditsTest : ::testing::Test {
  test::TempDir dir;
  LiveShootingStore store{{dir.path(), std::nullopt}};
  LiveShootingSession shooting;

  void SetUp() override {
    shooting = test::makeShooting("edits", 1'000);
    for (const char* id : {"a", "b", "c"}) {
      LiveShootingPhoto photo;
      photo.photoID = id;
      photo.sessionID = shooting.sessionID;
      shooting.photos.push_back(photo);
    }
    ASSERT_TRUE(store.save(shooting));
  }
  LiveShootingSession onDisk() {
    return *test::readShootingFile(dir / "Shootings" / shooting.sessionID.string() / "shooting.json");
  }
};

TEST_F(EditsTest, DevelopSettingsStampThePhotoAndIdentityRemovesTheEntry) {
  ShootingDevelopSettings settings;
  settings.exposure = 1;
  auto changed = store.edits().setDevelopSettings(shooting.sessionID, "b", settings);
  ASSERT_TRUE(changed);
  auto written = onDisk();
  // The call returns the date it stamped. The photo and the shooting carry that same date, so they
  // can be compared for equality without any tolerance.
  EXPECT_EQ(written.photo("b")->contentModifiedAt, changed);
  EXPECT_FALSE(written.photo("a")->contentModifiedAt);
  EXPECT_EQ(written.updatedAt, *changed);
  EXPECT_EQ(store.edits().developSettings(shooting.sessionID, "b"), written.developSettings->at("b"));

  // The settings are taken from the file, so they equal the stored ones exactly, and the call
  // reports no change.
  EXPECT_FALSE(
      store.edits().setDevelopSettings(shooting.sessionID, "b", written.developSettings->at("b")));  // equal
  EXPECT_TRUE(
      store.edits().setDevelopSettings(shooting.sessionID, "b", ShootingDevelopSettings{}));  // identity
  // Photo b had the one entry, so removing it leaves no map at all instead of an empty one.
  EXPECT_FALSE(onDisk().developSettings);
  EXPECT_FALSE(store.edits().setDevelopSettings(UUID::random(), "b", settings));
}

TEST_F(EditsTest, RenderedShiftsAreCountedAndClearedWithoutStamping) {
  EXPECT_FALSE(store.edits().setShootingRenderedWhiteBalance(shooting.sessionID,
                                                             ShootingRenderedWhiteBalance{}));  // neutral
  // A neutral shift for the whole shooting changes nothing, but for one photo it is an override of
  // its own. It is stored and makes up one of the two counted below.
  EXPECT_TRUE(
      store.edits().setPhotoRenderedWhiteBalance(shooting.sessionID, "a", ShootingRenderedWhiteBalance{}));
  ShootingRenderedWhiteBalance warm;
  warm.temperatureShift = 500;  // clamped to the largest shift
  EXPECT_TRUE(store.edits().setPhotoRenderedWhiteBalance(shooting.sessionID, "b", warm));
  EXPECT_EQ(store.edits().individualWhiteBalanceCount(shooting.sessionID), 2);
  // The requested 500 is stored as 100, so a reader of the file never meets the unclamped number.
  EXPECT_EQ(onDisk().renderedWhiteBalanceOverrides->at("b").temperatureShift, 100);
  EXPECT_FALSE(onDisk().photo("b")->contentModifiedAt);
  EXPECT_TRUE(store.edits().clearWhiteBalanceOverrides(shooting.sessionID));
  EXPECT_FALSE(store.edits().clearWhiteBalanceOverrides(shooting.sessionID));
  EXPECT_EQ(store.edits().individualWhiteBalanceCount(shooting.sessionID), 0);
}

TEST_F(EditsTest, ReorderAcceptsOnlyADifferentOrderOfExactlyThePhotos) {
  // The lists stand for the unchanged order, a lost photo, an unknown one, a doubled one and one
  // too many. {"a", "a", "b"} has the right length of three, so comparing sizes alone would let it
  // through and lose c.
  const std::vector<std::vector<std::string>> refused = {
      {"a", "b", "c"}, {"a", "b"}, {"a", "b", "x"}, {"a", "a", "b"}, {"c", "b", "a", "a"}};
  const auto before = onDisk();
  for (const auto& order : refused) EXPECT_FALSE(store.edits().reorderPhotos(shooting.sessionID, order));
  // Compares the whole session, so a refusal that merely moved updatedAt would fail here too.
  EXPECT_EQ(onDisk(), before);
  EXPECT_TRUE(store.edits().reorderPhotos(shooting.sessionID, {"c", "a", "b"}));
  std::vector<std::string> ids;
  for (const auto& photo : onDisk().photos) ids.push_back(photo.photoID);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));
}

}  // namespace
}  // namespace kelmora
