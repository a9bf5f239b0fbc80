/*
 * Builds a readable chain of names from an absolute path. displayNames() picks a name for the
 * volume and then walks the path from the top, dropping the folders that should not show; make()
 * joins the result and falls back to simpler names when it still reads like a path. makeForPath()
 * first decides whether a text is a path at all, and appending() extends a finished chain without
 * touching the disk. The overloads without Sources take a new snapshot per call, so pass one
 * Sources along to name several folders from the same mount table.
 */
#include "Mac/Folders/MacDisplayBreadcrumb.hpp"

#include <unistd.h>

#include <array>
#include <optional>
#include <system_error>
#include <vector>

#include "Mac/Folders/FolderPathText.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Security/MacIdentity.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Folders/FilesFolderDisplayPath.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::MacDisplayBreadcrumb {

namespace fs = std::filesystem;
using FilesFolderDisplayPath::looksLikeRawPOSIXLocation;
using FilesFolderDisplayPath::separator;

namespace {

using FolderPathText::isInside;
using FolderPathText::standardized;

// Gives nothing for a text unfit to show, which lets callers go on to their next candidate.
std::optional<std::string> sanitizedComponent(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmingWhitespaceAndNewlines(*text);
  if (t.empty() || t == "/" || looksLikeRawPOSIXLocation(t) || t.find('/') != std::string::npos)
    return std::nullopt;
  return t;
}

// Only neighbours are merged: A, A, B, A becomes A, B, A.
std::vector<std::string> collapseAdjacentDuplicates(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) {
    if (out.empty() || out.back() != name) out.push_back(name);
  }
  return out;
}

// Linux keeps no localized names: a folder is shown by its own name.
std::optional<std::string> localizedComponentName(const std::string& path) {
  if (path == "/") return std::nullopt;
  return sanitizedComponent(fs::path(path).filename().string());
}

// System folders no user named, and the folders that only hold other users' or removable mounts.
bool shouldOmitFromDisplay(const std::string& path, const Sources& sources) {
  // Compared as whole paths, not as prefixes: /var is left out of the chain, but in /var/log the
  // part "log" still shows.
  static constexpr std::array<std::string_view, 9> hidden = {
      "/proc", "/sys", "/run", "/dev", "/var", "/media", "/mnt", "/run/media", "/run/user"};
  for (auto folder : hidden) {
    if (path == folder) return true;
  }
  const fs::path parent = fs::path(path).parent_path();
  if (parent == "/run/media" || parent == "/run/user")
    return true;  // a user's media folder, a session's runtime
  // Matches /run/user/1000/gvfs, whose grandparent is /run/user.
  if (parent.parent_path() == "/run/user" && fs::path(path).filename() == "gvfs") return true;
  return !sources.userName.empty() && path == "/media/" + sources.userName;
}

std::optional<std::string> bootVolumeLocalizedName(const Sources& sources) {
  // The label is taken only if the mount found is the root itself.
  if (const auto root = sources.mounts.mountFor("/"); root && standardized(root->mountPoint) == "/") {
    if (auto label = sanitizedComponent(sources.mounts.identify(*root).label)) return label;
  }
  if (auto name = sanitizedComponent(sources.computerName)) return name;
  return sanitizedComponent(sources.hostName);
}

// The root file system and the home folders carry the computer's own name, also when /home is a
// partition of its own; a disk mounted somewhere inside a home folder keeps its name.
bool shouldUseBootVolumeName(const std::string& path, const std::optional<std::string>& volumeDir) {
  // A path for which no mount was found is treated as lying on the computer's own disk.
  if (!volumeDir || *volumeDir == "/") return true;
  return isInside(path, "/home") && *volumeDir == "/home";
}

