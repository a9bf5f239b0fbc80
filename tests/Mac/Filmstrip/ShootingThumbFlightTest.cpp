// Guards against thumbnail flights that decode a photo twice, let a stale decode's result through after
// a forced reload, or let one shooting's photo join another's of the same ID.
#include "Mac/Filmstrip/ShootingThumbFlight.hpp"

#include <gtest/gtest.h>

#include "Mac/Filmstrip/FilmstripBitmapHandlerTable.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {
namespace {

using Admission = ShootingThumbFlight::Admission;

const UUID kSession = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const UUID kOther = *UUID::parse("11111111-2222-3333-4444-555555555555");

TEST(ShootingThumbFlightTest, KeysNameSessionPhotoAndFileIdentity) {
  // Without a file stamp, the last part of the key is the word "pending"; with one, it is the
  // cache identity.
  EXPECT_EQ(ShootingThumbFlight::key(kSession, "p1", std::nullopt),
            "6F9619FF-8B86-D011-B42D-00C04FC964FF|p1|pending");
  const ShootingFileStamp stamp{1700000000.25, 42, 7};
  EXPECT_EQ(ShootingThumbFlight::key(kSession, "p1", stamp),
            ShootingThumbFlight::prefix(kSession, "p1") + ShootingPreviewPolicy::cacheIdentity("p1", stamp));
}

TEST(ShootingThumbFlightTest, DuplicatesJoinABypassSupersedesAndFinishReportsIt) {
  ShootingThumbFlight flights;
  const ShootingFileStamp one{1, 10, 1}, two{2, 20, 1};
  EXPECT_EQ(flights.start(kSession, "p1", one, false), Admission::started);
  // A flight is matched by session and photo, not by stamp, so a request with another stamp still
  // joins.
  EXPECT_EQ(flights.start(kSession, "p1", two, false), Admission::joined);
  // The match has to end at the separator after the id, or p10 would count as p1.
  EXPECT_EQ(flights.start(kSession, "p10", two, false), Admission::started) << "p10 is not p1";
  EXPECT_EQ(flights.start(kOther, "p1", one, false), Admission::started);
  // The three are p1 and p10 of one session and p1 of the other; the joined request added none.
  EXPECT_EQ(flights.inflight.size(), 3u);

  // A bypass marks the running flight as superseded, even when it brings no stamp.
  EXPECT_EQ(flights.start(kSession, "p1", std::nullopt, true), Admission::superseded);
  // True tells the caller that the result is stale. The mark is used up by this call, so finishing
  // again returns false.
  EXPECT_TRUE(flights.finish(kSession, "p1"));
  EXPECT_FALSE(flights.finish(kSession, "p1"));
  // Finishing takes no stamp, so it has to remove the photo's key whichever stamp the flight began
  // with.
  for (const auto& key : flights.inflight)
    EXPECT_FALSE(key.starts_with(ShootingThumbFlight::prefix(kSession, "p1")));
  EXPECT_TRUE(flights.superseded.empty());
  // What remains is p10 and the other session's p1.
  EXPECT_EQ(flights.inflight.size(), 2u);
}

TEST(ShootingThumbFlightTest, AnOldCellUnbindingNeverRemovesTheNewCellsHandler) {
  FilmstripBitmapHandlerTable table;
  const UUID oldToken = table.registerPhoto("p1");
  // The second registration takes over the photo's entry, which makes the first token stale.
  const UUID newToken = table.registerPhoto("p1");
  EXPECT_NE(oldToken, newToken);
  EXPECT_EQ(table.remove("p1", oldToken), FilmstripBitmapHandlerRemoval::ignoredStale);
  EXPECT_EQ(table.token("p1"), newToken);
  // A token counts only for its own photo: a photo without a handler gives the same answer as a
  // stale token.
  EXPECT_EQ(table.remove("p2", newToken), FilmstripBitmapHandlerRemoval::ignoredStale);
  EXPECT_EQ(table.remove("p1", newToken), FilmstripBitmapHandlerRemoval::removed);
  EXPECT_FALSE(table.token("p1"));
}

}  // namespace
}  // namespace kelmora
