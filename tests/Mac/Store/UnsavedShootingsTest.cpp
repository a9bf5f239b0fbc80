// Guards against a retry back-off that never grows (hammering a failing disk), grows without bound
// (a change waiting hours after the disk is back), or overflows after many failed retries.
#include "Mac/Store/UnsavedShootings.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

TEST(UnsavedRetry, DelayDoublesFromTheFirstAndStopsAtTheLongest) {
  struct Case {
    int attempt;
    std::chrono::milliseconds first;
    std::chrono::milliseconds longest;
    std::chrono::milliseconds expected;
  };
  for (const Case& c : {
           Case{0, 2s, 300s, 2s}, Case{1, 2s, 300s, 4s}, Case{3, 2s, 300s, 16s}, Case{7, 2s, 300s, 256s},
           Case{8, 2s, 300s, 300s}, Case{1'000'000, 2s, 300s, 300s},
           Case{0, 10s, 5s, 5s},  // a first delay beyond the longest is cut to it
       }) {
    EXPECT_EQ(UnsavedRetry::delayBefore(c.attempt, c.first, c.longest), c.expected) << c.attempt;
  }
}

}  // namespace
}  // namespace kelmora
