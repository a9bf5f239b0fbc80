#pragma once
// The steps of one conversion, the rule that keeps the shown step from going back, and a run's outcome.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelmora {

enum class ImageConvertExportPhase {
  idle,
  preparing,
  developingRAW,
  editing,
  developingAndEditing,
  scaling,
  compressing,
  optimizingQuality,
  saving,
};

std::string_view rawValue(ImageConvertExportPhase phase);

namespace ImageConvertExportPhaseLogic {

// idle 0, preparing 1, the three development/editing alternatives 2, scaling 3, compressing 4,
// optimizingQuality 5, saving 6.
int phaseOrdinal(ImageConvertExportPhase phase);
// An incoming phase replaces the shown one when its rank is at least the shown one's.
bool shouldApplyPhase(ImageConvertExportPhase current, ImageConvertExportPhase incoming);
ImageConvertExportPhase rawRenderPhase(bool hasNonIdentityDevelop);
// Whether the target size (no upscaling) differs from the source values themselves.
bool needsScale(std::int64_t sourceWidth, std::int64_t sourceHeight, std::optional<std::int64_t> maxWidth,
                std::optional<std::int64_t> maxHeight);

}  // namespace ImageConvertExportPhaseLogic

enum class ImageConvertExportFinishKind { allSucceeded, partial, cancelled, allFailed };

std::string_view rawValue(ImageConvertExportFinishKind kind);
ImageConvertExportFinishKind classify(std::int64_t succeeded, std::int64_t failed, std::int64_t total,
                                      bool cancelled);

}  // namespace kelmora
