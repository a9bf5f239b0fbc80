// Guards against photos of another camera app that are offered twice, sent again after the computer
// confirmed them, shown with a group they will not get, or named with the wrong count.
#include "Shared/LiveSend/LiveExternalBatch.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/Json/JsonDocument.hpp"
#include "Shared/LiveSend/LiveMediaCopy.hpp"

namespace kelmora::live_external_batch_test {
namespace {

using K = PhotoKitMediaClass;
namespace Rules = LiveExternalBatchRules;
// Both ids are parsed while the program starts and dereferenced without a check, so a mistyped
// literal would break the whole test binary and not fail a single test.
const UUID kG1 = *UUID::parse("00000000-0000-4000-8000-000000000001");
const UUID kG2 = *UUID::parse("00000000-0000-4000-8000-000000000002");

// Of the eight assets three survive. "x" has a kind that cannot be sent, the empty id names
// nothing, "acked" and "flying" are held back by the two sets passed last, and the second "a" is a
// repeat. The repeat carries another kind on purpose: the result must keep the photo kind that was
// seen first.
TEST(LiveDiscoveryRulesTest, KeepsEachSendableNewAssetOnceInOrder) {
  const auto found = LiveDiscoveryRules::discover({{"a", K::image},
                                                   {"x", K::other},
                                                   {"", K::image},
                                                   {"b", K::livePhoto},
                                                   {"a", K::video},
                                                   {"acked", K::image},
                                                   {"flying", K::image},
                                                   {"c", K::video}},
                                                  {"acked"}, {"flying"});
  EXPECT_EQ(found, (std::vector<LiveDiscoveredAsset>{{"a", ShootingMediaType::photo},
                                                     {"b", ShootingMediaType::livePhoto},
                                                     {"c", ShootingMediaType::video}}));
}

TEST(LiveExternalBatchRulesTest, MergeDropsAcknowledgedAndAddsOnlyNewOnes) {
  // The first list is what the batch already holds, and its own repeat of "a" survives; only the
  // acknowledged "c" leaves it. From the second list "d" is added once, the empty id is skipped,
  // "b" is already there and "c2" is new. New ids go to the end, so the existing order does not
  // shift.
  EXPECT_EQ(Rules::merge({"a", "b", "a", "c"}, {"d", "", "b", "c2", "d"}, {"c"}),
            (std::vector<std::string>{"a", "b", "a", "d", "c2"}));
}

TEST(LiveExternalBatchRulesTest, GroupsModesAndEnabling) {
  // A default group counts only when the list contains it, so an empty list gives no group here.
  // displayedGroup reads its list differently: when empty it filters nothing, and when filled it
  // hides a group it does not contain.
  EXPECT_FALSE(Rules::defaultGroup(kG1, {}));
  EXPECT_EQ(Rules::defaultGroup(kG1, {kG1}), kG1);
  EXPECT_EQ(Rules::displayedGroup(false, kG2, kG1, {}), kG1);
  EXPECT_EQ(Rules::displayedGroup(true, kG2, kG1, {}), kG2);
  EXPECT_FALSE(Rules::displayedGroup(true, kG2, kG1, {kG1}));
  // The first flag picks the source: kG2 when true, the default when false. With no default the
  // answer is no group, even though kG2 is in the list, so the unused candidate is not a fallback.
  EXPECT_FALSE(Rules::displayedGroup(false, kG2, std::nullopt, {kG2}));
  // The first count decides before the second: 1 and 5 give attributes, 0 and 5 fall back to
  // legacy groups, and two zeros leave nothing to assign.
  EXPECT_EQ(Rules::assignmentMode(1, 5), LiveExternalCaptureAssignmentMode::attributes);
  EXPECT_EQ(Rules::assignmentMode(0, 5), LiveExternalCaptureAssignmentMode::legacyGroups);
  EXPECT_EQ(Rules::assignmentMode(0, 0), LiveExternalCaptureAssignmentMode::unavailable);
  EXPECT_TRUE(Rules::locksGroupFromBatchPicker(LiveExternalCaptureAssignmentMode::legacyGroups));
  EXPECT_FALSE(Rules::locksGroupFromBatchPicker(LiveExternalCaptureAssignmentMode::attributes));
  // An empty batch keeps the transfer disabled even when the flag allows it.
  EXPECT_FALSE(Rules::transferEnabled(true, 0));
  EXPECT_TRUE(Rules::transferEnabled(true, 1));
  EXPECT_TRUE(Rules::autoTransfers(ShootingCameraSource::kelmoraCamera));
  EXPECT_FALSE(Rules::autoTransfers(ShootingCameraSource::otherCamera));
  // Finding photos does not put them in the queue by itself, which matches autoTransfers being
  // false for the other camera just above.
  EXPECT_FALSE(Rules::queuesOnDiscovery);
}

TEST(LiveMediaCopyTest, KeysByCensus) {
  // With an empty catalog the expected texts show which key was chosen and which number was filled
  // in, so the test does not depend on any translation.
  const StringCatalog keys;  // every key reads as itself
  struct Row {
    LiveMediaCensus census;
    std::string ready, transferred;
    std::optional<std::string> breakdown;
  };
  // The rows cover both choices the copy makes. A census of photos alone uses the plain keys and
  // has no breakdown; any other kind switches to the "media" keys. One item takes the "one" form,
  // while zero takes "many" with the number 0. In the last row 2 photos and 1 video give a total
  // of 3, and the breakdown leaves out the live photos because there are none.
  for (const Row& r : {
           Row{{1, 0, 0},
               "shooting.live.batch.ready.one",
               "shooting.live.batch.transferred.one",
               std::nullopt},
           Row{{0, 0, 0},
               "shooting.live.batch.ready.many 0",
               "shooting.live.batch.transferred.many 0",
               std::nullopt},
           Row{{0, 1, 0},
               "shooting.live.batch.ready.media.one",
               "shooting.live.batch.transferred.media.one",
               "shooting.live.media.livePhoto.one"},
           Row{{2, 0, 1},
               "shooting.live.batch.ready.media.many 3",
               "shooting.live.batch.transferred.media.many 3",
               "shooting.live.media.photos 2 \u00B7 shooting.live.media.video.one"},
       }) {
    // The same census goes to all three functions, so the ready line, the transferred line and the
    // breakdown cannot disagree about which kinds a batch holds.
    EXPECT_EQ(LiveMediaCopy::readyLine(keys, r.census), r.ready);
    EXPECT_EQ(LiveMediaCopy::transferredLine(keys, r.census), r.transferred);
    EXPECT_EQ(LiveMediaCopy::breakdown(keys, r.census), r.breakdown);
  }
  EXPECT_EQ(LiveMediaCopy::transferLine(keys, {3, 0, 0}), "shooting.live.batch.transfer.many 3");
}

TEST(LiveMediaCensusTest, CountsRepeatsAndMissingKindsAsPhotos) {
  // The count follows list entries and not distinct ids: "a" twice and "b" once make 3 photos.
  // This fits merge, which also keeps repeats of the existing list.
  EXPECT_EQ(liveMediaCensus({"a", "a", "b"}, {}), (LiveMediaCensus{3, 0, 0}));
  // The census fields run photos, live photos, videos. "a" has no entry in the map and falls to
  // photos, "c" is the live photo and "b" the video, hence one of each.
  EXPECT_EQ(liveMediaCensus({"a", "b", "c"},
                            {{"b", ShootingMediaType::video}, {"c", ShootingMediaType::livePhoto}}),
            (LiveMediaCensus{1, 1, 1}));
  // Nothing at all counts as photos only; one video among photos does not.
  EXPECT_TRUE((LiveMediaCensus{}).photoOnly());
  EXPECT_FALSE((LiveMediaCensus{5, 0, 1}).photoOnly());
  EXPECT_EQ((LiveMediaCensus{5, 2, 1}).total(), 8);
}

// The adjacent raw strings join into one JSON text. Its "kinds" map names lib-2 alone, so a batch
// may hold ids without a known kind.
constexpr std::string_view kBatchFixture =
    R"({"sessionID":"00000000-0000-4000-8000-000000000009","baseline":"2026-12-17T06:00:00Z",)"
    R"("photoIDs":["lib-1","lib-2"],"targetGroupID":"00000000-0000-4000-8000-000000000001",)"
    R"("groupLocked":true,"kinds":{"lib-2":"video"}})";

TEST(LiveExternalPendingBatchJsonTest, FixtureRoundTripsAndRequiredKeysAreNeeded) {
  const auto parsed = *parseJsonText(kBatchFixture);
  const auto batch = decodeJsonValue<LiveExternalPendingBatch>(parsed);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->kinds->at("lib-2"), ShootingMediaType::video);
  // The comparison is between parsed values, so key order and spacing do not matter, but a lost
  // key, an extra key or a date written in another form would fail.
  EXPECT_EQ(encodeJsonValue(*batch).value(), parsed);
  // Each pass damages a fresh copy by one key. A failure therefore belongs to that key alone, and
  // the streamed name tells which one.
  for (const char* key : {"sessionID", "baseline", "photoIDs", "groupLocked"}) {
    auto damaged = parsed;
    damaged.erase(key);
    EXPECT_FALSE(decodeJsonValue<LiveExternalPendingBatch>(damaged)) << key;
  }
  // The group and the kinds are optional, and both are removed together to show that neither
  // stands in for the other.
  auto bare = parsed;
  bare.erase("targetGroupID");
  bare.erase("kinds");
  EXPECT_TRUE(decodeJsonValue<LiveExternalPendingBatch>(bare));
}

}  // namespace
}  // namespace kelmora::live_external_batch_test
