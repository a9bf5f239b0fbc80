// Guards against a manual batch that finishes with assets undecided or unanswered, counts an asset
// twice or in the wrong column, or lets a late outcome replace the first one.
#include "Shared/LiveSend/ManualShootingBatchLedger.hpp"

#include <gtest/gtest.h>

#include "Shared/Text/StringCatalog.hpp"

namespace kelmora::manual_shooting_batch_ledger_test {
namespace {

using D = ManualShootingItemDecision;
using T = ManualShootingTerminal;
using K = ShootingManualKind;
const UUID kShooting = *UUID::parse("6F9619FF-8B86-4011-B42D-00C04FC964FF");
const UUID kGroup = *UUID::parse("11111111-2222-4333-8444-555555555555");

TEST(ManualShootingBatchLedgerTest, ClassifyTable) {
  using L = ManualShootingBatchLedger;
  EXPECT_EQ(L::classify(false, true, true), D::missingAsset);
  EXPECT_EQ(L::classify(true, false, true), D::unsupported);
  EXPECT_EQ(L::classify(true, true, true), D::skippedDuplicate);
  EXPECT_EQ(L::classify(true, true, false), D::queued);
  EXPECT_EQ(L::classify(false, K::unsupported, false), D::missingAsset);
  EXPECT_EQ(L::classify(true, K::unsupported, true), D::unsupported);
  EXPECT_EQ(L::classify(true, K::video, false), D::queued);
  EXPECT_EQ(manualShootingItemDecisionFromRaw("skippedKind"), D::skippedKind);
  EXPECT_FALSE(shootingManualKindFromRaw("Photo"));
}

TEST(ManualShootingBatchLedgerTest, EmptyBatchIsCompleteAtOnce) {
  ManualShootingBatchLedger ledger({}, kShooting, std::nullopt);
  EXPECT_TRUE(ledger.isComplete());
  EXPECT_EQ(ManualShootingBatchCopy::line(StringCatalog(), ledger.counts()),
            "shooting.manual.batch.transferred 0");
  EXPECT_TRUE(ledger.startBlock().ends_with("\ngroupID=none"));
}

TEST(ManualShootingBatchLedgerTest, RecordsStartsAndOutcomes) {
  ManualShootingBatchLedger ledger({"a", "b", "c", "d", "e", "f"}, kShooting, kGroup);
  ledger.record("zz", "zz", D::queued);  // not selected
  EXPECT_TRUE(ledger.items().empty());

  ledger.record("a", "id-a1", D::queued, K::photo);
  ledger.record("a", "id-a2", D::queued);  // latest identity, kind kept
  ASSERT_EQ(ledger.items().size(), 1u);
  EXPECT_EQ(ledger.items()[0], (ManualShootingBatchItem{"a", "id-a2", D::queued, K::photo}));
  EXPECT_TRUE(ledger.tracks("id-a1"));
  EXPECT_TRUE(ledger.tracks("id-a2"));

  ledger.record("b", "b", D::skippedDuplicate);
  ledger.noteStarted("b");
  EXPECT_TRUE(ledger.started().empty());
  ledger.record("c", "id-c", D::queued, K::unsupported);
  ledger.record("d", "id-d", D::missingAsset);
  ledger.record("e", "id-e", D::failedPreparation);
  EXPECT_FALSE(ledger.isComplete());  // f undecided, a and c unanswered

  ledger.noteStarted("id-a2");
  ledger.noteTerminal("id-a1", T::acked);
  ledger.noteTerminal("id-a2", T::failed);  // the first outcome stays
  EXPECT_EQ(ledger.terminal().at("a"), T::acked);
  ledger.noteTerminal("id-c", T::acked);
  ledger.record("f", "f", D::skippedKind);
  EXPECT_TRUE(ledger.isComplete());

  EXPECT_EQ(ledger.eligible(), 3);                // a, c, e
  EXPECT_EQ(ledger.failedPreparationCount(), 3);  // d, e, f
  EXPECT_EQ(ledger.startedCount(), 1);
  EXPECT_EQ(ledger.counts(), (ManualShootingBatchCounts{2, 1, 3, 0, 2, 0, 1, 0, 0}));
  EXPECT_EQ(ledger.idsToRemoveFromQueue(), (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ledger.items()[0].logBlock(),
            "MANUAL SHOOTING ITEM\nassetID=a\nsourceIdentity=id-a2\ndecision=queued");
  EXPECT_EQ(
      ledger.completeLine(),
      "MANUAL SHOOTING BATCH COMPLETE selected=6 eligible=3 queued=2 started=1 acked=2 duplicates=1 failed=3 "
      "cancelled=0 unsupported=0 photos=1 livePhotos=0 videos=0");
  EXPECT_EQ(ledger.startBlock(),
            "MANUAL SHOOTING "
            "BATCH\nselected=6\neligible=3\nduplicate=1\nfailedPreparation=3\nqueued=2\nsessionID=" +
                kShooting.string() + "\ngroupID=" + kGroup.string());
  EXPECT_EQ(ManualShootingBatchCopy::line(StringCatalog(), ledger.counts()),
            "shooting.manual.batch.transferred 2 \u00B7 shooting.manual.batch.already 1 \u00B7 "
            "shooting.manual.batch.failed 3");

  ledger.record("a", "id-a2", D::cancelled);  // a later decision clears the outcome
  EXPECT_FALSE(ledger.terminal().contains("a"));
}

}  // namespace
}  // namespace kelmora::manual_shooting_batch_ledger_test
