#pragma once

#include <string>

// Internal to Platform/ImageIO: keeps x265's threads to the processors this process was given.

namespace kelmora::imageio {

// The value for x265's "pools" parameter: one worker for each processor the process may use (its
// affinity and cgroup quota), where x265 on its own counts every processor of the machine. Any thread.
std::string hevcEncoderPools();

// True when libnuma's numa_run_on_node_mask, which x265 calls from each of its threads, reaches the
// narrowing wrapper of HevcEncoderThreads.cpp in front of libnuma's own. Any thread.
bool hevcEncoderThreadsKeepTheirProcessors();

}  // namespace kelmora::imageio
