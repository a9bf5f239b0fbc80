#pragma once

#include <cstdint>
#include <string>

#include "Platform/Defaults/DefaultsKey.hpp"
#include "Shared/Filmstrip/FilmstripLayoutSettings.hpp"

// The filmstrip's two stored settings, declared once: its pane writes them from its toggles and the
// workspace view lays the strip out from them (ShootingWorkspaceSettings names the same keys).
namespace kelmora::ShootingFilmstripSettings {

// "bottom" puts the filmstrip under the viewer; any other text keeps it at the leading edge.
inline const DefaultsKey<std::string> placement{"shooting.workspace.filmstripPlacement", "leading"};
// 1 or 2, the filmstrip's columns toggle.
inline const DefaultsKey<std::int64_t> columns{"shooting.filmstrip.columns",
                                               FilmstripLayoutSettings::defaultColumnsPreference};

}  // namespace kelmora::ShootingFilmstripSettings
