#pragma once

#include <functional>
#include <vector>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Shared/Overview/ShootingsOverviewSections.hpp"

class QMenu;

namespace kelmora {

// The menu of one overview row, the same behind its actions button and as its context menu: open,
// duplicate, move to a library, locate (only while its storage is away), show in the file manager,
// delete, and, for the live shooting, the note that it must end first. The live shooting cannot be
// duplicated, moved or deleted; an unreachable one cannot be shown. Deleting only asks for it.
struct ShootingRowActions {
  struct Callbacks {
    std::function<void()> open;
    std::function<void()> duplicate;
    std::function<void()> move;  // to a library still to be chosen
    std::function<void(const UUID& library)> moveToLibrary;
    std::function<void()> reveal;
    std::function<void()> locate;
    std::function<void()> deleteLive;
  };

  // Fills `menu` afresh for `row`; `libraries` are the catalog's entries in catalog order.
  static void fill(QMenu& menu, const ShootingsOverviewRow& row,
                   const std::vector<ShootingLibraryCatalog::Entry>& libraries, const Callbacks& callbacks);
};

}  // namespace kelmora
