// Guards against the overview listing one shooting twice, keeping a stale copy of it, or miscounting
// its Live Photos and videos.

#include "Shared/Overview/ShootingHistoryCatalog.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// Builds session copies with chosen creation and update times, which are what the catalog uses to
// pick and sort. The test passes several copies of one shooting and one of another to
// liveSummaries, and checks that each ID yields one summary with the right counts and dates.
LiveShootingSession shooting(const UUID& id, double created, double updated, std::string name) {
  LiveShootingSession session;
  session.sessionID = id;
  session.name = std::move(name);
  session.createdAt = Date::fromSecondsSince1970(created);
  session.updatedAt = Date::fromSecondsSince1970(updated);
  return session;
}

TEST(ShootingHistoryCatalog, OneSummaryPerShootingLatestCopyWinsNewestFirst) {
  const UUID a = UUID::random();
  const UUID b = UUID::random();
  auto older = shooting(a, 100, 500, "a newer copy");
  auto stale = shooting(a, 100, 400, "a stale copy");
  auto tie = shooting(a, 100, 500, "a later tie");
  auto ended = shooting(b, 200, 300, "b");
  ended.state = LiveShootingLifecycle::ended;
  // The photo without a media type counts towards the total of 4 but neither as a Live Photo nor
  // as a video.
  for (auto media : {std::optional<ShootingMediaType>{}, std::optional(ShootingMediaType::livePhoto),
                     std::optional(ShootingMediaType::video), std::optional(ShootingMediaType::video)}) {
    LiveShootingPhoto photo;
    photo.mediaType = media;
    ended.photos.push_back(photo);
  }
  ended.groups.resize(2);
  older.state = tie.state = stale.state = LiveShootingLifecycle::active;

  // For a, the copy updated at 400 loses to those at 500, and between the two equal ones the later
  // in the input wins. Moving tie ahead of older would change the expected name.
  const auto summaries = ShootingHistoryCatalog::liveSummaries({older, stale, ended, tie});
  ASSERT_EQ(summaries.size(), 2u);
  // Sorting goes by creation: b was created at 200 and comes before a at 100, although a was
  // updated later.
  EXPECT_EQ(summaries[0].sessionID, b);
  EXPECT_EQ(summaries[0].photoCount, 4);
  EXPECT_EQ(summaries[0].livePhotoCount, 1);
  EXPECT_EQ(summaries[0].videoCount, 2);
  EXPECT_EQ(summaries[0].groupCount, 2);
  EXPECT_TRUE(summaries[0].ended);
  // An ended shooting takes its end time from its last update, here 300; an active one has none.
  EXPECT_EQ(summaries[0].endedAt, Date::fromSecondsSince1970(300));
  EXPECT_EQ(summaries[1].name, "a later tie");
  EXPECT_FALSE(summaries[1].endedAt);
  EXPECT_EQ(summaries[1].contentUpdatedAt, Date::fromSecondsSince1970(500));
}

}  // namespace
}  // namespace kelmora
