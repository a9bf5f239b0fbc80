#include "Mac/Conversion/ImageConvertRunBudget.hpp"

#include <algorithm>

#include "Shared/Conversion/ImageConvertScaling.hpp"

namespace kelmora::ImageConvertRunBudget {

std::int64_t jobBytes(std::int64_t width, std::int64_t height, std::optional<std::int64_t> maxWidth,
                      std::optional<std::int64_t> maxHeight) {
  // An unknown source (a shooting photo whose size the workspace has not read yet) still decodes at the
  // bounds like any other: counted at full size it would make a run of 24 MP photos one job at a time.
  if (width <= 0 || height <= 0) {
    width = unknownSourceWidth;
    height = unknownSourceHeight;
  }
  const auto target = ImageConvertScaling::targetSize(width, height, maxWidth, maxHeight, false);
  return target.width * target.height * bytesPerPixel * heldImages;
}

Plan plan(std::size_t jobs, std::int64_t bytesPerJob, std::optional<std::int64_t> availableBytes,
          std::size_t cores) {
  Plan out;
  out.bytesPerJob = std::max<std::int64_t>(bytesPerJob, 1);
  out.budgetBytes = ceilingBytes;
  if (availableBytes && *availableBytes > 0) {
    out.budgetBytes = std::min(
        out.budgetBytes, static_cast<std::int64_t>(static_cast<double>(*availableBytes) * availableShare));
  }
  const auto fit = static_cast<std::size_t>(std::max<std::int64_t>(1, out.budgetBytes / out.bytesPerJob));
  out.workers = std::max<std::size_t>(
      1, std::min({fit, std::max<std::size_t>(cores, 1), std::max<std::size_t>(jobs, 1)}));
  return out;
}

}  // namespace kelmora::ImageConvertRunBudget
