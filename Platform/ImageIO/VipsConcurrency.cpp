#include "Platform/ImageIO/VipsConcurrency.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kelmora::imageio::VipsConcurrency {

// A conversion's chain is one picture at a time through libvips' pipeline (decode shrunk on load, resize,
// encode), whose demand is a few tiles ahead of one sequential reader. Measured with the conversion
// bench at every count: on 15 processors our handed-over chain ran 5 % faster at 4 threads than at 15
// and 13 % faster than at 8 (libvips' own chain fastest at 4, 23 % slower at 15); on 7 as fast at 3 to
// 5 and 3-6 % slower at 6 and 7 (libvips' own chain 14 % slower at 7 than at 4); on 4 fastest at 4; on
// 2 at 2. Beyond 4 the threads only wait on the reader and on each other.
constexpr unsigned kMostThreads = 4;

// A plain fitted JPEG (shrink-on-load, resize, compress) is bound by its decode, which reads the file in
// order on one thread at a time; the resize and the encoder need little besides. Measured with the
// conversion benches' plain batch (50 24-megapixel JPEGs to 2048 px, ours and libvips' own calls alike,
// alternating): on 4 processors 3 % faster at 2 threads than at 3 or 4; on 7 as fast at 2 and 3 and 1-2 %
// slower at 4 and 5; on 2 fastest at 2. Further threads only take processor time from the decode.
constexpr unsigned kMostPlainFitThreads = 2;

unsigned threadsFor(unsigned processors) {
  return std::clamp(processors, 1u, kMostThreads);
}

unsigned plainFitThreadsFor(unsigned processors) {
  return std::clamp(processors, 1u, kMostPlainFitThreads);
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
