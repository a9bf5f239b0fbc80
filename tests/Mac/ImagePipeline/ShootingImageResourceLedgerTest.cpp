// Guards the image resource ledger: counters or totals that drift from what holders registered make the
// soft budget evict too much or too little, and a line for a record that was never there misleads.

#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"

#include <gtest/gtest.h>

#include "Platform/Log/LogSettings.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

using K = ShootingImageResourceKind;
using R = ShootingImageResourceRetention;

// The arguments vary what the ledger counts and matches on; size, revision and owner stay the same
// in every record. The byte count is passed on as given and not worked out from the 10 by 10 size,
// so a test can pick amounts that are easy to add up.
ShootingImageResourceRecord rec(std::string id, std::string photo, K kind, R retention, std::int64_t bytes,
                                std::optional<std::uint64_t> buffer = std::nullopt,
                                bool materialized = true) {
  return ShootingImageResourceRecord::make(std::move(id), std::move(photo), kind, retention, 10, 10, bytes,
                                           "rev", "owner", 1, 1, materialized, buffer);
}

// Each comparison adds 0 or 1, so a line that holds the fragment twice still counts once. The
// tests compare exact counts, which catches a line logged twice as well as one not logged.
std::size_t linesWith(const test::LogCapture& capture, std::string_view fragment) {
  std::size_t n = 0;
  for (const auto& line : capture.lines()) n += line.text.find(fragment) != std::string::npos;
  return n;
}

// GoogleTest builds a new fixture for each test, so the ledger starts empty. The log level lives
// outside the fixture and must be set back by TearDown, or later tests in the same process would
// run at debug level.
class ShootingImageResourceLedgerTest : public ::testing::Test {
 protected:
  void SetUp() override { LogSettings::setMinimumLevel(LogLevel::debug); }
  void TearDown() override { LogSettings::setMinimumLevel(LogLevel::info); }
  ShootingImageResourceLedger ledger;
};

TEST_F(ShootingImageResourceLedgerTest, CountersFollowRegistrationsReleasesAndEvictions) {
  test::LogCapture capture;
  ledger.registerResource(rec("a", "p", K::zoomDetailCache, R::reusable, 100), false);
  // The same id replaces the record and its bytes (100 becomes 200), but registerCount counts
  // calls, so it reaches 2 with one record held.
  ledger.registerResource(rec("a", "p", K::zoomDetailCache, R::reusable, 200), true);
  EXPECT_EQ(ledger.record("a")->estimatedBytes, 200);
  // Releasing or evicting an unknown id must change no counter and log nothing. A count here would
  // let the totals drift from what was registered.
  ledger.release("missing", "x", true);
  ledger.markEvicted("missing", "x");
  auto s = ledger.snapshot(0);
  EXPECT_EQ(s.registerCount, 2);
  EXPECT_EQ(s.releaseCount, 0);
  EXPECT_EQ(s.evictionCount, 0);
  // An eviction also counts as a release, so this one call moves both counters from 0 to 1.
  ledger.markEvicted("a", "softEvict");
  s = ledger.snapshot(0);
  EXPECT_EQ(s.releaseCount, 1);
  EXPECT_EQ(s.evictionCount, 1);
  EXPECT_EQ(linesWith(capture, "IMAGE_RESOURCE_REGISTER id=a"), 1u);
  // The line must carry the bytes of the latest registration, 200, and not the 100 first given.
  EXPECT_EQ(
      linesWith(capture, "IMAGE_RESOURCE_EVICT id=a photo=p kind=zoomDetailCache bytes≈200 reason=softEvict"),
      1u);
  EXPECT_EQ(linesWith(capture, "missing"), 0u);
}

TEST_F(ShootingImageResourceLedgerTest, ReleaseMatching) {
  const auto fill = [&] {
    ledger.registerResource(rec("pin", "p", K::fitPreview, R::pinned, 1), false);
    ledger.registerResource(rec("zoom", "p", K::zoomDetailCache, R::reusable, 1), false);
    ledger.registerResource(rec("other", "q", K::zoomDetailCache, R::reusable, 1), false);
  };
  // An absent photo or kind set means no limit on it, while an empty kind set matches nothing.
  // Mixing up the two would turn "release none" into "release everything".
  struct Case {
    std::optional<std::string> photo;
    std::optional<std::set<K>> kinds;
    bool preservePinned;
    std::size_t left;
  };
  // Of the three records, the empty set leaves all 3 and no filter leaves 0. Preserving pinned
  // ones leaves "pin", photo p leaves "other", and the zoomDetailCache kind leaves "pin".
  for (const Case& c :
       {Case{std::nullopt, std::set<K>{}, false, 3}, Case{std::nullopt, std::nullopt, false, 0},
        Case{std::nullopt, std::nullopt, true, 1}, Case{std::string("p"), std::nullopt, false, 1},
        Case{std::nullopt, std::set<K>{K::zoomDetailCache}, false, 1}}) {
    // Each case needs the full three records again, because the case before it has released some
    // of them.
    ledger.resetForTests();
    fill();
    ledger.releaseMatching(c.photo, c.kinds, "test", c.preservePinned);
    EXPECT_EQ(ledger.allRecords().size(), c.left) << c.photo.value_or("-") << c.preservePinned;
  }
}