// Returns the volume's name followed by the visible folders. With no label on the root and the
// computer named "Studio", /home/anna/Docs gives Studio, home, anna, Docs. With a disk labelled
// "Card" mounted at /media/anna/CARD, its DCIM folder gives Card, DCIM.
std::vector<std::string> displayNames(const std::string& dir, const Sources& sources) {
  std::optional<std::string> volumeDir;
  std::optional<std::string> volumeLabel;
  if (const auto mount = sources.mounts.mountFor(dir)) {
    volumeDir = standardized(mount->mountPoint);
    volumeLabel = sources.mounts.identify(*mount).label;
  }
  std::optional<std::string> volumeName;
  const bool bootVolume = shouldUseBootVolumeName(dir, volumeDir);
  if (bootVolume) volumeName = bootVolumeLocalizedName(sources);
  if (!volumeName) volumeName = sanitizedComponent(volumeLabel);
  if (!volumeName && volumeDir) volumeName = localizedComponentName(*volumeDir);
  // Last resort for another disk with neither a usable label nor a usable mount point name: it
  // takes the computer's name.
  if (!volumeName) volumeName = bootVolumeLocalizedName(sources);

  std::vector<std::string> names;
  fs::path walked = "/";
  for (const auto& part : fs::path(dir).relative_path()) {
    walked /= part;
    const std::string c = standardized(walked);
    // Another disk's name stands for its mount point and for whatever the mount point lies in: a disk
    // mounted at /home/anna/Card shows as "Card › DCIM", as one under /media does. The computer's own
    // disks show their folders from the top, so /home reads the same on a partition of its own.
    if (shouldOmitFromDisplay(c, sources)) continue;
    // The arguments are reversed on purpose: this asks whether the mount point lies in the folder
    // being walked, so the mount point and its ancestors are skipped and the folders below it are
    // kept.
    if (!bootVolume && volumeDir && isInside(*volumeDir, c)) continue;
    if (auto name = localizedComponentName(c)) names.push_back(std::move(*name));
  }
  names = collapseAdjacentDuplicates(names);
  // A first folder that already bears the volume's name is not preceded by it again.
  if (volumeName && (names.empty() || names.front() != *volumeName)) names.insert(names.begin(), *volumeName);
  return collapseAdjacentDuplicates(names);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

}  // namespace

Sources Sources::current() {
  Sources sources;
  sources.mounts = MountTable::read();
  sources.computerName = MacIdentity::displayName();
  std::array<char, 256> host{};
  // The array starts zeroed and its last byte is never offered to gethostname, so even a cut-off
  // name ends in a NUL. On failure hostName stays empty, and sanitizedComponent() rejects it
  // later.
  if (::gethostname(host.data(), host.size() - 1) == 0) sources.hostName = host.data();
  if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') {
    sources.userName = user;
  } else {
    sources.userName = Paths::home().filename().string();
  }
  return sources;
}

std::string computerName() {
  return MacIdentity::displayName();
}

std::string make(const fs::path& folder) {
  return make(folder, Sources::current());
}

std::string make(const fs::path& folder, const Sources& sources) {
  const std::string dir = standardized(folder);
  const auto names = displayNames(dir, sources);
  const std::string whole = trimmingWhitespaceAndNewlines(joined(names));
  if (!whole.empty() && !looksLikeRawPOSIXLocation(whole)) return whole;
  // With fewer than two names there is no chain worth repairing, so the folder's own display name
  // is used.
  if (names.size() < 2) return MacTransferLocationStore::displayName(dir);
  std::vector<std::string> retained;
  for (const auto& name : names) {
    // Drops the names that contain a slash, and joins the others only if at least two remain.
    if (!name.starts_with('/') && name.find('/') == std::string::npos) retained.push_back(name);
  }
  if (retained.size() < 2) return MacTransferLocationStore::displayName(dir);
  return joined(retained);
}

std::string makeForPath(std::string_view text) {
  return makeForPath(text, Sources::current());
}

std::string makeForPath(std::string_view text, const Sources& sources) {
  const std::string t = trimmingWhitespaceAndNewlines(text);
  if (t.empty()) return {};
  // "Card › DCIM" comes back unchanged. A text without the separator, such as "Docs", is taken as
  // a path and completed from the working directory below.
  if (!looksLikeRawPOSIXLocation(t) && t.find(separator) != std::string::npos) return t;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(t), ec);
  return make(ec ? fs::path(t) : absolute, sources);
}

std::string appending(std::string_view parentText, std::string_view childDisplayName) {
  const std::string child = trimmingWhitespaceAndNewlines(childDisplayName);
  const std::string parent = trimmingWhitespaceAndNewlines(parentText);
  if (child.empty()) return parent;
  if (parent.empty()) return child;
  const auto last = parent.rfind(separator);
  const std::string lastPiece = trimmingWhitespaceAndNewlines(
      last == std::string::npos ? parent : parent.substr(last + separator.size()));
  // Adding "DCIM" to "Card › DCIM" changes nothing, in keeping with the merging of equal
  // neighbours in displayNames(). Only the last piece is compared, so "DCIM › Card" would be
  // extended.
  if (lastPiece == child) return parent;
  const std::string j = trimmingWhitespaceAndNewlines(parent + std::string(separator) + child);
  // If the joined text would read as a path, the child's name stands alone.
  return looksLikeRawPOSIXLocation(j) ? child : j;
}

}  // namespace kelmora::MacDisplayBreadcrumb
