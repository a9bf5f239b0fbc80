#pragma once

#include <cstdint>

namespace kelmora {

// When the thumbnail of a photo whose crop was cleared may be taken from the viewer's bitmap. Pure.
namespace ShootingClearedCropFilmstripThumb {
// The viewer's bitmap is of the photo's current edit, not crop-baked, not a placeholder, and its long edge
// is at least max(minimumLongEdge, 1).
constexpr bool canBakeFromViewer(std::int64_t viewerLongEdge, bool cropBaked, bool isPlaceholder,
                                 bool editTokenMatches, std::int64_t minimumLongEdge) {
  return editTokenMatches && !cropBaked && !isPlaceholder &&
         viewerLongEdge >= (minimumLongEdge > 1 ? minimumLongEdge : 1);
}
}  // namespace ShootingClearedCropFilmstripThumb

}  // namespace kelmora
