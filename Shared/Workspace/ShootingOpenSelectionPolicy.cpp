/*
 * Chooses by position alone, so the caller's order decides: from a, b, c, following the latest
 * gives c, otherwise a.
 */
#include "Shared/Workspace/ShootingOpenSelectionPolicy.hpp"

namespace kelmora::ShootingOpenSelectionPolicy {

std::optional<std::string> liveCapturePhotoID(const std::vector<std::string>& orderedIDs, bool followLatest) {
  // front() and back() are undefined on an empty vector.
  if (orderedIDs.empty()) return std::nullopt;
  return followLatest ? orderedIDs.back() : orderedIDs.front();
}

std::optional<std::string> initialPhotoID(const std::vector<std::string>& orderedVisibleIDs) {
  if (orderedVisibleIDs.empty()) return std::nullopt;
  return orderedVisibleIDs.front();
}

}  // namespace kelmora::ShootingOpenSelectionPolicy
