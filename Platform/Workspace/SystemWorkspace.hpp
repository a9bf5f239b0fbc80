#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace kelmora {

// The system's opener: the desktop's application database (OpenWithApplications) and, for revealing, the
// file manager over the session bus. Opening starts an application and returns without waiting for it;
// revealing blocks on a child process for a few seconds at most: call it off the main queue. Files go
// over as an argument vector, never through a shell.
namespace SystemWorkspace {

// The desktop entry of the application that opens `file` by default, or none.
std::optional<std::filesystem::path> defaultApplication(const std::filesystem::path& file);
// Starts the application of `desktopFile` with `files`; false when the launcher refused.
bool openWith(const std::vector<std::filesystem::path>& files, const std::filesystem::path& desktopFile);
// Opens `file` with whatever the system opens it with; false when nothing could.
bool open(const std::filesystem::path& file);
// Shows the folder in the file manager the desktop opens folders with; false for no folder or when
// none could be started.
bool openFolder(const std::filesystem::path& folder);
// Shows the files selected in the file manager (FileManager1.ShowItems); without one, opens the
// first file's folder. False when neither worked.
bool reveal(const std::vector<std::filesystem::path>& files);

}  // namespace SystemWorkspace

}  // namespace kelmora
