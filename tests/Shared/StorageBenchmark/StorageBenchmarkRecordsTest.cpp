// Guards against benchmark rows that collide or split by their strategy's identity, an unknown free
// space read as none, and the workers' shared counters losing their maxima or letting two creations
// through a held gate.
#include "Shared/StorageBenchmark/StorageBenchmarkRecords.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Shared/StorageBenchmark/StorageBenchmarkShared.hpp"

namespace kelmora::storage_benchmark_records_test {
namespace {

using Strategy = StorageBenchmarkStrategy;

TEST(StorageBenchmarkRecordsTest, IdentitiesAndEquality) {
  EXPECT_EQ((Strategy{Strategy::Stream{262144, 1}}).id(), "stream-262144-1");
  EXPECT_EQ((Strategy{Strategy::FileManager{}}).id(), "fileManager");
  EXPECT_EQ((Strategy{Strategy::Stream{1048576, 4}}), (Strategy{Strategy::Stream{1048576, 4}}));
  // Zero bytes free is a real reading that rules a copy out, while unknown means no reading was
  // had, so the two must never compare equal.
  EXPECT_NE(StorageBenchmarkCapacity::known(0), StorageBenchmarkCapacity::unknown());
  // Both reports start from the same defaults, so the leftover path alone has to make them
  // unequal.
  StorageBenchmarkReport a, b;
  b.cleanupFailurePath = "/x";
  EXPECT_NE(a, b);
  EXPECT_EQ(rawValue(StorageBenchmarkScope::serialCreate), "serialCreate");
  EXPECT_EQ(storageBenchmarkProfileFromRaw("thorough"), StorageBenchmarkProfile::thorough);
  EXPECT_FALSE(storageBenchmarkScopeFromRaw("Quick"));
}

TEST(StorageBenchmarkSharedTest, OverlapAndHeldGateAcrossWorkers) {
  StorageBenchmarkOverlap overlap;
  StorageBenchmarkCreateGate gate(true);
  std::atomic<int> inside = 0, mostInside = 0;
  std::vector<std::thread> workers;
  for (int i = 0; i < 6; ++i) {
    workers.emplace_back([&] {
      // Entering comes before the gate, so workers waiting for it count as overlapping pipelines
      // while one of them holds it.
      overlap.enter(StorageBenchmarkOverlap::Kind::pipeline);
      gate.acquire();
      const int now = ++inside;
      int seen = mostInside.load();
      // A failed exchange reloads seen, so the loop ends once this worker's value is stored or
      // another has stored one at least as high.
      while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
      }
      --inside;
      gate.release();
      overlap.leave(StorageBenchmarkOverlap::Kind::pipeline);
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(mostInside.load(), 1);
  EXPECT_EQ(gate.maxHolders(), 1);
  // Scheduling decides how many workers overlap: run one after another they give 1, all waiting
  // together they give 6, so just the bounds can be checked.
  EXPECT_GE(overlap.maxPipelines(), 1);
  EXPECT_LE(overlap.maxPipelines(), 6);
}

TEST(StorageBenchmarkSharedTest, ProbeGapsFirstErrorAndProgress) {
  PhotoProbeState probe;
  probe.add({0, 2'000'000'000, {}, {}, {}, {}, {}, {}, {}, {}, {}, 10});
  // The first probe ends at 2.0 s and this one starts at 2.5 s, which leaves one gap of 0.5 s.
  probe.add({2'500'000'000, 3'000'000'000, {}, {}, {}, {}, {}, {}, {}, {}, {}, 10});
  ASSERT_EQ(probe.gaps().size(), 1u);
  EXPECT_DOUBLE_EQ(probe.gaps()[0], 0.5);
  probe.fail("first");
  probe.fail("second");
  EXPECT_EQ(probe.error(), "first");
  StreamCopyState<int> copy;
  copy.fail(3);
  copy.fail(4);
  EXPECT_EQ(copy.error(), 3);
  ProgressGate progress(0.25);
  EXPECT_EQ(progress.add(100, 0.1), std::nullopt);
  // Bytes withheld at 0.1 are carried over, so this call returns 100 + 50 = 150. The next comes
  // 0.1 s later, inside the 0.25 s interval, and returns nothing.
  EXPECT_EQ(progress.add(50, 0.3), 150);
  EXPECT_EQ(progress.add(5, 0.4), std::nullopt);
}

}  // namespace
}  // namespace kelmora::storage_benchmark_records_test
