#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// The process's resident sizes as /proc/self/status gives them; header-only, so the benches that print
// memory figures use it as the tests do.
namespace kelmora::testing {

// Kilobytes of a "VmHWM:" or "VmRSS:" line; -1 when the line is missing.
inline std::int64_t processStatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  }
  return -1;
}

// Lets the peak resident size start again from the current one ("5" written to clear_refs).
inline bool resetPeakResidentSize() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  return static_cast<bool>(refs.flush());
}

}  // namespace kelmora::testing
