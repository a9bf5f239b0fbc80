// Guards against a conversion run whose memory grows with the number of cores times full-size photos:
// the jobs at once must follow what each holds at the size it decodes at, within one budget.
#include "Mac/Conversion/ImageConvertRunBudget.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

namespace Budget = ImageConvertRunBudget;
constexpr std::int64_t MiB = std::int64_t{1} << 20;

TEST(ImageConvertRunBudget, AJobCountsTheSizeItDecodesAtNotItsSourceSize) {
  // 24 MP to 2048 px: 2048 x 1365, three images of it.
  EXPECT_EQ(Budget::jobBytes(6000, 4000, 2048, 2048), std::int64_t{2048} * 1365 * 4 * 3);
  EXPECT_EQ(Budget::jobBytes(6000, 4000, std::nullopt, std::nullopt), std::int64_t{6000} * 4000 * 4 * 3)
      << "no bounds: full size";
  EXPECT_EQ(Budget::jobBytes(800, 600, 2048, 2048), std::int64_t{800} * 600 * 4 * 3) << "never enlarged";
  // A shooting photo whose size is not read yet: a 24 MP photo, still decoded at the bounds.
  EXPECT_EQ(Budget::jobBytes(0, 0, 2048, 2048), std::int64_t{2048} * 1365 * 4 * 3);
  EXPECT_EQ(Budget::jobBytes(0, 0, std::nullopt, std::nullopt), std::int64_t{6000} * 4000 * 4 * 3);
}

TEST(ImageConvertRunBudget, WorkersFitTheBudgetTheCoresAndTheJobs) {
  struct Case {
    const char* name;
    std::size_t jobs;
    std::int64_t bytesPerJob;
    std::optional<std::int64_t> available;
    std::size_t cores;
    std::size_t workers;
    std::int64_t budget;
  };
  const std::int64_t small = 32 * MiB;
  const Case cases[] = {
      {"eight small jobs on eight cores", 50, small, 16'000 * MiB, 8, 8, Budget::ceilingBytes},
      {"large jobs: fewer at once", 50, 100 * MiB, 16'000 * MiB, 8, 2, Budget::ceilingBytes},
      {"one job above the budget still runs", 5, 1'000 * MiB, 16'000 * MiB, 8, 1, Budget::ceilingBytes},
      {"little memory left: half of it", 50, small, 128 * MiB, 8, 2, 64 * MiB},
      {"unknown memory: the ceiling", 50, small, std::nullopt, 8, 8, Budget::ceilingBytes},
      {"no more workers than jobs", 3, small, 16'000 * MiB, 8, 3, Budget::ceilingBytes},
      {"no more workers than cores", 50, MiB, 16'000 * MiB, 4, 4, Budget::ceilingBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = Budget::plan(c.jobs, c.bytesPerJob, c.available, c.cores);
    EXPECT_EQ(plan.workers, c.workers);
    EXPECT_EQ(plan.budgetBytes, c.budget);
    if (plan.workers > 1) {
      EXPECT_LE(static_cast<std::int64_t>(plan.workers) * c.bytesPerJob, plan.budgetBytes);
    }
  }
}

}  // namespace
}  // namespace kelmora
