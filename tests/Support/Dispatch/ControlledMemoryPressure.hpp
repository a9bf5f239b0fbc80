#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "Platform/Dispatch/MemoryPressureSource.hpp"

namespace kelmora::test {

// The memory pressure a fixture's watch reads, set by the test and normal until it says otherwise, so
// that a loaded machine cannot pause a prefetch or empty a cache under a test. The readings are what
// the source would classify at the level set. Thread-safe; the options may outlive this object.
class ControlledMemoryPressure {
 public:
  void set(MemoryPressureLevel level) { level_->store(level); }

  // Options for a memory-pressure watch that polls this level every `interval`.
  MemoryPressureSource::Options options(
      std::chrono::milliseconds interval = std::chrono::milliseconds(2000)) const {
    MemoryPressureSource::Options options;
    options.interval = interval;
    options.reader = [level = level_] {
      MemoryPressureReading reading;
      if (level->load() == MemoryPressureLevel::warning) reading.someAvg10 = 40;
      if (level->load() == MemoryPressureLevel::critical) reading.fullAvg10 = 40;
      return reading;
    };
    return options;
  }

 private:
  std::shared_ptr<std::atomic<MemoryPressureLevel>> level_ =
      std::make_shared<std::atomic<MemoryPressureLevel>>(MemoryPressureLevel::normal);
};

}  // namespace kelmora::test
