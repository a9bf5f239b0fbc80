// Guards against the probe changing what it measures: a step must run exactly once with or without a hook,
// a failing step sends nothing, and swapping the hook while a worker measures is safe.
#include "Shared/Conversion/ImageConvertBenchmarkProbe.hpp"

#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

namespace Probe = ImageConvertBenchmarkProbe;

TEST(ImageConvertBenchmarkProbe, MeasuresOnceAndNotesWithZeroDuration) {
  // The counter runs on through both measurements, so the results 1 and 2 show that the step ran
  // once each time.
  int runs = 0;
  bool detailMade = false;
  EXPECT_EQ(Probe::measure(
                "scale",
                [&] {
                  detailMade = true;
                  return std::map<std::string, std::string>{};
                },
                [&] { return ++runs; }),
            1);
  // Without a hook the detail closure is not called, so its map costs nothing in normal runs.
  EXPECT_FALSE(detailMade);

  std::vector<Probe::Event> events;
  Probe::setOnEvent([&](const Probe::Event& e) { events.push_back(e); });
  EXPECT_EQ(Probe::measure(
                "scale",
                [] {
                  return std::map<std::string, std::string>{{"maxW", "nil"}};
                },
                [&] { return ++runs; }),
            2);
  // The exception must reach the caller unchanged, and the failed step must leave no event behind.
  EXPECT_THROW(Probe::measure("write_temp", []() -> int { throw std::runtime_error("disk"); }),
               std::runtime_error);
  Probe::note("encode_attempt_size", {{"bytes", "12"}});
  // The hook holds a reference to events, so it has to be removed before that vector goes out of
  // scope.
  Probe::clearOnEvent();
  Probe::note("ignored");

  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].phase, "scale");
  EXPECT_EQ(events[0].detail.at("maxW"), "nil");
  EXPECT_GE(events[0].durationSeconds, 0.0);
  EXPECT_EQ(events[1].phase, "encode_attempt_size");
  EXPECT_EQ(events[1].durationSeconds, 0.0);
}

TEST(ImageConvertBenchmarkProbe, HookMayChangeWhileAWorkerMeasures) {
  // The hook runs on the worker and writes through a reference, so this counter must outlive the
  // join.
  std::atomic<int> seen{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) Probe::measure("prepare_pixels", [] { return 0; });
  });
  // How many measurements meet a hook depends on timing, so seen is not checked; the test passes
  // by finishing without a crash.
  for (int i = 0; i < 2000; ++i) {
    Probe::setOnEvent([&](const Probe::Event&) { seen.fetch_add(1, std::memory_order_relaxed); });
    Probe::clearOnEvent();
  }
  // The worker loops until this flag is set, so joining first would hang.
  stop = true;
  worker.join();
  SUCCEED();
}

}  // namespace
}  // namespace kelmora
