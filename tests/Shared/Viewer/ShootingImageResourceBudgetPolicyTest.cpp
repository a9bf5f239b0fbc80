// Guards what the soft budget gives up: evicting a protected or pinned bitmap empties the viewer,
// counting a shared buffer twice sheds memory that was never held.

#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"

#include <gtest/gtest.h>

#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {
namespace {

using K = ShootingImageResourceKind;
using R = ShootingImageResourceRetention;
using namespace ShootingImageResourceBudgetPolicy;

// The pixel size is the same for every record, so the cases are decided by the bytes passed in.
// Without a buffer number a record shares its memory with no other, and by default it counts as
// materialized.
ShootingImageResourceRecord rec(std::string id, std::string photo, K kind, R retention, std::int64_t bytes,
                                double lastUsed, std::optional<std::uint64_t> buffer = std::nullopt,
                                bool materialized = true) {
  return ShootingImageResourceRecord::make(std::move(id), std::move(photo), kind, retention, 10, 10, bytes,
                                           "", "o", 0, lastUsed, materialized, buffer);
}

// Keeps the order of the candidates, so the comparisons below check who goes first as well as who
// goes.
std::vector<std::string> ids(const std::vector<ShootingImageResourceEvictionCandidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates) out.push_back(c.id);
  return out;
}

