// Guards the delete confirmation's count: it must read the stored shooting at the moment of asking,
// not the copy the editor opened with, so photos that received a value meanwhile are counted.
#include "Mac/CatalogEditor/ShootingAttributePhotoCount.hpp"

#include <gtest/gtest.h>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// The changes after the save go through the store, so the local shooting object stays without
// attributes and serves for its session ID alone. A count made from such an old copy would miss
// every assignment below.
TEST(ShootingAttributePhotoCount, CountsTheStoredShootingNow) {
  test::TempDir dir;
  LiveShootingStore store{{dir.path(), std::nullopt}};
  auto shooting = store.lifecycle().createDormant("count", Date::now());
  for (const char* id : {"p1", "p2", "p3"}) {
    LiveShootingPhoto photo;
    photo.photoID = id;
    photo.sessionID = shooting.sessionID;
    shooting.photos.push_back(photo);
  }
  ASSERT_TRUE(store.save(shooting));
  // Filled inside the callback, because the ID first exists once the attribute has been added to
  // the stored session.
  UUID look;
  store.attributes().mutateAttributes(shooting.sessionID, [&](LiveShootingSession& s) {
    look = LiveShootingAttributeEngine::addAttribute(s, "Look")->attributeID;
    return true;
  });
  const auto red =
      store.attributes().addAttributeValue(shooting.sessionID, look, "Red", std::nullopt)->valueID;
  const auto blue =
      store.attributes().addAttributeValue(shooting.sessionID, look, "Blue", std::nullopt)->valueID;
  // Red and Blue exist by now, but a value counts only once a photo carries it.
  EXPECT_EQ(photosCarryingAttribute(store, shooting.sessionID, look), 0);

  ASSERT_TRUE(store.attributes().assignAttribute(shooting.sessionID, {"p1", "p3"}, look, red));
  ASSERT_TRUE(store.attributes().assignAttribute(shooting.sessionID, {"p2"}, look, blue));
  // Without a value ID, photos with any value of the attribute count: p1 and p3 (Red) plus p2
  // (Blue) make 3; with Red given it is 2.
  EXPECT_EQ(photosCarryingAttribute(store, shooting.sessionID, look), 3);
  EXPECT_EQ(photosCarryingAttribute(store, shooting.sessionID, look, red), 2);
  // An unknown value or session gives 0, not an error.
  EXPECT_EQ(photosCarryingAttribute(store, shooting.sessionID, look, UUID::random()), 0);
  EXPECT_EQ(photosCarryingAttribute(store, UUID::random(), look), 0);
}

}  // namespace
}  // namespace kelmora
