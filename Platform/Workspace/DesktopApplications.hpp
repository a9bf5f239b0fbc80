#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// One application as its freedesktop desktop entry describes it.
struct DesktopApplication {
  std::filesystem::path desktopFile;
  std::string
      desktopID;     // "org.gnome.eog.desktop": the file's path below its applications folder, "/" as "-"
  std::string name;  // Name= (the unlocalised one)
  std::vector<std::string> mimeTypes;
  friend bool operator==(const DesktopApplication&, const DesktopApplication&) = default;
};

// The desktop entries of this computer. Blocking (reads folders); any thread; nothing is cached.
namespace DesktopApplications {

// $XDG_DATA_HOME/applications (default ~/.local/share/applications), then each folder of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share) with "/applications".
std::vector<std::filesystem::path> applicationFolders();

// The entry of a .desktop file, when it is a shown application that can be started: [Desktop Entry]
// with Type=Application, a Name and an Exec, and neither Hidden=true nor NoDisplay=true.
std::optional<DesktopApplication> read(const std::filesystem::path& desktopFile, std::string desktopID);

// Every such application, each desktop ID once (the entry in an earlier folder hides a later one of
// the same ID, shown or not, so a user can mask a system entry), sorted by name.
std::vector<DesktopApplication> installed();

// The file of a desktop ID in the first folder that has it.
std::optional<std::filesystem::path> find(std::string_view desktopID);

}  // namespace DesktopApplications

}  // namespace kelmora
