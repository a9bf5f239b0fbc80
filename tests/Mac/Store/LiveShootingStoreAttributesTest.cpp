// Guards against attribute changes that slip through a change of the shooting's photos or groups, lose
// the culling and review state, or store a refused engine result.

#include <gtest/gtest.h>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Shared/Attributes/LiveShootingAttributeEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

struct AttributesTest : ::testing::Test {
  test::TempDir dir;
  LiveShootingStore store{{dir.path(), std::nullopt}};
  LiveShootingSession shooting = store.createDormant("attrs", Date::now());
  UUID attributeID;

  void SetUp() override {
    LiveShootingPhoto photo;
    photo.photoID = "p1";
    photo.sessionID = shooting.sessionID;
    shooting = *store.session(shooting.sessionID);
    shooting.photos.push_back(photo);
    ASSERT_TRUE(store.save(shooting));
    store.mutateAttributes(shooting.sessionID, [&](LiveShootingSession& s) {
      auto added = LiveShootingAttributeEngine::addAttribute(s, "Look");
      if (added) attributeID = added->attributeID;
      return added.has_value();
    });
  }
  LiveShootingSession onDisk() {
    return *test::readShootingFile(dir / "Shootings" / shooting.sessionID.string() / "shooting.json");
  }
};

TEST_F(AttributesTest, IdentityChangesAreDroppedAndReviewStateIsPutBack) {
  const auto before = onDisk();
  const auto stored = store.session(shooting.sessionID);
  auto result = store.mutateAttributes(shooting.sessionID, [](LiveShootingSession& s) {
    s.photos.clear();
    return true;
  });
  EXPECT_EQ(result, stored);
  EXPECT_EQ(onDisk(), before);

  store.mutateAttributes(shooting.sessionID, [](LiveShootingSession& s) {
    s.reviews.emplace()["p1"].rating = 5;
    s.name = "renamed";
    return true;
  });
  EXPECT_EQ(onDisk().name, "renamed");
  EXPECT_FALSE(onDisk().reviews);
  EXPECT_FALSE(store.mutateAttributes(UUID::random(), [](auto&) { return true; }));
}

TEST_F(AttributesTest, ValuesAreAddedAssignedAndRefusalsStoreNothing) {
  auto value = store.addAttributeValue(shooting.sessionID, attributeID, "Red", std::nullopt);
  ASSERT_TRUE(value);
  EXPECT_EQ(store.addAttributeValue(shooting.sessionID, attributeID, " red ", std::nullopt)->valueID,
            value->valueID);
  EXPECT_FALSE(store.addAttributeValue(shooting.sessionID, UUID::random(), "x", std::nullopt));
  EXPECT_EQ(store.assignAttribute(shooting.sessionID, {"p1"}, attributeID, value->valueID), 1);
  EXPECT_TRUE(onDisk().photoAttributes);
  const auto before = onDisk();
  EXPECT_FALSE(store.assignAttribute(shooting.sessionID, {"p1"}, attributeID, UUID::random()));
  EXPECT_EQ(onDisk(), before);
}

}  // namespace
}  // namespace kelmora
