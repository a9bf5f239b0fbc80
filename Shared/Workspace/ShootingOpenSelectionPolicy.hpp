#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// The selection when a workspace opens. Pure.
namespace ShootingOpenSelectionPolicy {

// The filmstrip scrolls the selection into view whenever the workspace appears.
inline constexpr bool requiresEnsureVisibleOnWorkspaceAppear = true;

// A live capture selects the newest photo while following the latest, else the first; none when empty.
std::optional<std::string> liveCapturePhotoID(const std::vector<std::string>& orderedIDs, bool followLatest);
// The first photo shown; none when none is shown.
std::optional<std::string> initialPhotoID(const std::vector<std::string>& orderedVisibleIDs);
// Only an opening workspace without a selection chooses one itself.
constexpr bool shouldApplyAutomaticInitialSelection(bool isOpeningWorkspace, bool alreadyHasSelection) {
  return isOpeningWorkspace && !alreadyHasSelection;
}

}  // namespace ShootingOpenSelectionPolicy

// What opening the workspace waits for: nothing. The opening photo's thumbnail, large preview and depth
// data arrive after the workspace is shown.
namespace ShootingWorkspaceOpen {

inline constexpr bool waitsForThumbnail = false;
inline constexpr bool waitsForLargePreview = false;
inline constexpr bool waitsForDepth = false;

}  // namespace ShootingWorkspaceOpen

}  // namespace kelmora
