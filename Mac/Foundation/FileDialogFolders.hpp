#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelmora {

class Defaults;

// Where a file dialog opens. Left to itself a dialog opens in the process's working folder, which means
// nothing to the user; it opens instead in the last folder chosen for the same purpose ("import",
// "exportOriginals", …) while that folder still exists, else in the Pictures folder, else in the home
// folder. Purposes are remembered in `defaults` under "fileDialogFolder.<purpose>". Main thread.
namespace FileDialogFolders {

std::filesystem::path startFolder(Defaults& defaults, std::string_view purpose);
// Remembers the folder of what was chosen: a chosen folder itself, or the folder of a chosen file.
void remember(Defaults& defaults, std::string_view purpose, const std::filesystem::path& chosen);

// The same over the standard defaults, for the dialogs of the application.
std::filesystem::path startFolder(std::string_view purpose);
void remember(std::string_view purpose, const std::filesystem::path& chosen);

}  // namespace FileDialogFolders
}  // namespace kelmora