TEST(ShootingImageResourceBudgetPolicyTest, SoftTotalIsTheSumOfTheFourLimits) {
  // The sum is 1120 MiB. It is written out so that a change to one of the limits must be made here
  // as well.
  EXPECT_EQ(softControlledTotalBytes, 1'174'405'120);
  // A lower rank is given up earlier: a reusable fit preview at 60 goes before an active one at
  // 90.
  EXPECT_EQ(evictionRank(K::fitPreview, R::active), 90);
  EXPECT_EQ(evictionRank(K::fitPreview, R::reusable), 60);
  EXPECT_EQ(evictionRank(K::thumbnail, R::pinned), 1000);
}

TEST(ShootingImageResourceBudgetPolicyTest, RecommendationsByCase) {
  struct Case {
    const char* name;
    std::vector<ShootingImageResourceRecord> records;
    std::int64_t budget;
    // Holds photo ids, not record ids; a record is spared through the photo it belongs to.
    std::set<std::string> protect;
    std::vector<std::string> expected;
  };
  // Records may name their photo by a key with a stamp behind it instead of by the plain id.
  // Protecting "P" must cover both forms, but not a text that merely contains the key further in.
  const std::string key = ShootingPreviewPolicy::photoKey("P");
  // The need is the total held minus the budget. Two records on buffer 7 count once, so the total
  // is 200, the need at budget 150 is 50, and "a" covers it; counted twice, the need would be 150
  // and take a second victim. Rank comes before age: "fitReusable", used at 5, goes before
  // "thumb", used at 0. Equal rank and age put the larger first.
  const Case cases[] = {
      {"empty", {}, 0, {}, {}},
      {"at budget", {rec("a", "x", K::zoomDetailCache, R::reusable, 100, 1)}, 100, {}, {}},
      {"pinned only", {rec("a", "x", K::zoomDetailCache, R::pinned, 100, 1)}, 0, {}, {}},
      {"never candidates",
       {rec("a", "x", K::fullNativeDisplay, R::reusable, 100, 1),
        rec("b", "x", K::displayReference, R::reusable, 100, 1),
        rec("c", "x", K::preparedCIRAW, R::reusable, 100, 1),
        rec("d", "x", K::zoomDetailCache, R::reusable, 10, 1)},
       0,
       {},
       {"d"}},
      {"rank then age then size",
       {rec("fitActive", "x", K::fitPreview, R::active, 100, 0),
        rec("thumb", "x", K::thumbnail, R::reusable, 100, 0),
        rec("fitReusable", "x", K::fitPreview, R::reusable, 100, 5),
        rec("small", "x", K::zoomDetailCache, R::reusable, 10, 3),
        rec("large", "x", K::zoomDetailCache, R::reusable, 50, 3)},
       0,
       {},
       {"large", "small", "fitReusable", "thumb", "fitActive"}},
      {"shared buffer once",
       {rec("a", "x", K::zoomDetailCache, R::reusable, 100, 1, 7),
        rec("b", "y", K::rawDevelopCache, R::reusable, 100, 1, 7),
        rec("c", "z", K::fitPreview, R::reusable, 100, 1)},
       150,
       {},
       {"a"}},
      {"stops once the need is met",
       {rec("a", "x", K::zoomDetailCache, R::reusable, 100, 1),
        rec("b", "x", K::zoomDetailCache, R::reusable, 100, 2)},
       150,
       {},
       {"a"}},
      {"protected by id and by key prefix",
       {rec("a", "P", K::zoomDetailCache, R::reusable, 100, 1),
        rec("b", key + "_12_34_5", K::zoomDetailCache, R::reusable, 100, 1),
        rec("c", "x" + key + "_1", K::zoomDetailCache, R::reusable, 100, 1)},
       0,
       {"P"},
       {"c"}},
      {"unmaterialized ignored",
       {rec("a", "x", K::zoomDetailCache, R::reusable, 100, 1, {}, false)},
       0,
       {},
       {}},
  };
  for (const auto& c : cases) {
    // The result may fall short of the need: among the records that are not candidates, only the
    // 10 bytes of "d" are offered although 310 are over budget.
    EXPECT_EQ(ids(recommendEvictions(c.records, c.budget, c.protect)), c.expected) << c.name;
  }
}

TEST(ShootingImageResourceBudgetPolicyTest, ProtectionAndBinding) {
  EXPECT_FALSE(isPhotoProtected("p", {}));
  // An empty photo id is not protected even when the set contains an empty text, so records
  // without a photo cannot be spared by accident.
  EXPECT_FALSE(isPhotoProtected("", {""}));
  // An id given explicitly wins. Otherwise the first non-empty part around the bar is taken, so
  // "|b" gives "b".
  EXPECT_EQ(boundPhotoID(std::nullopt, "a|b"), "a");
  EXPECT_EQ(boundPhotoID(std::nullopt, "|b"), "b");
  EXPECT_EQ(boundPhotoID(std::nullopt, ""), "");
  EXPECT_EQ(boundPhotoID(std::string("k"), "a|b"), "k");
  // Without a row length, four bytes per pixel are assumed: 10 * 5 * 4 = 200. A given row length
  // includes padding: 48 * 5 = 240.
  EXPECT_EQ(estimatedBytes(10, 5, 0), 200);
  EXPECT_EQ(estimatedBytes(10, 5, 48), 240);
}

// The kind decides whether the soft budget may drop the bitmap, because full native images are not
// candidates there. A bitmap of 2400 from 6000 is a fit preview, one of 5400 is full native.
TEST(ShootingImageResourceBudgetPolicyTest, PreviewBitmapClassification) {
  using ShootingImageResourceLedgerClassification::kindForPreviewBitmap;
  EXPECT_EQ(kindForPreviewBitmap(2400, 1600, 6000, 4000), K::fitPreview);
  EXPECT_EQ(kindForPreviewBitmap(5400, 3600, 6000, 4000), K::fullNativeDisplay);
  EXPECT_EQ(kindForPreviewBitmap(3300, 2200, 3500, 2300), K::fullNativeDisplay);
  // With an unknown native size the bitmap counts as full native, while a bitmap without width
  // counts as a fit preview.
  EXPECT_EQ(kindForPreviewBitmap(600, 400, 0, 0), K::fullNativeDisplay);
  EXPECT_EQ(kindForPreviewBitmap(0, 400, 6000, 4000), K::fitPreview);
}

}  // namespace
}  // namespace kelmora
