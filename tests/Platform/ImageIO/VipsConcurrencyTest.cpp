// Guards the thread count libvips' pipelines take: the measured rule for each processor count (a chain
// given a thread per processor ran slower than at the rule's count), never zero, and libvips' own
// VIPS_CONCURRENCY standing only when it holds a positive whole number.
#include "Platform/ImageIO/VipsConcurrency.hpp"

#include <gtest/gtest.h>

namespace kelmora::imageio {
namespace {

TEST(VipsConcurrency, ThreadsFollowTheMeasuredRule) {
  struct Case {
    unsigned processors;
    unsigned threads;
  };
  const Case cases[] = {
      {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {7, 4}, {8, 4}, {15, 4}, {64, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VipsConcurrency::threadsFor(c.processors), c.threads) << c.processors << " processors";
  }
}

// A plain fitted JPEG waits on its one decode: fewer threads than a colour chain, never more.
TEST(VipsConcurrency, PlainFitThreadsFollowTheirMeasuredRule) {
  struct Case {
    unsigned processors;
    unsigned threads;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {7, 2}, {15, 2}, {64, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(VipsConcurrency::plainFitThreadsFor(c.processors), c.threads) << c.processors << " processors";
    EXPECT_LE(VipsConcurrency::plainFitThreadsFor(c.processors), VipsConcurrency::threadsFor(c.processors));
  }
}

TEST(VipsConcurrency, OnlyAPositiveWholeNumberInTheEnvironmentStands) {
  struct Case {
    const char* value;
    std::optional<unsigned> threads;
  };
  const Case cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"-2", std::nullopt},
      {"3x", std::nullopt},
      {" 3", std::nullopt},
      {"2.5", std::nullopt},
      {"3", 3u},
      {"16", 16u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VipsConcurrency::fromEnvironmentValue(c.value), c.threads) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
}  // namespace kelmora::imageio
