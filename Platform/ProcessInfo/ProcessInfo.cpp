/*
 * Works out how many processors the process may use by joining two limits. The affinity mask gives
 * the starting count, and the cgroup quotas from the root folder down to the process's own can
 * lower it. Nothing is cached and unreadable files simply set no limit, so the result falls back
 * to the affinity count.
 */
#include "Platform/ProcessInfo/ProcessInfo.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kelmora {
namespace {

// A file that is missing, unreadable or empty gives nothing, so a cgroup folder without a
// `cpu.max` is passed over like one without a quota.
std::optional<std::string> firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

unsigned affinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call can fail, for instance when the kernel's mask is larger than `cpu_set_t`. The
  // fallback may itself return 0, which `activeProcessorCount` raises to 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

// The tightest quota on the way from the process's cgroup up to the root (a parent's limit binds its
// children). cgroup v2 only: the process's line in /proc/self/cgroup reads "0::/its/path".
std::optional<unsigned> cgroupQuotaProcessors() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::optional<std::string> relative;
  while (std::getline(in, line)) {
    if (line.starts_with("0::")) relative = line.substr(3);
  }
  if (!relative) return std::nullopt;
  // Each folder from the root down to the process's own: "/a/b" gives "", "a", "a/b".
  std::optional<unsigned> tightest;
  std::filesystem::path folder = "/sys/fs/cgroup";
  const auto consider = [&] {
    if (const auto text = firstLine(folder / "cpu.max")) {
      if (const auto quota = ProcessInfo::processorsOfCpuMax(*text)) {
        tightest = tightest ? std::min(*tightest, *quota) : *quota;
      }
    }
  };
  consider();
  for (const auto& part : std::filesystem::path(*relative).relative_path()) {
    if (part.empty() || part == "." || part == "..") continue;
    folder /= part;
    consider();
  }
  return tightest;
}

}  // namespace

std::optional<unsigned> ProcessInfo::processorsOfCpuMax(std::string_view cpuMax) {
  const auto space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quotaText = cpuMax.substr(0, space);
  std::string_view periodText = cpuMax.substr(space + 1);
  while (!periodText.empty() && (periodText.back() == '\n' || periodText.back() == ' '))
    periodText.remove_suffix(1);
  unsigned long long quota = 0, period = 0;
  const auto parse = [](std::string_view text, unsigned long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
  };
  // "max" is not a number, so a line without a quota ends here too. Refusing a zero period also
  // guards the division below.
  if (!parse(quotaText, quota) || !parse(periodText, period) || quota == 0 || period == 0)
    return std::nullopt;
  // Rounds up: "150000 100000" gives 249999 / 100000 = 2, and "50000 100000" gives 149999 / 100000
  // = 1.
  return static_cast<unsigned>(std::max<unsigned long long>(1, (quota + period - 1) / period));
}

unsigned ProcessInfo::activeProcessorCount() {
  unsigned count = affinityProcessors();
  if (const auto quota = cgroupQuotaProcessors()) count = std::min(count, *quota);
  return std::max(1u, count);
}

}  // namespace kelmora
