/*
 * Answers from the arguments alone, keeping no state between calls.
 */
#include "Mac/Develop/ShootingDevelopPreviewPolicy.hpp"

namespace kelmora::ShootingDevelopPreviewPolicy {

bool prefersFilterOnlyPreview(bool hasWhiteBalanceBase, bool draft) {
  return hasWhiteBalanceBase && draft;
}

bool acceptsHistogram(const std::string& requestPhotoID, const std::optional<std::string>& currentPhotoID,
                      std::int64_t requestGeneration, std::int64_t currentGeneration) {
  // Presence comes first, as dereferencing an empty optional is undefined; generation 3 against 4
  // fails even for the same photo.
  return currentPhotoID && *currentPhotoID == requestPhotoID && requestGeneration == currentGeneration;
}

}  // namespace kelmora::ShootingDevelopPreviewPolicy
