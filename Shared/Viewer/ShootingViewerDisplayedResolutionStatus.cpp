/*
 * Sorts a shown bitmap into JPEG, thumbnail, medium or original by its long edge and words the
 * result for the footer. The role and wording functions test the same two thresholds in the same
 * order, so a change to one must be made in the other for the footer and the role to agree. The
 * label function adds the photo and size checks, then hands over to wording.
 */
#include "Shared/Viewer/ShootingViewerDisplayedResolutionStatus.hpp"

#include <algorithm>

namespace kelmora::ShootingViewerDisplayedResolutionStatus {

std::optional<Role> role(std::int64_t displayedWidth, std::int64_t displayedHeight, bool isRawFilename,
                         std::int64_t screenMaxEdge, std::int64_t thumbMaxEdge, std::optional<ResourceHint>) {
  if (displayedWidth <= 0 || displayedHeight <= 0) return std::nullopt;
  if (!isRawFilename) return Role::jpeg;
  const std::int64_t longEdge = std::max(displayedWidth, displayedHeight);
  // Both bounds are inclusive: with edges 512 and 3200, a long edge of 512 is a thumbnail, 513 and
  // 3200 are medium and 3201 is an original.
  if (longEdge <= thumbMaxEdge) return Role::thumbnail;
  if (longEdge > screenMaxEdge) return Role::original;
  return Role::medium;
}

std::string wording(std::int64_t width, std::int64_t height, bool nativeLoading, bool isRawFilename,
                    std::int64_t screenMaxEdge, std::int64_t thumbMaxEdge) {
  const std::string size = std::to_string(width) + " \u00D7 " + std::to_string(height);
  if (!isRawFilename) return "JPEG \u00B7 " + size;
  const std::int64_t longEdge = std::max(width, height);
  if (longEdge <= thumbMaxEdge) {
    return "Thumbnail \u00B7 " + size + (nativeLoading ? " | Medium l\u00E4dt \u2026" : "");
  }
  if (longEdge <= screenMaxEdge) {
    return "Medium \u00B7 " + size + (nativeLoading ? " | Original l\u00E4dt \u2026" : "");
  }
  // No larger stage follows, so nativeLoading adds no suffix here.
  return "Original \u00B7 " + size;
}

std::optional<std::string> label(const std::optional<std::string>& selectedPhotoID,
                                 const std::string& layerPhotoID, std::int64_t width, std::int64_t height,
                                 bool nativeLoading, bool isRawFilename, std::int64_t screenMaxEdge,
                                 std::int64_t thumbMaxEdge, std::optional<ResourceHint>) {
  // An empty ID counts as no selection, even if the layer's ID is empty too.
  if (!selectedPhotoID || selectedPhotoID->empty() || *selectedPhotoID != layerPhotoID) return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;
  return wording(width, height, nativeLoading, isRawFilename, screenMaxEdge, thumbMaxEdge);
}

}  // namespace kelmora::ShootingViewerDisplayedResolutionStatus
