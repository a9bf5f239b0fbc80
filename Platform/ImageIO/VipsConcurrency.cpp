#include "Platform/ImageIO/VipsConcurrency.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kelmora::imageio::VipsConcurrency {

// A conversion's chain is one picture at a time through libvips' pipeline (decode shrunk on load, resize,
// encode), whose demand is a few tiles ahead of one sequential reader: on 7 processors the chain at 7
// threads took 3-6 % longer than at 3 to 5 (and libvips' own chain 15 % longer than at 4), on 4
// processors 4 threads ran fastest, and on 2 and 3 a thread for each processor. Beyond 4 the threads
// only wait on the reader and on each other.
constexpr unsigned kMostThreads = 4;

unsigned threadsFor(unsigned processors) {
  return std::clamp(processors, 1u, kMostThreads);
}

std::optional<unsigned> fromEnvironmentValue(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  unsigned parsed = 0;
  const char* end = value + std::strlen(value);
  const auto [ptr, ec] = std::from_chars(value, end, parsed);
  if (ec != std::errc() || ptr != end || parsed == 0) return std::nullopt;
  return parsed;
}

}  // namespace kelmora::imageio::VipsConcurrency
