// Guards against debounced work that runs for a superseded call, runs twice, or runs after cancel.
#include "Platform/Dispatch/Debouncer.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
constexpr auto kDelay = 10ms;

TEST(Debouncer, OnlyTheLatestWorkRunsOnceTheDelayHasPassed) {
  Debouncer debouncer(DispatchQueue::main(), kDelay);
  std::vector<int> runs;
  // Each call replaces the one before it, and `value` is captured by copy so that a closure which
  // survives shows which call it came from: only 3 may land in `runs`.
  for (int value = 1; value <= 3; ++value) {
    debouncer.schedule([&runs, value] { runs.push_back(value); });
  }
  EXPECT_TRUE(debouncer.isPending());
  MainQueue::runUntilIdle();
  EXPECT_TRUE(runs.empty()) << "ran before its delay";
  ASSERT_TRUE(test::runMainUntil([&] { return !debouncer.isPending(); }));
  bool marker = false;
  // Due 20 ms after the latest work has run, so the 10 ms deadlines of the superseded calls are
  // long past when the marker fires; a leftover closure would have added its value by then.
  DispatchQueue::main().asyncAfter(kDelay * 2, [&] { marker = true; });
  ASSERT_TRUE(test::runMainUntil([&] { return marker; }));
  EXPECT_EQ(runs, std::vector<int>{3});
}

TEST(Debouncer, CancelOrDestructionDropsThePendingWork) {
  int runs = 0;
  std::optional<Debouncer> destroyed(std::in_place, DispatchQueue::main(), kDelay);
  destroyed->schedule([&] { ++runs; });
  destroyed.reset();
  Debouncer cancelled(DispatchQueue::main(), kDelay);
  cancelled.schedule([&] { ++runs; });
  cancelled.cancel();
  EXPECT_FALSE(cancelled.isPending());
  bool marker = false;
  // Queued last and due after 30 ms, beyond the 10 ms deadline of both debouncers, so work that
  // outlived the destructor or the cancel would have been counted before the final check.
  DispatchQueue::main().asyncAfter(kDelay * 3, [&] { marker = true; });
  ASSERT_TRUE(test::runMainUntil([&] { return marker; }));
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace kelmora
