#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// Handing photo files to other applications. Called on the main queue; the system's side runs on a
// serial queue of its own and every answer comes back on the main queue, never from inside the call.
namespace ShootingFileOpen {

enum class OpenError { missingFile, failed };

// An application the chooser offers: a desktop entry and its name.
struct Application {
  std::filesystem::path url;  // the desktop entry
  std::string name;
  friend bool operator==(const Application&, const Application&) = default;
};

// The system's opener as open() uses it (Platform/Workspace's SystemWorkspace by default; tests put
// their own). Each member blocks and is called on the opener's queue.
struct Workspace {
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& file)> defaultApplication;
  std::function<bool(const std::vector<std::filesystem::path>& files,
                     const std::filesystem::path& application)>
      openWith;
  std::function<bool(const std::filesystem::path& file)> openPlain;
};
Workspace systemWorkspace();

// Opens the files that exist: all with `application`, or, without one, each with its default
// application, one launch per application, and those without one one by one (stopping at the first
// refusal). The completion runs once on the main queue: missingFile when no file exists, failed when a
// launch was refused (the last failing batch decides), none on success.
void open(const std::vector<std::filesystem::path>& files,
          const std::optional<std::filesystem::path>& application,
          std::function<void(std::optional<OpenError>)> completion, Workspace workspace = systemWorkspace());

// The chooser's list: every shown application of this computer, by name. Blocking (reads folders).
std::vector<Application> applications();

// Shows the files selected in the file manager; returns at once.
void reveal(const std::vector<std::filesystem::path>& files);

}  // namespace ShootingFileOpen

}  // namespace kelmora
