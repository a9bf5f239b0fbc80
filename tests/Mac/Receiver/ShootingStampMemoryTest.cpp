// Guards the stamp reuse window: a stale stamp reused too long would hide an edited original.

#include "Mac/Receiver/ShootingStampMemory.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace kelmora {
namespace {

TEST(ShootingStampMemoryTest, ReusesAStampForLessThanTwoSeconds) {
  using namespace std::chrono_literals;
  const auto t = ShootingStampMemory::Clock::time_point{} + 1000s;
  const ShootingFileStamp first{1.5, 10, 7};
  const ShootingFileStamp second{2.5, 11, 7};
  ShootingStampMemory memory;
  memory.store("/a", first, t);
  memory.store("/b", first, t);
  EXPECT_EQ(memory.cached("/a", t + 1900ms), first);
  EXPECT_EQ(memory.cached("/a", t + 2s), std::nullopt);
  EXPECT_EQ(memory.cached("/a", t - 60s), first);  // read before the entry's time
  memory.store("/a", second, t + 5s);
  EXPECT_EQ(memory.cached("/a", t + 6900ms), second);
  memory.invalidate("/a");
  EXPECT_EQ(memory.cached("/a", t), std::nullopt);
  EXPECT_EQ(memory.cached("/b", t), first);
}

}  // namespace
}  // namespace kelmora
