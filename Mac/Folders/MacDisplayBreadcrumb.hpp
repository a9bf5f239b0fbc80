#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/Volumes/MountTable.hpp"

namespace kelmora {

// A folder of this computer as the user sees its place: the volume's name first, then the folders down
// to the folder itself, joined by " › ". Plumbing never shows: /proc, /sys, /run, /dev, /var, the
// removable-media roots and every mount point are left out, and a name that looks like a path is
// dropped. The volume's name is its udev label, else the name of its mount point; the root file system
// (and everything under /home) is named by its label, else by the computer's name as the user gave it
// (the name phones see), else by the host name. When nothing usable is left, the folder's own display
// name stands in. Stateless: every call reads the mount table and the name again; nothing is cached or
// logged. Any thread.
namespace MacDisplayBreadcrumb {

// What a chain is made from; `current()` reads this computer's.
struct Sources {
  MountTable mounts;
  std::string computerName;  // MacIdentity's display name
  std::string hostName;
  std::string userName;  // whose folders below /media and /run/media are not shown
  static Sources current();
};

// The computer's name as `Sources::current()` reads it, without the mount table: what a view that keeps
// its breadcrumbs compares to know when they need making again.
std::string computerName();

std::string make(const std::filesystem::path& folder);
std::string make(const std::filesystem::path& folder, const Sources& sources);
// For a stored path, or a breadcrumb made earlier (returned as it is); empty for a blank text.
std::string makeForPath(std::string_view text);
std::string makeForPath(std::string_view text, const Sources& sources);
// `parent` extended by one child's name (the parent alone when it already ends with that name).
std::string appending(std::string_view parent, std::string_view childDisplayName);

}  // namespace MacDisplayBreadcrumb

}  // namespace kelmora