TEST_F(ShootingImageResourceLedgerTest, SnapshotCountsMaterializedBytesAndSharedBuffersOnce) {
  // Records a and b name the same buffer 7, as two holders of one block of pixels would. Record d
  // has the largest byte count but is not materialized, so it must not add to the sums.
  ledger.registerResource(rec("a", "p", K::zoomDetailCache, R::reusable, 100, 7), false);
  ledger.registerResource(rec("b", "p", K::rawDevelopCache, R::reusable, 100, 7), false);
  ledger.registerResource(rec("c", "p", K::fitPreview, R::pinned, 50), false);
  ledger.registerResource(rec("d", "p", K::fitPreview, R::reusable, 1000, std::nullopt, false), false);
  const auto s = ledger.snapshot(150);
  EXPECT_EQ(s.records.size(), 4u);
  // The sums by retention count per record, so a and b give 100 + 100 although they share a
  // buffer; the 1000 of d is left out.
  EXPECT_EQ(s.bytesByRetention.reusable, 200);
  EXPECT_EQ(s.bytesByRetention.pinned, 50);
  // Here a shared buffer counts once: 100 for buffer 7 plus 50 for c gives 150. Counting it twice
  // would give 250 and report a budget as exceeded when it is not.
  EXPECT_EQ(s.controlledMaterializedBytesEstimate, 150);
  EXPECT_FALSE(s.softBudgetExceeded);  // equal to the budget
  // Only c counts, since d is not materialized, yet d is still listed among the four records.
  EXPECT_EQ(s.countByKind.at(K::fitPreview), 1);
  // One byte under the sum is enough: 150 is more than 149, so the comparison is strict.
  EXPECT_TRUE(ledger.snapshot(149).softBudgetExceeded);
}

TEST_F(ShootingImageResourceLedgerTest, TransientPeakOnlyGrows) {
  ledger.registerResource(rec("t1", "", K::transientMaterialize, R::transient, 30), false);
  ledger.registerResource(rec("t2", "", K::transientMaterialize, R::transient, 40), false);
  // The peak is 30 + 40 = 70. After this release 40 remain, and t3 brings the sum to 50, which
  // must not lower the peak.
  ledger.release("t1", "done", false);
  ledger.registerResource(rec("t3", "", K::transientMaterialize, R::transient, 10), false);
  EXPECT_EQ(ledger.snapshot(0).transientPeakBytes, 70);
}

TEST_F(ShootingImageResourceLedgerTest, SnapshotLinesAreThrottledUnlessForced) {
  test::LogCapture capture;
  // The photo id is 30 characters long, six more than the log line keeps, so the leading a's must
  // be cut off. The 1048576 bytes make exactly 1.0 MB in the snapshot line.
  ledger.registerResource(rec("fit:" + std::string(30, 'x'), std::string(6, 'a') + std::string(24, 'z'),
                              K::fitPreview, R::reusable, 1048576),
                          true);
  // The first unforced call is logged and the second, coming right after it, is held back. The
  // forced third passes regardless, and the fourth is held back again.
  ledger.logSnapshot("one", false, "");
  ledger.logSnapshot("two", false, "");
  ledger.logSnapshot("three", true, "extra=1");
  ledger.logSnapshot("four", false, "");
  EXPECT_EQ(
      linesWith(capture,
                "IMAGE_RESOURCE_SNAPSHOT phase=one controlledMB≈1.0 softBudgetMB=1120.0 exceeded=false"),
      1u);
  EXPECT_EQ(linesWith(capture, "phase=two"), 0u);
  EXPECT_EQ(linesWith(capture, "phase=four"), 0u);
  // The caller's extra text comes last, after the counts by kind, so it identifies the forced
  // snapshot.
  EXPECT_EQ(linesWith(capture, "entries=1 evictions=0 registers=1 releases=0 fitPreview=1 extra=1"), 1u);
  // The budget is written here in bytes: 1174405120 / 1048576 = 1120, the same limit that the
  // snapshot line gives as 1120.0 MB.
  EXPECT_EQ(linesWith(capture,
                      "IMAGE_RESOURCE_BUDGET phase=three softBudgetBytes=1174405120 controlledBytes≈1048576 "
                      "note=ledgerEstimateNotRSS"),
            1u);
  EXPECT_EQ(linesWith(capture, " photo=" + std::string(24, 'z') + " "), 1u);  // the last 24 characters
}

}  // namespace
}  // namespace kelmora
