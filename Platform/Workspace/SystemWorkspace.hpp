#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace kelmora {

// The system's opener, through `gio` and the session bus. Every call blocks on a child process for a
// few seconds at most: call it off the main queue. Files go over as an argument vector.
namespace SystemWorkspace {

// The desktop entry of the application that opens `file` by default, or none.
std::optional<std::filesystem::path> defaultApplication(const std::filesystem::path& file);
// Starts the application of `desktopFile` with `files`; false when the launcher refused.
bool openWith(const std::vector<std::filesystem::path>& files, const std::filesystem::path& desktopFile);
// Opens `file` with whatever the system opens it with; false when nothing could.
bool open(const std::filesystem::path& file);
// Shows the files selected in the file manager (FileManager1.ShowItems); without one, opens the
// first file's folder. False when neither worked.
bool reveal(const std::vector<std::filesystem::path>& files);

}  // namespace SystemWorkspace

}  // namespace kelmora
