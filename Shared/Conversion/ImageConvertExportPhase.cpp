/*
 * Names the steps of an export, ranks them so that a late report cannot move the shown step back,
 * and sums up a finished run. shouldApplyPhase compares the ranks from phaseOrdinal, needsScale
 * compares the source with the size ImageConvertScaling returns, and classify turns counts into a
 * finish kind. The functions keep no state, so the caller holds the current phase and the counts.
 */
#include "Shared/Conversion/ImageConvertExportPhase.hpp"

#include <array>

#include "Shared/Conversion/ImageConvertScaling.hpp"

namespace kelmora {

std::string_view rawValue(ImageConvertExportPhase phase) {
  // Indexed by the enumerator value, so the names must stay in the order of
  // ImageConvertExportPhase.
  constexpr std::array<std::string_view, 9> names{
      "idle",    "preparing",   "developingRAW",     "editing", "developingAndEditing",
      "scaling", "compressing", "optimizingQuality", "saving"};
  return names[static_cast<std::size_t>(phase)];
}

namespace ImageConvertExportPhaseLogic {

int phaseOrdinal(ImageConvertExportPhase phase) {
  switch (phase) {
    case ImageConvertExportPhase::idle:
      return 0;
    case ImageConvertExportPhase::preparing:
      return 1;
    // These share a rank so that each may replace another. Their enumerator values differ, so
    // comparing those instead would refuse developingRAW after editing.
    case ImageConvertExportPhase::developingRAW:
    case ImageConvertExportPhase::editing:
    case ImageConvertExportPhase::developingAndEditing:
      return 2;
    case ImageConvertExportPhase::scaling:
      return 3;
    case ImageConvertExportPhase::compressing:
      return 4;
    case ImageConvertExportPhase::optimizingQuality:
      return 5;
    case ImageConvertExportPhase::saving:
      return 6;
  }
  // Reached only for a value that is not a declared enumerator; it ranks like idle.
  return 0;
}

bool shouldApplyPhase(ImageConvertExportPhase current, ImageConvertExportPhase incoming) {
  // Equal ranks pass. After compressing (4), scaling (3) is refused and saving (6) is accepted;
  // idle (0) is refused after any later step, so going back to idle cannot pass through this rule.
  return phaseOrdinal(incoming) >= phaseOrdinal(current);
}

ImageConvertExportPhase rawRenderPhase(bool hasNonIdentityDevelop) {
  return hasNonIdentityDevelop ? ImageConvertExportPhase::developingAndEditing
                               : ImageConvertExportPhase::developingRAW;
}

bool needsScale(std::int64_t sourceWidth, std::int64_t sourceHeight, std::optional<std::int64_t> maxWidth,
                std::optional<std::int64_t> maxHeight) {
  auto target = ImageConvertScaling::targetSize(sourceWidth, sourceHeight, maxWidth, maxHeight, false);
  return target.width != sourceWidth || target.height != sourceHeight;
}

}  // namespace ImageConvertExportPhaseLogic

std::string_view rawValue(ImageConvertExportFinishKind kind) {
  constexpr std::array<std::string_view, 4> names{"allSucceeded", "partial", "cancelled", "allFailed"};
  return names[static_cast<std::size_t>(kind)];
}

ImageConvertExportFinishKind classify(std::int64_t succeeded, std::int64_t failed, std::int64_t total,
                                      bool cancelled) {
  // Tested first, so cancellation wins whatever the counts are, even when 5 of 5 succeeded.
  if (cancelled) return ImageConvertExportFinishKind::cancelled;
  if (failed == 0 && succeeded == total && total > 0) return ImageConvertExportFinishKind::allSucceeded;
  if (succeeded > 0 && failed > 0) return ImageConvertExportFinishKind::partial;
  if (succeeded > 0 && failed == 0) return ImageConvertExportFinishKind::allSucceeded;
  // A run without any success ends here, including an empty one with 0 of 0.
  return ImageConvertExportFinishKind::allFailed;
}

}  // namespace kelmora
