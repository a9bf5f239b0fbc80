#pragma once
// How many jobs of a conversion run convert at once. Each job holds its source only at the size it
// decodes at (shrink-on-load to the output's bounds) plus the copies the engine makes from it, so the
// run's peak memory is bounded by a budget of its own, not by the number of cores times full-size
// bitmaps. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelmora::ImageConvertRunBudget {

// What all running jobs together may hold: a fixed ceiling, or half the memory the system says is
// available when that is less.
inline constexpr std::int64_t ceilingBytes = std::int64_t{256} << 20;
inline constexpr double availableShare = 0.5;
// A job holds its decoded pixels, the scaled or flattened image the engine makes from them and the
// encoder's own rows of the same size: three images of the decoded size at its peak.
inline constexpr std::int64_t heldImages = 3;
inline constexpr std::int64_t bytesPerPixel = 4;
// A source whose size is unknown counts as a 24 MP photo (6000 x 4000) at the size it decodes at.
inline constexpr std::int64_t unknownSourceWidth = 6000;
inline constexpr std::int64_t unknownSourceHeight = 4000;

// The bytes one job holds at its peak for a source of `width` x `height` (upright or stored, the area
// is the same) converted into the bounds (absent: full size).
std::int64_t jobBytes(std::int64_t width, std::int64_t height, std::optional<std::int64_t> maxWidth,
                      std::optional<std::int64_t> maxHeight);

struct Plan {
  std::size_t workers = 1;
  std::int64_t budgetBytes = ceilingBytes;
  std::int64_t bytesPerJob = 0;
};
// At least one worker (a single job larger than the budget still runs, alone), at most one per core
// and one per job.
Plan plan(std::size_t jobs, std::int64_t bytesPerJob, std::optional<std::int64_t> availableBytes,
          std::size_t cores);

}  // namespace kelmora::ImageConvertRunBudget
