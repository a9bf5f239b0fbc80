#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <QString>

#include "Shared/Foundation/UUID.hpp"

class QMenu;
class QWidget;

namespace kelmora {

class ImageCaptureBackgroundShootingService;
class ShootingLiveViewContext;
struct LiveShootingMacGroup;

struct ShootingGroupMenuOptions {
  // Shows a message in the window's alert (the view's operation summary); without it a warning box
  // opens over the menu's window.
  std::function<void(const std::string& message)> showSummary;
};

// What the group menu's label reads for these photos: the one group they share, "unassigned", or
// "mixed"; photos the filmstrip does not list are left out.
QString shootingLiveGroupLabel(const ImageCaptureBackgroundShootingService& model,
                               const std::vector<LiveShootingMacGroup>& groups,
                               const std::set<std::string>& ids);

// Puts the photos into the group (none: out of every group) through the host's assign function and
// makes it undoable as "undo.group". The undo step restores exactly the photos whose group the
// assignment changed, so an assignment the host refused, or carried out only in part, never undoes a
// change that did not happen; when nothing changed no step is registered. Nothing while an undo or
// redo is applied, or without an undo manager. Main thread.
void assignLiveGroupUndoably(ShootingLiveViewContext& context, const std::set<std::string>& ids,
                             const std::optional<UUID>& groupID);

// The registry's `groupMenu`: fills `menu` (cleared first, titled by the label) with "unassigned", one
// entry per live group (names as plain text) and, when the host can create groups, "new group…",
// whose sheet creates a group holding the photos. Every entry is disabled without photos.
void fillShootingGroupMenu(QMenu* menu, ShootingLiveViewContext& context,
                           const std::set<std::string>& photoIDs, ShootingGroupMenuOptions options = {});

}  // namespace kelmora
