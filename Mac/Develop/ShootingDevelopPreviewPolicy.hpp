#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

// Two small rules of the develop previews. Pure; any thread.
namespace ShootingDevelopPreviewPolicy {

// While a develop value is dragged and a white-balanced base of the photo is at hand, the preview is
// the chain run on that base instead of a new RAW render: true only when both hold.
bool prefersFilterOnlyPreview(bool hasWhiteBalanceBase, bool draft);

// A histogram computed in the background is shown only for the photo and selection generation it
// was asked for: true when the current photo is present and equal, and the generations are equal.
bool acceptsHistogram(const std::string& requestPhotoID, const std::optional<std::string>& currentPhotoID,
                      std::int64_t requestGeneration, std::int64_t currentGeneration);

}  // namespace ShootingDevelopPreviewPolicy

}  // namespace kelmora
