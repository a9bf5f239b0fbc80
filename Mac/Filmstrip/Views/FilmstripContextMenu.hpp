#pragma once

#include <QMenu>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"

namespace kelmora {

class ShootingFilmstripModelView;
class ShootingLiveViewContext;

// The context menu of a filmstrip cell: open, Open With, reveal in the file manager, export, conversion,
// transfer, pick, reject, the group entries, the compare panes and the trash, acting on the right-clicked
// photo or, when it is selected, on every selected photo the strip shows (in strip order). Entries that
// need a file are disabled when no target's file exists; pieces another part builds (Open With,
// transfer, groups, trash) are left out while that part offers none. Editing in Lightroom is not here:
// it starts from the inspector's file section. Main thread.
namespace FilmstripContextMenu {
// The targets, in strip order; never empty.
std::vector<ShootingFilmstripItem> targets(const ShootingFilmstripItem& item,
                                           const std::vector<ShootingFilmstripItem>& visible,
                                           const std::set<std::string>& selectedIDs);
void fill(QMenu& menu, ShootingLiveViewContext& context,
          const std::shared_ptr<ShootingFilmstripModelView>& model, const ShootingFilmstripItem& item,
          const std::vector<ShootingFilmstripItem>& visible);
}  // namespace FilmstripContextMenu

}  // namespace kelmora
