// Guards the pool's contract: every band runs exactly once whatever the thread count, the caller
// finishes its own work when the workers are busy (nested calls), a cancel stops further bands, and a
// body's exception reaches the caller.
#include "Platform/ImageProcessing/ComputePool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

namespace kelmora {
namespace {

TEST(ComputePoolTest, CoversTheRangeOnceInFixedBandsOnAnyThreadCount) {
  for (const int threads : {1, 3, 8}) {
    ComputePool pool(threads);
    std::mutex mutex;
    std::set<std::pair<int, int>> bands;
    ASSERT_TRUE(pool.parallelFor(1000, [&](int begin, int end) {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(bands.emplace(begin, end).second);
    }));
    std::set<std::pair<int, int>> expected;
    for (int b = 0; b < 1000; b += ComputePool::bandRows)
      expected.emplace(b, std::min(b + ComputePool::bandRows, 1000));
    EXPECT_EQ(bands, expected) << threads << " threads";
  }
}

TEST(ComputePoolTest, NestedCallsFinishWhenEveryWorkerIsBusy) {
  ComputePool pool(2);
  std::atomic<int> inner{0};
  ASSERT_TRUE(pool.parallelFor(
      8,
      [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
          pool.parallelFor(
              4, [&](int b, int e) { inner += e - b; }, {}, 1);
        }
      },
      {}, 1));
  EXPECT_EQ(inner.load(), 32);
}

TEST(ComputePoolTest, CancelStopsFurtherBandsAndReportsFalse) {
  ComputePool pool(1);
  int ran = 0;
  const bool done = pool.parallelFor(
      10 * ComputePool::bandRows, [&](int, int) { ++ran; }, [&] { return ran >= 3; });
  EXPECT_FALSE(done);
  EXPECT_EQ(ran, 3);
  EXPECT_FALSE(pool.parallelFor(
      0, [](int, int) {}, [] { return true; }));
}

TEST(ComputePoolTest, ABodysExceptionReachesTheCaller) {
  ComputePool pool(4);
  EXPECT_THROW(pool.parallelFor(1000,
                                [](int begin, int) {
                                  if (begin == 256) throw std::runtime_error("band");
                                }),
               std::runtime_error);
  // The pool stays usable afterwards.
  std::atomic<int> count{0};
  EXPECT_TRUE(pool.parallelFor(300, [&](int b, int e) { count += e - b; }));
  EXPECT_EQ(count.load(), 300);
}

}  // namespace
}  // namespace kelmora
