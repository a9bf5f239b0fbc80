// Guards against the overview's counts line dropping a part that is always shown, showing a zero-count
// video or Live Photo part, or leaving a dangling separator.

#include "Shared/Overview/ShootingOverviewMetaLine.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

StringCatalog catalog() {
  auto table = StringCatalog::parseTable(R"({
    "shooting.history.photos %lld": {"one": "%lld photo", "other": "%lld photos"},
    "shooting.history.groupCount %lld": {"one": "%lld group", "other": "%lld groups"},
    "shooting.live.media.video.one": "1 video",
    "shooting.live.media.videos %lld": {"other": "%lld videos"},
    "shooting.live.media.livePhoto.one": "1 Live Photo",
    "shooting.live.media.livePhotos %lld": {"other": "%lld Live Photos"}})");
  return StringCatalog("en_US", {*table});
}

TEST(ShootingOverviewMetaLine, PartsInOrder) {
  struct Case {
    std::int64_t photos, livePhotos, videos, groups;
    std::optional<std::string> size, storage;
    std::string line;
  };
  const Case cases[] = {
      {0, 0, 0, 0, std::nullopt, std::nullopt, "0 photos · 0 groups · …"},
      {0, 5, 1, 2, "12 MB", std::nullopt, "0 photos · 1 video · 5 Live Photos · 2 groups · 12 MB"},
      {1, 1, 3, 1, "1 KB", "", "1 photo · 3 videos · 1 Live Photo · 1 group · 1 KB"},
      {1200, -1, 0, 0, std::nullopt, "Card · Shoot", "1,200 photos · 0 groups · … · Card · Shoot"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShootingOverviewMetaLine::text(catalog(), c.photos, c.livePhotos, c.videos, c.groups, c.size,
                                             c.storage),
              c.line);
  }
  // Keys the catalogue lacks read as themselves, the count filled in.
  EXPECT_EQ(ShootingOverviewMetaLine::text(StringCatalog(), 2, 0, 0, 0, "1 KB", std::nullopt),
            "shooting.history.photos 2 · shooting.history.groupCount 0 · 1 KB");
}

TEST(ShootingOverviewMetaLine, StillCountNeverBelowZero) {
  ShootingHistoryLiveSummary summary;
  summary.photoCount = 7;
  summary.livePhotoCount = 2;
  summary.videoCount = 1;
  EXPECT_EQ(ShootingOverviewMetaLine::stillCount(summary), 4);
  summary.photoCount = 2;
  EXPECT_EQ(ShootingOverviewMetaLine::stillCount(summary), 0);
}

}  // namespace
}  // namespace kelmora
