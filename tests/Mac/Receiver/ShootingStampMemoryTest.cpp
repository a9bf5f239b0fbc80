// Guards the stamp reuse window: a stale stamp reused too long would hide an edited original.

#include "Mac/Receiver/ShootingStampMemory.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(ShootingStampMemoryTest, ReusesAStampForLessThanTwoSeconds) {
  const Date t = Date::fromSecondsSince1970(1000);
  const ShootingFileStamp first{1.5, 10, 7};
  const ShootingFileStamp second{2.5, 11, 7};
  ShootingStampMemory memory;
  memory.store("/a", first, t);
  memory.store("/b", first, t);
  EXPECT_EQ(memory.cached("/a", t.addingSeconds(1.9)), first);
  EXPECT_EQ(memory.cached("/a", t.addingSeconds(2.0)), std::nullopt);
  EXPECT_EQ(memory.cached("/a", t.addingSeconds(-60)), first);  // the clock went back
  memory.store("/a", second, t.addingSeconds(5));
  EXPECT_EQ(memory.cached("/a", t.addingSeconds(6.9)), second);
  memory.invalidate("/a");
  EXPECT_EQ(memory.cached("/a", t), std::nullopt);
  EXPECT_EQ(memory.cached("/b", t), first);
}

}  // namespace
}  // namespace kelmora
