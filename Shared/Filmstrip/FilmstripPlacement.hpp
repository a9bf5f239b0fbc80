#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelmora {

// Where the filmstrip sits in the workspace: a column at the viewer's left or a row under it. Stored as
// its raw value under "shooting.workspace.filmstripPlacement".
enum class FilmstripPlacement { bottom, leading };

// "bottom" or "leading".
std::string_view rawValue(FilmstripPlacement placement);
// Only the exact text "bottom" names the bottom row; any other text (a capitalised word too) is leading.
FilmstripPlacement filmstripPlacementFromRaw(std::string_view raw);
// The symbol that pictures the placement: the preferred one when `available` can draw it, else the
// plainer fallback.
std::string_view symbolName(FilmstripPlacement placement,
                            const std::function<bool(std::string_view)>& available);

}  // namespace kelmora
