#pragma once

#include <optional>
#include <string_view>

namespace kelmora {

// What the system grants this process, as pools and workers must see it. A machine with 16 processors
// may give the process four (an affinity mask from `taskset` or a container, a cgroup quota): threads
// beyond what the process may run on only queue behind each other and each keep an allocator arena.
class ProcessInfo {
 public:
  // The processors this process may use: the processors of the calling thread's affinity mask, capped by
  // the cgroup's `cpu.max` quota (rounded up) where the process's cgroup or one above it sets one. At
  // least 1. Read afresh at each call (a few small file reads); callers that size a pool call it once.
  static unsigned activeProcessorCount();

  // The processors a cgroup v2 `cpu.max` line allows ("200000 100000" is 2, "150000 100000" rounds up to 2);
  // nothing for "max …" (no quota) or a line that cannot be read.
  static std::optional<unsigned> processorsOfCpuMax(std::string_view cpuMax);
};

}  // namespace kelmora
