#pragma once

#include <optional>
#include <string_view>

namespace kelmora::imageio {

// How many worker threads libvips' pipelines take (each decode, resize and save runs its own pool of
// that many), chosen once at start-up from the processors the process may use.
namespace VipsConcurrency {

// The rule: the thread count at which a conversion's libvips chain ran fastest on `processors`
// processors (measured on 2, 4, 7 and 15; see bench/ImageConvertShootingBench.cpp). At least 1.
unsigned threadsFor(unsigned processors);

// The thread count for a picture that is only shrunk while it loads, resized and compressed, with no
// colour work between (FittedImageSource::encodeJpeg without a colour step): at most threadsFor's. At
// least 1.
unsigned plainFitThreadsFor(unsigned processors);

// A positive whole number in libvips' own VIPS_CONCURRENCY variable, which then wins over the rule, as
// libvips' documentation promises its users; none when unset or not such a number.
std::optional<unsigned> fromEnvironmentValue(const char* value);

}  // namespace VipsConcurrency

}  // namespace kelmora::imageio
