// Guards against compare panes that show a late load's bitmap for another photo or ticket, let a lesser
// rendition replace a developed one, lose their interim bitmap, or keep loading for ever.
#include "Mac/Viewer/ShootingComparePaneStore.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using S = ShootingCompareSide;
using T = ShootingCompareDisplay::Tier;
using Binding = ShootingComparePaneStore::Binding;

ShootingDisplayImage image() {
  std::vector<std::uint8_t> pixels(16 * 4, 0x40);
  return ShootingDisplayGeometry::displayImage(
      *ImageBitmap::fromPremultipliedBGRA(4, 4, 16, pixels, {}, false), nullptr, std::nullopt);
}

std::uint64_t idOf(const std::optional<ShootingDisplayImage>& shown) {
  return shown ? shown->bitmap->id() : 0;
}

TEST(ShootingComparePaneStoreTest, AssignmentTicketsAndInterimBitmaps) {
  ShootingComparePaneStore store;
  const auto placeholder = image();
  EXPECT_EQ(store.prepareAssignment(S::left, "A", "r1", placeholder),
            (ShootingComparePaneStore::Preparation{true, 1}));
  EXPECT_EQ(store.left.value(), (Binding{"A", "r1", 1, T::placeholder, true, true}));
  EXPECT_EQ(idOf(store.image(S::left)), placeholder.bitmap->id());
  // A load is under way: the second request changes nothing.
  EXPECT_EQ(store.prepareAssignment(S::left, "A", "r1", std::nullopt),
            (ShootingComparePaneStore::Preparation{false, 1}));

  // Developed, then a new revision: the developed bitmap stays while the new one loads.
  const auto developed = image();
  store.applyLoadResult(S::left, 1, "A", developed, "r1", T::developed);
  EXPECT_EQ(store.left.value(), (Binding{"A", "r1", 1, T::developed, true, false}));
  EXPECT_EQ(store.prepareAssignment(S::left, "A", "r2", std::nullopt),
            (ShootingComparePaneStore::Preparation{true, 2}));
  EXPECT_EQ(store.left.value(), (Binding{"A", "r2", 2, T::developed, true, true}));
  EXPECT_EQ(idOf(store.image(S::left)), developed.bitmap->id());

  // Another photo without a placeholder: nothing to show, loading.
  EXPECT_EQ(store.prepareAssignment(S::right, "B", "r", std::nullopt),
            (ShootingComparePaneStore::Preparation{true, 1}));
  EXPECT_EQ(store.right.value(), (Binding{"B", "r", 1, T::placeholder, false, true}));

  // An empty photo ID clears the side and its bitmap.
  EXPECT_EQ(store.prepareAssignment(S::left, "", "r", placeholder),
            (ShootingComparePaneStore::Preparation{false, 2}));
  EXPECT_EQ(store.left.value(), ShootingCompareDisplay::clearedBinding());
  EXPECT_FALSE(store.image(S::left));

  store.clearAll();
  EXPECT_EQ(store.right.value(), ShootingCompareDisplay::clearedBinding());
  EXPECT_FALSE(store.image(S::right));
  EXPECT_EQ(store.prepareAssignment(S::right, "B", "r", std::nullopt).ticket, 1);  // tickets restart
}

TEST(ShootingComparePaneStoreTest, LoadResultsTable) {
  struct Case {
    const char* name;
    std::int64_t ticket;
    std::string photo;
    bool withImage;
    std::string revision;
    T tier;
    Binding expected;
    bool showsResult;
  };
  // Each case starts from a pane of photo "A" at revision "r", ticket 2, showing a placeholder.
  const Case cases[] = {
      {"stale ticket", 1, "A", true, "r", T::developed, {"A", "r", 2, T::placeholder, true, true}, false},
      {"other photo", 2, "B", true, "r", T::developed, {"A", "r", 2, T::placeholder, true, true}, false},
      {"no image", 2, "A", false, "r", T::developed, {"A", "r", 2, T::placeholder, true, false}, false},
      {"preview", 2, "A", true, "r", T::preview, {"A", "r", 2, T::preview, true, true}, true},
      {"developed", 2, "A", true, "r2", T::developed, {"A", "r2", 2, T::developed, true, false}, true},
  };
  for (const auto& c : cases) {
    ShootingComparePaneStore store;
    const auto placeholder = image();
    store.prepareAssignment(S::left, "A", "old", placeholder);
    store.prepareAssignment(S::left, "A", "r", placeholder);
    const auto result = image();
    store.applyLoadResult(S::left, c.ticket, c.photo, c.withImage ? std::optional(result) : std::nullopt,
                          c.revision, c.tier);
    EXPECT_EQ(store.left.value(), c.expected) << c.name;
    EXPECT_EQ(idOf(store.image(S::left)), c.showsResult ? result.bitmap->id() : placeholder.bitmap->id())
        << c.name;
  }
}

TEST(ShootingComparePaneStoreTest, DevelopedBitmapsOutrankLesserRenditions) {
  ShootingComparePaneStore store;
  store.prepareAssignment(S::left, "A", "r", std::nullopt);
  const auto developed = image();
  store.applyLoadResult(S::left, 1, "A", developed, "r", T::developed);
  // A preview of the same revision neither from a load nor from the viewer replaces it.
  store.prepareAssignment(S::left, "A", "r", std::nullopt);  // skipped: settled
  store.applyLoadResult(S::left, 1, "A", image(), "r", T::preview);
  store.applyViewerImage(S::left, "A", image(), "r", T::preview);
  EXPECT_EQ(idOf(store.image(S::left)), developed.bitmap->id());
  EXPECT_EQ(store.left->tier, T::developed);
  // The viewer's image of the same object at a lower tier changes nothing; of another photo nothing.
  store.applyViewerImage(S::left, "A", developed, "r", T::preview);
  store.applyViewerImage(S::left, "B", image(), "r", T::developed);
  EXPECT_EQ(store.left.value(), (Binding{"A", "r", 1, T::developed, true, false}));
  // A new revision from the viewer is shown as a preview, still loading.
  const auto fresh = image();
  store.applyViewerImage(S::left, "A", fresh, "r2", T::preview);
  EXPECT_EQ(store.left.value(), (Binding{"A", "r2", 1, T::developed, true, false}));
  EXPECT_EQ(idOf(store.image(S::left)), fresh.bitmap->id());
}

}  // namespace
}  // namespace kelmora
