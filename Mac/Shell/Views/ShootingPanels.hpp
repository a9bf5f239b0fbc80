#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/Shell/MacMainWindowModel.hpp"

class QWidget;

// The panels the shooting and library actions ask for: each is a window-modal file dialog over `parent`
// (the main window when there is one), run to its end on the calling (main) thread, and answers none when
// the user cancels. A library is a folder named "<name>.kelmoralibrary"; the catalog judges what is
// chosen. Main thread only.
namespace kelmora::ShootingPanels {

// One folder (prompt "shooting.storage.locate"): the moved folder of a shooting.
std::optional<std::filesystem::path> chooseFolder(QWidget* parent);
// Where to create a new library package: the name field starts at "shooting.library.newName", the
// extension is added when it is missing (prompt "shooting.library.create").
std::optional<std::filesystem::path> chooseNewLibrary(QWidget* parent);
// An existing library package (prompt "shooting.library.open", or "shooting.library.chooseOther" for the
// package a shooting is copied into).
std::optional<std::filesystem::path> chooseLibrary(QWidget* parent, bool forTransfer = false);

// A chooser over the window that exists when it runs (the main window, else none).
using Chooser = std::function<std::optional<std::filesystem::path>()>;
Chooser overMainWindow(std::function<std::optional<std::filesystem::path>(QWidget*)> panel);

// Hands the panels to the main window's overview and to the receiver's live side.
void install(MacMainWindowModel::Environment& environment);
void install(ReceiverLiveSide::Environment& environment);

}  // namespace kelmora::ShootingPanels
