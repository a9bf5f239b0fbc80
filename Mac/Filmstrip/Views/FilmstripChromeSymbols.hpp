#pragma once

#include <QColor>
#include <QIcon>

#include <string_view>

namespace kelmora {

// The chrome's small pictures, drawn by us (the desktop's icon themes have no such shapes): the two
// placements with their plainer fallbacks and the one- and two-column grids, by symbol name.
namespace FilmstripChromeSymbols {

bool canDraw(std::string_view symbolName);
// An icon of 16 points (crisp at pixel ratio 2) in `color`, its strokes heavier when `semibold`; an empty
// icon for a name it cannot draw. Asked again with the same arguments, the same icon (its cache key
// too). Main thread.
QIcon icon(std::string_view symbolName, const QColor& color, bool semibold);

}  // namespace FilmstripChromeSymbols

}  // namespace kelmora
