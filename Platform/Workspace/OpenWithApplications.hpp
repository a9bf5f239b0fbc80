#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// An application that can open a file, as the desktop's application database (GIO) lists it.
struct OpenWithApplication {
  std::filesystem::path desktopFile;  // its desktop entry, the application's identity
  std::string desktopID;              // "org.gnome.eog.desktop"
  std::string name;                   // the display name, localised as the desktop shows it
  std::string iconName;               // a theme icon name or an icon file's path; empty without one
  friend bool operator==(const OpenWithApplication&, const OpenWithApplication&) = default;
};

// The desktop's applications by file type, and launching them. Types are the shared-mime-info types of
// the files (by content and name); defaults and associations come from the mimeapps.list files and
// desktop entries of the XDG folders (read as they were when the process first asked). Launches hand the
// files over as an argument vector, each file one argument, with the entry's field codes expanded (or by
// D-Bus activation for entries that ask for it); no shell ever sees a file name.
//
// Any thread; each call reads the database afresh (nothing cached here) and returns quickly: a launch
// starts the application and does not wait for it.
namespace OpenWithApplications {

// The shared-mime-info type of an existing file ("image/jpeg", "inode/directory"); none when the file
// cannot be read.
std::optional<std::string> contentType(const std::filesystem::path& file);

struct ForFile {
  std::optional<OpenWithApplication> defaultApplication;
  // Every application for the file's type, in the database's order (the default among them as a rule).
  std::vector<OpenWithApplication> all;
};
// None when no file exists at the path.
std::optional<ForFile> applications(const std::filesystem::path& file);

// The desktop entry at a path, when it is an application that can be launched.
std::optional<OpenWithApplication> application(const std::filesystem::path& desktopFile);

// Starts the entry's application with the files; false when the entry is no application or the launch
// was refused.
bool launch(const std::vector<std::filesystem::path>& files, const std::filesystem::path& desktopFile);

// Opens the file, or shows the folder, with its type's default application; false when there is none
// or it could not be started.
bool openWithDefault(const std::filesystem::path& file);

}  // namespace OpenWithApplications

}  // namespace kelmora
