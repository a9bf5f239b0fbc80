// Guards the memory-pressure source: a misread PSI or meminfo line, or a wrong threshold, either never
// warns (the process is killed for memory it could have shed) or sheds the viewer's caches for nothing;
// events must reach the main queue once per change of level.

#include "Platform/Dispatch/MemoryPressureSource.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

using L = MemoryPressureLevel;

// Runs hand-written kernel text through the source's parsers, made-up readings through its
// classifier, and a scripted reader through a started source. The parsing and classifying tests
// call static functions and need no queue; the last test pumps the main queue to collect events.
// The helper below fixes the total at 1000 KiB, so an available figure reads as tenths of a
// percent: 99 means 9.9 %.
MemoryPressureReading reading(double some, double full, std::int64_t availableKiB) {
  MemoryPressureReading r;
  r.someAvg10 = some;
  r.fullAvg10 = full;
  r.memTotalKiB = 1000;
  r.memAvailableKiB = availableKiB;
  return r;
}

TEST(MemoryPressureSourceTest, ParsesPressureMeminfoAndCgroupEvents) {
  MemoryPressureReading r;
  EXPECT_TRUE(MemoryPressureSource::parsePressure(
      "some avg10=12.50 avg60=1.00 avg300=0.00 total=5\nfull avg10=0.75 avg60=0.00 avg300=0.00 total=1\n",
      r));
  EXPECT_DOUBLE_EQ(*r.someAvg10, 12.5);
  EXPECT_DOUBLE_EQ(*r.fullAvg10, 0.75);
  EXPECT_FALSE(MemoryPressureSource::parsePressure("garbage\n", r));
  EXPECT_TRUE(MemoryPressureSource::parseMemInfo(
      "MemTotal:       16000000 kB\nMemFree: 1 kB\nMemAvailable:    800000 kB\n", r));
  EXPECT_EQ(r.memTotalKiB, 16000000);
  EXPECT_EQ(r.memAvailableKiB, 800000);
  // Six lines go in and five counters come out: the line without a number is dropped without
  // spoiling the others, and a counter of 0 still gets its entry.
  const auto events =
      MemoryPressureSource::parseMemoryEvents("low 0\nhigh 3\nmax 1\noom 0\noom_kill 0\nbad\n");
  EXPECT_EQ(events.at("high"), 3);
  EXPECT_EQ(events.size(), 5u);
}

TEST(MemoryPressureSourceTest, ClassifiesReadings) {
  struct Case {
    const char* name;
    MemoryPressureReading current;
    L expected;
  };
  // Stalls are 0 and 900 of 1000 KiB are available, so only the counters can raise the level of
  // such a reading.
  auto cgroup = [](std::int64_t high, std::int64_t max) {
    MemoryPressureReading r = reading(0, 0, 900);
    r.cgroupLimited = true;
    r.events = {{"high", high}, {"max", max}, {"oom", 0}, {"oom_kill", 0}};
    return r;
  };
  MemoryPressureReading unknown;  // nothing readable
  const Case cases[] = {
      {"calm", reading(0, 0, 500), L::normal},
      {"some stall", reading(10, 0, 500), L::warning},
      {"full stall", reading(30, 10, 500), L::critical},
      {"little available", reading(0, 0, 99), L::warning},
      {"almost nothing available", reading(0, 0, 49), L::critical},
      {"nothing readable", unknown, L::normal},
      {"cgroup high grew", cgroup(4, 1), L::warning},
      {"cgroup max grew", cgroup(3, 2), L::critical},
  };
  // The counters are judged by growth, not by size: high going from 3 to 4 warns, while max going
  // from 1 to 2 is critical although high stayed at 3.
  const MemoryPressureReading previous = cgroup(3, 1);
  for (const auto& c : cases)
    EXPECT_EQ(MemoryPressureSource::classify(c.current, &previous), c.expected) << c.name;
  // Without a limit, or without an earlier reading, counters say nothing.
  auto unlimited = cgroup(9, 9);
  unlimited.cgroupLimited = false;
  EXPECT_EQ(MemoryPressureSource::classify(unlimited, &previous), L::normal);
  EXPECT_EQ(MemoryPressureSource::classify(cgroup(9, 9), nullptr), L::normal);
}

TEST(MemoryPressureSourceTest, ARealPressureReadParses) {
  if (!std::filesystem::exists("/proc/pressure/memory")) GTEST_SKIP() << "no PSI in this kernel";
  const auto r = MemoryPressureSource::read({});
  // The fields are optional, so these two assertions must come before the values are dereferenced.
  ASSERT_TRUE(r.someAvg10);
  ASSERT_TRUE(r.memTotalKiB);
  EXPECT_GE(*r.someAvg10, 0);
  EXPECT_GT(*r.memTotalKiB, 0);
}

TEST(MemoryPressureSourceTest, DeliversLevelChangesAndInjectedEventsOnTheMainQueue) {
  std::mutex lock;
  std::vector<MemoryPressureReading> script{reading(0, 0, 500), reading(20, 0, 500), reading(20, 0, 500),
                                            reading(0, 20, 500), reading(0, 0, 500)};
  // The reader advances this index under the lock, whichever thread calls it. The list of events
  // has no lock: it relies on delivery to the main queue, which this test pumps itself.
  std::size_t next = 0;
  std::vector<MemoryPressureEvent> seen;
  std::atomic<bool> offMain{false};
  MemoryPressureSource::Options options;
  options.interval = std::chrono::milliseconds(1);
  options.reader = [&] {
    std::lock_guard guard(lock);
    // Once the script is used up its last reading repeats, so polling every millisecond stays at
    // normal and adds no event while the injected ones are checked.
    return script[std::min(next++, script.size() - 1)];
  };
  auto source = MemoryPressureSource::start(
      [&](MemoryPressureEvent event) {
        if (!DispatchQueue::main().isCurrent()) offMain = true;
        seen.push_back(event);
      },
      options);
  ASSERT_TRUE(test::runMainUntil([&] { return seen.size() >= 3; }));
  EXPECT_EQ(seen[0], MemoryPressureEvent::of(L::warning));  // the repeated warning is not sent again
  EXPECT_EQ(seen[1], MemoryPressureEvent::of(L::critical));
  EXPECT_EQ(seen[2], MemoryPressureEvent::of(L::normal));
  source->inject({false, true, true});
  ASSERT_TRUE(test::runMainUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen[3], (MemoryPressureEvent{false, true, true}));
  EXPECT_FALSE(offMain);
  // The main queue is not pumped between these two calls, so an event still waiting there when
  // cancel runs has to be dropped.
  source->inject(MemoryPressureEvent::of(L::warning));
  source->cancel();
  MainQueue::runUntilIdle();
  EXPECT_EQ(seen.size(), 4u);  // nothing after cancel
}

}  // namespace
}  // namespace kelmora
