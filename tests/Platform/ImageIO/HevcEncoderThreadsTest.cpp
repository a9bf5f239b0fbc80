// x265 places every thread it starts on a whole NUMA node; a process given fewer processors must keep
// its encoder's threads on those.
#include <dlfcn.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/ImageIO/HevcEncoderThreads.hpp"

struct bitmask;

namespace kelmora {
namespace {

cpu_set_t threadProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  return set;
}

TEST(HevcEncoderThreads, APlacementOnEveryNodeLeavesAThreadOnTheProcessorsItWasGiven) {
  // Otherwise x265's calls reach libnuma's own function and this proves nothing.
  ASSERT_TRUE(imageio::hevcEncoderThreadsKeepTheirProcessors());
  // What x265's call finds: the first definition in the process's search order.
  const auto place = reinterpret_cast<int (*)(bitmask*)>(dlsym(RTLD_DEFAULT, "numa_run_on_node_mask"));
  auto* const* everyNode = static_cast<bitmask* const*>(dlsym(RTLD_DEFAULT, "numa_all_nodes_ptr"));
  ASSERT_NE(place, nullptr);
  ASSERT_NE(everyNode, nullptr);

  const cpu_set_t processProcessors = threadProcessors();
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu) {
    if (CPU_ISSET(cpu, &processProcessors)) first = cpu;
  }
  ASSERT_GE(first, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);

  // A thread of its own, since its processors are changed.
  for (const cpu_set_t& given : {one, processProcessors}) {
    std::thread([&] {
      ASSERT_EQ(::sched_setaffinity(0, sizeof given, &given), 0);
      EXPECT_EQ(place(*everyNode), 0);
      const cpu_set_t after = threadProcessors();
      EXPECT_TRUE(CPU_EQUAL(&after, &given))
          << "processors after: " << CPU_COUNT(&after) << ", given " << CPU_COUNT(&given);
    }).join();
  }
}

}  // namespace
}  // namespace kelmora
