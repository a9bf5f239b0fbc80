// Guards the one-time favourite migration: favourites must become picks, other marks survive,
// emptied records and maps vanish, the counters stay right and a migrated shooting is never redone.
#include "Shared/VersionEngine/ShootingFavoriteMigration.hpp"

#include "Shared/Session/LiveShootingSession.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

namespace M = ShootingFavoriteMigration;

// The defaults describe a record without colour that is not deleted, so a case spells out only the
// marks it is about.
PortableShootingReview review(bool pick, bool reject, std::int64_t rating,
                              std::optional<std::string> color = std::nullopt, bool deleted = false) {
  return {pick, reject, rating, std::move(color), deleted};
}

LiveShootingSession withPhotos(std::initializer_list<const char*> ids) {
  LiveShootingSession s;
  // Pinned to zero so that a later value above zero proves the migration stamped the session.
  s.updatedAt = Date::fromSecondsSince1970(0);
  for (const char* id : ids) {
    LiveShootingPhoto p;
    p.photoID = id;
    s.photos.push_back(p);
  }
  return s;
}

TEST(ShootingFavoriteMigration, AlreadyMigratedSessionIsLeftAlone) {
  // 1 is the number the migration writes; 7 shows that a higher one also counts as done. The
  // record with rating 5 and a colour would be rewritten if the migration ran, so equality proves
  // it did not.
  for (std::int64_t version : {1, 7}) {
    auto s = withPhotos({"a"});
    s.reviews = std::map<std::string, PortableShootingReview>{{"a", review(false, false, 5, "red")}};
    s.favoritesMigrationVersion = version;
    const auto before = s;
    EXPECT_FALSE(M::needsMigration(s));
    EXPECT_EQ(M::migrate(s), M::Outcome{M::AlreadyMigrated{}});
    EXPECT_EQ(s, before);
  }
}

TEST(ShootingFavoriteMigration, AbsentZeroOrNegativeVersionIsMigratedOnce) {
  for (std::optional<std::int64_t> version :
       {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{-2}}) {
    auto s = withPhotos({"a", "b", "c"});
    s.favoritesMigrationVersion = version;
    EXPECT_TRUE(M::needsMigration(s));
    // Photos without a record still count in the second figure: no picks, three photos.
    EXPECT_EQ(M::migrate(s), M::Outcome{(M::Migrated{0, 3})});
    EXPECT_FALSE(s.reviews);  // no record created, map stays absent
    EXPECT_EQ(s.favoritesMigrationVersion, 1);
    EXPECT_GT(s.updatedAt.secondsSince1970(), 0);
    EXPECT_FALSE(M::needsMigration(s));
    EXPECT_EQ(M::migrate(s), M::Outcome{M::AlreadyMigrated{}});
  }
}

TEST(ShootingFavoriteMigration, RecordsBecomePicksAndKeepRejectAndDeletion) {
  // Rating 4 or 5 makes a pick, 3 does not, and ratings and colours are cleared in any case. A
  // selected state also makes a pick, even without a record ("chosen") or a photo ("stray"), while
  // a rejected state adds no reject mark to "two".
  auto s = withPhotos({"pick", "five", "two", "rejected3", "chosen", "deleted4"});
  s.reviews = std::map<std::string, PortableShootingReview>{
      {"pick", review(true, false, 0)},                // already migrated form: untouched
      {"five", review(false, false, 5, "red")},        // favourite by rating
      {"two", review(false, false, 2, "blue")},        // nothing left: removed
      {"rejected3", review(false, true, 3)},           // keeps reject only
      {"deleted4", review(false, true, 4, {}, true)},  // favourite, also rejected and deleted
      {"orphan", review(false, false, 4)},             // no photo, migrated all the same
  };
  SessionPhotoSelection selected;
  selected.state = PhotoSelectionState::selected;
  SessionPhotoSelection rejected;
  rejected.state = PhotoSelectionState::rejected;
  s.selections = std::map<std::string, SessionPhotoSelection>{
      {"chosen", selected}, {"two", rejected}, {"stray", selected}};
  // Selections are only read as a source of picks, so they must come out identical.
  const auto selections = s.selections;

  // Six IDs end as picks. Photos, reviews and selections name eight IDs together; "pick" already
  // had its final form, which leaves seven.
  EXPECT_EQ(M::migrate(s), M::Outcome{(M::Migrated{6, 7})});
  const std::map<std::string, PortableShootingReview> expected{
      {"pick", review(true, false, 0)},
      {"five", review(true, false, 0)},
      {"rejected3", review(false, true, 0)},
      {"chosen", review(true, false, 0)},
      {"deleted4", review(true, true, 0, {}, true)},
      {"orphan", review(true, false, 0)},
      {"stray", review(true, false, 0)},
  };
  EXPECT_EQ(s.reviews, expected);
  EXPECT_EQ(s.selections, selections);
}

TEST(ShootingFavoriteMigration, EmptiedReviewsBecomeAbsent) {
  // Rating 3 with a colour leaves nothing worth keeping, so "a" loses its record. "gone" is blank
  // from the start and is dropped too, and a map left with no entries must become an absent one.
  auto s = withPhotos({"a"});
  s.reviews = std::map<std::string, PortableShootingReview>{{"a", review(false, false, 3, "green")},
                                                            {"gone", review(false, false, 0)}};
  EXPECT_EQ(M::migrate(s), M::Outcome{(M::Migrated{0, 1})});  // the blank record was already in form
  EXPECT_FALSE(s.reviews);
}

}  // namespace
}  // namespace kelmora
