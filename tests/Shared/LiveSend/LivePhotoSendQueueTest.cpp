// Guards against a live sender that sends a photo twice at once, loses photos of a manual batch without
// an outcome, keeps sending when the link is down, or misreads the pipeline's numbers.
#include "Shared/LiveSend/LivePhotoSendQueue.hpp"

#include <gtest/gtest.h>

#include "Shared/LiveSend/LiveTransferPipeline.hpp"

namespace kelmora::live_photo_send_queue_test {
namespace {

using T = ManualShootingTerminal;
// The two ids must differ, because the tests tell from the id whether a photo goes to the joined
// shooting or to the one named with the item.
const UUID kJoined = *UUID::parse("00000000-0000-4000-8000-000000000001");
const UUID kExplicit = *UUID::parse("00000000-0000-4000-8000-000000000002");

LiveSendConditions up() {
  return {true, true, true, kJoined};
}
// It differs from up() in the first flag alone, so any different outcome between the two comes
// from that flag.
LiveSendConditions down() {
  return {false, true, true, kJoined};
}

// Queues photos without an explicit shooting and with the last flag off. Enqueueing does not start
// a send, so a test can still set the batch flags before its first drainNext.
LivePhotoSendQueue queueOf(std::initializer_list<const char*> ids) {
  LivePhotoSendQueue q;
  for (const char* id : ids) q.enqueue({id, std::nullopt, false});
  return q;
}

TEST(LivePhotoSendQueueTest, AnIdentityIsOnceWaitingOrInFlight) {
  auto q = queueOf({"a", "b"});
  // The identity alone decides what a repeat is. Another shooting id and another flag do not make
  // a second entry, so the count stays at 2.
  q.enqueue({"a", kExplicit, true});
  EXPECT_EQ(q.waiting.size(), 2u);
  q.drainNext(up());
  ASSERT_EQ(q.inFlight->sourceIdentity, "a");
  // The copy lets the test compare the complete queue, not just its length, so a hidden change to
  // the start list or the outcomes would show as well.
  const auto before = q;
  q.enqueue({"a", std::nullopt, false});
  q.drainNext(up());  // a photo in flight: nothing moves
  EXPECT_EQ(q, before);
  // Completing a photo also drains the queue: "b" is in flight without another drainNext call.
  // That is why completeInFlight needs the current conditions.
  q.completeInFlight(T::acked, up());
  EXPECT_EQ(q.inFlight->sourceIdentity, "b");
  // Once "a" has its outcome it is neither waiting nor in flight, so it may be queued again. The
  // start list keeps the order of starts with repeats, which gives a, b, a.
  q.enqueue({"a", std::nullopt, false});
  q.completeInFlight(T::duplicate, up());
  EXPECT_EQ(q.started, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(LivePhotoSendQueueTest, OutsideABatchTheQueueParksAndAFailureStopsIt) {
  auto q = queueOf({"a", "b"});
  q.cancelled = true;  // no batch open: plays no part
  // Outside a batch a lost link empties the waiting list without recording outcomes. Nobody is
  // waiting for a result per photo here, in contrast to the batch test below.
  q.drainNext(down());
  EXPECT_TRUE(q.waiting.empty());
  EXPECT_TRUE(q.terminals.empty());

  q = queueOf({"a", "b"});
  q.drainNext(up());
  // The link is still up, so it is the failure that stops the queue: "a" is recorded as failed,
  // nothing is in flight and "b" stays in the list.
  q.completeInFlight(T::failed, up());
  EXPECT_FALSE(q.inFlight);
  EXPECT_EQ(q.waiting.size(), 1u);
  EXPECT_EQ(q.terminals.at("a"), T::failed);

  LivePhotoSendQueue empty;
  // With nothing in flight a completion has no identity to record against and must change nothing.
  empty.completeInFlight(T::acked, up());
  EXPECT_TRUE(empty.terminals.empty());
}

TEST(LivePhotoSendQueueTest, InsideABatchEveryPhotoGetsAnOutcome) {
  auto q = queueOf({"a", "b", "c"});
  q.manualBatchOpen = true;
  // One call has to work through the complete list. If it stopped after the first failed photo,
  // "b" and "c" would stay without an outcome and the batch could not be accounted for.
  q.drainNext(down());
  EXPECT_TRUE(q.waiting.empty());
  EXPECT_FALSE(q.inFlight);
  EXPECT_EQ(q.terminals, (std::map<std::string, T>{{"a", T::failed}, {"b", T::failed}, {"c", T::failed}}));

  q = queueOf({"a", "b"});
  q.manualBatchOpen = q.cancelled = true;
  // The conditions are good here, so the cancelled outcome can only come from the flag. It is
  // recorded apart from a failure, and no photo is started.
  q.drainNext(up());
  EXPECT_EQ(q.terminals, (std::map<std::string, T>{{"a", T::cancelled}, {"b", T::cancelled}}));

  q = queueOf({"a", "b"});
  q.manualBatchOpen = true;
  q.drainNext(up());
  q.completeInFlight(T::failed, up());  // a batch goes on after a failure
  EXPECT_EQ(q.inFlight->sourceIdentity, "b");
}

TEST(LivePhotoSendQueueTest, AvailabilityDropsTheListOnlyOutsideABatch) {
  auto q = queueOf({"a"});
  q.manualBatchOpen = true;
  // An open batch keeps its list when availability goes away, because its photos still need
  // outcomes from drainNext.
  EXPECT_FALSE(q.applyAvailability(true, false));
  EXPECT_EQ(q.waiting.size(), 1u);
  q.manualBatchOpen = false;
  // The same batch state with false, false shows that the list is not dropped merely because the
  // second value is false.
  EXPECT_FALSE(q.applyAvailability(false, false));
  // The result says that the drop applied, not that something was removed, which is why the repeat
  // on an empty list below is true as well.
  EXPECT_TRUE(q.applyAvailability(true, false));
  EXPECT_TRUE(q.waiting.empty());
  EXPECT_TRUE(q.applyAvailability(true, false));  // also when already empty
}

TEST(LiveManualQueuePolicyTest, NextStepTable) {
  using Step = LiveManualSendStep;
  // The fields stand in the order nextStep takes its arguments, so a row reads as one call
  // followed by the wanted step.
  struct Row {
    const char* name;
    bool connected, cancelled, batch, ingest;
    std::optional<UUID> explicitID;
    bool valid, eligible;
    std::optional<UUID> joined;
    Step want;
  };
  // These two results carry the main split of the table: where a photo cannot go out, a batch
  // fails the item so that it is counted, while live sending parks the queue.
  const Step park{Step::ParkQueue{}};
  const Step failed{Step::FailItem{T::failed}};
  // The disconnected rows differ in the batch flag alone and give failed against park. An ended
  // shooting fails an explicit photo inside a batch, yet outside a batch the same photo is still
  // sent to its shooting. "batchJoined" names kExplicit with ingest off and goes to kJoined, and
  // "batchExplicit" reaches its shooting with nothing joined. "batchNowhere" shows that a joined
  // id is not enough without eligibility.
  for (const Row& r : {
           Row{"batchCancelled",
               true,
               true,
               true,
               false,
               {},
               true,
               true,
               kJoined,
               Step{Step::FailItem{T::cancelled}}},
           Row{"batchDisconnected", false, false, true, true, kExplicit, true, true, kJoined, failed},
           Row{"batchShootingGone", true, false, true, true, kExplicit, false, true, kJoined, failed},
           Row{"batchExplicit",
               true,
               false,
               true,
               true,
               kExplicit,
               true,
               false,
               {},
               Step{Step::Send{kExplicit}}},
           Row{"batchJoined", true, false, true, false, kExplicit, true, true, kJoined,
               Step{Step::Send{kJoined}}},
           Row{"batchNowhere", true, false, true, true, {}, true, false, kJoined, failed},
           Row{"liveDisconnected", false, false, false, true, kExplicit, true, true, kJoined, park},
           Row{"liveExplicitIgnoresValidity",
               true,
               false,
               false,
               true,
               kExplicit,
               false,
               false,
               {},
               Step{Step::Send{kExplicit}}},
           Row{"ingestWithoutSessionGoesToJoined",
               true,
               false,
               false,
               true,
               {},
               true,
               true,
               kJoined,
               Step{Step::Send{kJoined}}},
           Row{"liveNotEligible", true, false, false, false, {}, true, false, kJoined, park},
           Row{"liveNotJoined", true, false, false, false, {}, true, true, {}, park},
       }) {
    // The steps are compared with their contents, so sending to the wrong shooting fails just like
    // choosing the wrong kind of step.
    EXPECT_EQ(LiveManualQueuePolicy::nextStep(r.connected, r.cancelled, r.batch, r.ingest, r.explicitID,
                                              r.valid, r.eligible, r.joined),
              r.want)
        << r.name;
  }
  EXPECT_FALSE(LiveManualQueuePolicy::groupUpdateResetsBatch(kJoined));
  // This is the policy behind the batch test above, where "b" starts after "a" has failed.
  EXPECT_TRUE(LiveManualQueuePolicy::continuesAfterItemFailure(true));
}

TEST(LiveTransferPipelineTest, CadenceRatesStallsAndMetrics) {
  using namespace LiveTransferPipeline;
  // Progress is published when either limit is reached: 2097152 bytes (2 x 1024 x 1024) or 250 in
  // the second argument. One below both stays silent. Each of the two flags forces publishing even
  // at zero.
  EXPECT_FALSE(shouldPublishUIProgress(2097151, 249, false, false));
  EXPECT_TRUE(shouldPublishUIProgress(2097152, 0, false, false));
  EXPECT_TRUE(shouldPublishUIProgress(0, 250, false, false));
  EXPECT_TRUE(shouldPublishUIProgress(0, 0, true, false));
  EXPECT_TRUE(shouldPublishUIProgress(0, 0, false, true));
  // 1048576 bytes are 1024 KB, and over 1000 ms that is 1024 KB per second. 512 bytes give 0.5,
  // which becomes 1. No elapsed time or a negative byte count gives 0, so the rate has no division
  // by zero and no negative value.
  EXPECT_EQ(effectiveKBps(1048576, 1000), 1024);
  EXPECT_EQ(effectiveKBps(512, 1000), 1);  // half rounds up
  EXPECT_EQ(effectiveKBps(100, 0), 0);
  EXPECT_EQ(effectiveKBps(-5, 10), 0);

  using namespace LiveTransferStallPolicy;
  // The number of retries must be at least 0 and below the limit: 2 still allows one, 3 does not,
  // and -1 is refused.
  EXPECT_FALSE(shouldRetryAfterStall(-1, maxAutomaticStallRetries));
  EXPECT_TRUE(shouldRetryAfterStall(2, maxAutomaticStallRetries));
  EXPECT_FALSE(shouldRetryAfterStall(3, maxAutomaticStallRetries));
  // Reaching the limit exactly already counts as a stall, while one millisecond less does not.
  EXPECT_TRUE(uploadStalled(noProgressLimitMs, noProgressLimitMs));
  EXPECT_FALSE(ackStalled(ackWaitLimitMs - 1, ackWaitLimitMs));

  LiveTransferUploadMetrics m{chunkBytes, 0, 0, 0, 0};
  // The queue depth keeps its highest value, so the later 2 does not lower the 3.
  m.noteQueued(3);
  m.noteQueued(2);
  // A gap of 499 is recorded without a warning; 500 is the first value that raises the warning
  // count.
  m.noteCompletion(499);
  EXPECT_EQ(m, (LiveTransferUploadMetrics{chunkBytes, 3, 1, 499, 0}));
  m.noteCompletion(500);
  EXPECT_EQ(m.gapWarnCount, 1);
}

TEST(LiveMediaTransferProgressTest, FractionPositionAndCompletion) {
  // The position shown stays in range: an empty transfer still reads as 1, and a current value of
  // 7 among 3 items is cut to 3.
  EXPECT_EQ((LiveMediaTransferProgress{0, 0, 0, 0, 0}).position(), 1);
  EXPECT_EQ((LiveMediaTransferProgress{0, 3, 0, 0, 7}).position(), 3);
  // Without a byte total the fraction falls back to finished items, 1 of 4. With a total of 600
  // the bytes decide, limited to the range 0 to 1: 900 gives 1.0 and -10 gives 0.0.
  EXPECT_DOUBLE_EQ((LiveMediaTransferProgress{1, 4, 900, 0, 2}).fraction(), 0.25);
  EXPECT_DOUBLE_EQ((LiveMediaTransferProgress{1, 4, 900, 600, 2}).fraction(), 1.0);
  EXPECT_DOUBLE_EQ((LiveMediaTransferProgress{1, 4, -10, 600, 2}).fraction(), 0.0);
  // The second argument is how many files the item has. A single file is done with its primary,
  // but of two the primary leaves the item open until the paired video has arrived.
  EXPECT_TRUE(LiveMediaTransferProgress::mediumCompleted(ShootingResourceRole::primary, 1));
  EXPECT_FALSE(LiveMediaTransferProgress::mediumCompleted(ShootingResourceRole::primary, 2));
  EXPECT_TRUE(LiveMediaTransferProgress::mediumCompleted(ShootingResourceRole::pairedVideo, 2));
  const std::int64_t sizes[] = {5, 7};
  EXPECT_EQ(LiveMediaTransferProgress::byteTotal(sizes), 12);
  EXPECT_EQ(rawValue(ManualShootingTerminal::cancelled), "cancelled");
  EXPECT_EQ(manualShootingTerminalFromRaw("acked"), ManualShootingTerminal::acked);
  // Raw names are matched with exact case, and an unknown one gives no value instead of a default.
  EXPECT_FALSE(manualShootingTerminalFromRaw("Acked"));
}

}  // namespace
}  // namespace kelmora::live_photo_send_queue_test
