#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"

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

// Runs a program found on PATH with an argument vector (never a shell) and waits for it; true when it exited
// with status 0. The reveals take one so that a test sees what would run.
using CommandRunner = std::function<bool(const std::vector<std::string>& argv)>;
// The reveals' default: ChildProcess, bounded by a few seconds so a wedged session bus cannot hold the
// caller.
bool runCommand(const std::vector<std::string>& argv);

// "file://" and the path, every byte outside the unreserved set and "/" percent-encoded, so no quote or
// comma is left to break a list of them.
std::string fileURI(const std::filesystem::path& path);

// Shows the files selected in the file manager (FileManager1.ShowItems over the session bus, run as `gdbus`);
// without one, opens the first file's folder (`xdg-open`, else the desktop's opener). False when nothing
// worked or for no files. Blocks on `run`: call it off the main queue.
bool reveal(const std::vector<std::filesystem::path>& files, const CommandRunner& run = runCommand);
// Shows the folder in the file manager (FileManager1.ShowFolders); without one, opens it as `reveal` opens
// its fallback folder. Blocks on `run` too.
bool revealFolder(const std::filesystem::path& folder, const CommandRunner& run = runCommand);

// The one serial queue ("app.kelmora.workspace.reveal") the application's reveals run on: one file
// manager call at a time, in the order they were asked, none on a thread of its own.
const DispatchQueue& revealQueue();
// `reveal` and `revealFolder` on revealQueue. Any thread; return at once, and nobody hears the outcome.
void revealInBackground(std::vector<std::filesystem::path> files, CommandRunner run = runCommand);
void revealFolderInBackground(std::filesystem::path folder, CommandRunner run = runCommand);

}  // namespace SystemWorkspace

}  // namespace kelmora
