#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "Mac/Workspace/ShootingWorkspaceRemovalHost.hpp"

class QMenu;
class QToolButton;
class QWidget;

namespace kelmora {

class ShootingLiveViewContext;

// User text as a menu item's title: "&" stays a character instead of marking a shortcut.
QString shootingMenuItemText(std::string_view text);

// What the session menu asks of the view that shows it. Each is optional; an empty one leaves its
// entry out (rename, delete) or makes it do nothing (the folder entries).
struct ShootingSessionMenuActions {
  // Raises the rename alert with this draft (the session's custom title, or empty).
  std::function<void(const std::string& draft)> beginRename;
  // Raises the delete confirmation of the current session record.
  std::function<void()> requestDelete;
  // The destination folder of the open session, held until its release; none when unavailable.
  std::function<std::optional<ShootingHeldDestination>()> prepareDestination;
  // Shows a folder in the file manager; default: the system's opener, off the main queue.
  std::function<void(const std::filesystem::path& folder)> openFolder;
};

// The registry's `sessionMenu`: fills `menu` (cleared first) for the workspace's current session:
// rename; delete, when the index has a record of the session that the model lets go; the destination
// submenu (its label, open, change) unless a completed review has no destination to name. Call it each
// time the menu is about to show. Main thread.
void fillShootingSessionMenu(QMenu* menu, ShootingLiveViewContext& context,
                             ShootingSessionMenuActions actions = {});

// The header's actions button (an ellipsis in a circle, 28 by 24, no menu indicator) whose menu is
// filled by fillShootingSessionMenu each time it opens. Qt owns it through `parent`.
QToolButton* makeShootingSessionMenuButton(ShootingLiveViewContext& context, QWidget* parent,
                                           ShootingSessionMenuActions actions = {});
// The same button with its menu filled by `fill` (handed the cleared menu) each time it opens: the
// workspace header's, which reaches the session through its owner.
QToolButton* makeShootingSessionMenuButton(QWidget* parent, std::function<void(QMenu*)> fill);

}  // namespace kelmora
