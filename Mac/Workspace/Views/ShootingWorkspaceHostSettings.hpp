#pragma once

#include <cstdint>
#include <string>

#include "Mac/Filmstrip/Views/ShootingFilmstripSettings.hpp"
#include "Platform/Defaults/DefaultsKey.hpp"
#include "Shared/Workspace/ShootingWorkspaceLayout.hpp"

// The workspace's stored settings in the standard user defaults, declared once: the workspace view and
// its parts read each when they use it and write it when the user changes it. Sizes are stored as the
// user left them and clamped when read (ShootingWorkspaceLayout).
namespace kelmora::ShootingWorkspaceSettings {

// The inspector's page: "adjustments", "crop", "attributes", "files" or "test".
inline const DefaultsKey<std::string> inspectorPane{"shooting.workspace.inspectorPane", "adjustments"};
// The filmstrip's placement and columns are its own pane's settings, named here beside the others.
inline const DefaultsKey<std::string>& filmstripPlacement = ShootingFilmstripSettings::placement;
inline const DefaultsKey<double> filmstripHeightBottom{"shooting.workspace.filmstripHeightBottom",
                                                       ShootingWorkspaceLayout::defaultBottomFilmstripHeight};
inline const DefaultsKey<double> filmstripWidthLeading{"shooting.workspace.filmstripWidthLeading",
                                                       ShootingWorkspaceLayout::defaultLeadingFilmstripWidth};
inline const DefaultsKey<double> inspectorWidth{"shooting.workspace.inspectorWidth",
                                                ShootingWorkspaceLayout::defaultInspectorWidth};
inline const DefaultsKey<std::int64_t>& filmstripColumns = ShootingFilmstripSettings::columns;
inline const DefaultsKey<bool> cropGuideGridEnabled{"shooting.crop.guideGrid.enabled", true};
// Lines of the crop guide grid; readers keep them within 0 to 10.
inline const DefaultsKey<std::int64_t> cropGuideGridHorizontal{"shooting.crop.guideGrid.horizontal", 2};
inline const DefaultsKey<std::int64_t> cropGuideGridVertical{"shooting.crop.guideGrid.vertical", 2};

}  // namespace kelmora::ShootingWorkspaceSettings
