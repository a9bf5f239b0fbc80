#pragma once

#include <QMenu>

#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"

namespace kelmora {

struct ShootingLiveViewContext;

// The context menu of a filmstrip cell: open, Open With, reveal in the file manager, edit in Lightroom
// (the selected photo alone, when it is a RAW of a stored shooting), transfer, pick,
// reject, the group entries and the trash, acting on the right-clicked photo or, when it is selected, on
// every selected photo the strip shows (in strip order). Entries that need a file are disabled when no
// target's file exists; pieces another part builds (Open With, transfer, groups, trash) are left out
// while that part offers none. Main thread.
namespace FilmstripContextMenu {
// The targets, in strip order; never empty.
std::vector<ShootingFilmstripItem> targets(const ShootingFilmstripItem& item,
                                           const std::vector<ShootingFilmstripItem>& visible,
                                           const std::set<std::string>& selectedIDs);
void fill(QMenu& menu, ShootingLiveViewContext& context, const ShootingFilmstripItem& item,
          const std::vector<ShootingFilmstripItem>& visible);
}  // namespace FilmstripContextMenu

}  // namespace kelmora
