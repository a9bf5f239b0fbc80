// Guards against pools sized by the machine's processors instead of those the process may use: under
// `taskset` or a container's quota a 16-processor machine may give the process two, and a pool of 16
// threads then only queues its work behind itself and keeps an allocator arena per thread.
#include "Platform/ProcessInfo/ProcessInfo.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <vips/vips.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"

namespace kelmora {
namespace {

struct CpuMaxCase {
  std::string name;
  std::string line;
  std::optional<unsigned> processors;
};

void PrintTo(const CpuMaxCase& c, std::ostream* out) {
  *out << c.name;
}

class CpuMaxTest : public ::testing::TestWithParam<CpuMaxCase> {};

TEST_P(CpuMaxTest, TheQuotaBecomesWholeProcessorsRoundedUp) {
  EXPECT_EQ(ProcessInfo::processorsOfCpuMax(GetParam().line), GetParam().processors);
}

INSTANTIATE_TEST_SUITE_P(Lines, CpuMaxTest,
                         ::testing::Values(CpuMaxCase{"TwoWhole", "200000 100000", 2u},
                                           CpuMaxCase{"HalfRoundsUp", "150000 100000", 2u},
                                           CpuMaxCase{"BelowOneIsOne", "10000 100000", 1u},
                                           CpuMaxCase{"WithNewline", "400000 100000\n", 4u},
                                           CpuMaxCase{"NoQuota", "max 100000", std::nullopt},
                                           CpuMaxCase{"NoPeriod", "200000", std::nullopt},
                                           CpuMaxCase{"ZeroPeriod", "200000 0", std::nullopt},
                                           CpuMaxCase{"Garbage", "lots of it", std::nullopt},
                                           CpuMaxCase{"Empty", "", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// The processors of this thread's mask, lowest first.
std::vector<int> allowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

void narrowTo(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
}

TEST(ProcessInfoTest, ANarrowedMaskSizesThePoolsAndLibvips) {
  const std::vector<int> allowed = allowedProcessors();
  ASSERT_FALSE(allowed.empty());
  EXPECT_LE(ProcessInfo::activeProcessorCount(), allowed.size());
  const std::vector<int> narrowed(allowed.begin(),
                                  allowed.begin() + std::min<std::size_t>(2, allowed.size()));
  const unsigned expected = static_cast<unsigned>(narrowed.size());
  // A process of its own, so that the process-wide pools are made under the narrowed mask.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        narrowTo(narrowed);
        const bool counted = ProcessInfo::activeProcessorCount() == expected;
        const bool pooled = ComputePool::shared().threadCount() == static_cast<int>(expected);
        imageio::ensureStarted();
        const bool vips = vips_concurrency_get() == static_cast<int>(expected);
        std::exit(counted && pooled && vips ? 0 : 10 + counted + 2 * pooled + 4 * vips);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelmora
