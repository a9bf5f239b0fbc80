#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// The applications "Open With" offers for photo files, and their order. Main queue (asks the
// desktop's application database on each call; nothing is cached, so a newly installed application
// shows the next time).
namespace ShootingOpenWithCatalog {

struct Compatible {
  std::string path;  // the application's desktop entry, normalised
  std::string name;
};

// The default application first (when given and not empty), then every other path of `compatible` by
// its name, in the user's language's order with numbers by value ("App 9" before "App 10"), equal names
// in their given order, each path once.
std::vector<std::string> ordered(const std::optional<std::string>& defaultPath,
                                 const std::vector<Compatible>& compatible);

struct Application {
  std::filesystem::path url;  // the desktop entry
  std::string name;
  std::string iconName;  // a theme icon name or an icon file; empty without one
  friend bool operator==(const Application&, const Application&) = default;
};

// The applications for the file's type, default first; empty when the file is gone.
std::vector<Application> applications(const std::filesystem::path& file);

// The applications that can open every file that exists: the first existing file's list, in its order,
// without those that some other file's type does not list. Empty when no file exists.
std::vector<Application> applicationsOpeningAll(const std::vector<std::filesystem::path>& files);

}  // namespace ShootingOpenWithCatalog

}  // namespace kelmora
