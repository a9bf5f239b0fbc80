#include "Platform/FileSystem/FreedesktopTrash.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

std::unexpected<FileSystemError> trashFailure(int error) {
  return std::unexpected(fileSystemErrorFromErrno(error));
}

// $XDG_DATA_HOME, or ~/.local/share: the folder of the home Trash.
fs::path dataHome() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  return fs::path(home && home[0] == '/' ? home : "/") / ".local/share";
}

std::optional<struct stat> statOf(const fs::path& path, bool followLinks) {
  struct stat info {};
  const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (result != 0) return std::nullopt;
  return info;
}

// The nearest folder at or above `path` that exists: where a Trash not made yet would be made.
fs::path nearestExisting(fs::path path) {
  while (!statOf(path, true) && path.has_relative_path()) path = path.parent_path();
  return path;
}

// A folder of this user's, not a link to one (the home Trash may be a link the user made).
bool isOwnFolder(const fs::path& folder, bool followLinks) {
  const auto info = statOf(folder, followLinks);
  return info && S_ISDIR(info->st_mode) && info->st_uid == ::getuid();
}

// A Trash folder that exists as the user's and whose "files" and "info" may be written (or made), or
// one that may be made where it is missing. Asks the seam as the move would: an open of a folder it
// writes in, a mkdir of a folder it makes.
bool canTake(const fs::path& trash, bool followLinks) {
  if (!statOf(trash, followLinks)) {
    return errno == ENOENT && FileSystemFaults::check(FileOperation::mkdir, trash) == 0 &&
           FileSystem::canCreateFilesIn(nearestExisting(trash.parent_path()));
  }
  if (!isOwnFolder(trash, followLinks) || !FileSystem::canCreateFilesIn(trash)) return false;
  for (const char* part : {"files", "info"}) {
    const fs::path folder = trash / part;
    if (statOf(folder, false) && (!isOwnFolder(folder, false) || !FileSystem::canCreateFilesIn(folder)))
      return false;
  }
  return true;
}

// The top folder of the volume that holds `folder` (a real path): the highest folder above it on the
// same device.
fs::path topFolder(fs::path folder, dev_t device) {
  while (folder.has_relative_path()) {
    const auto above = statOf(folder.parent_path(), true);
    if (!above || above->st_dev != device) break;
    folder = folder.parent_path();
  }
  return folder;
}

// Every byte but the unreserved ones and "/" as %XX, as the info file's Path wants it.
std::string percentEncoded(std::string_view path) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                       c == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string localDeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &parts);
  return std::string(text.data(), length);
}

// The `index`-th name the item may take in the Trash: its own, then "stem-2.ext", "stem-3.ext", ...
std::string trashedName(const std::string& name, int index) {
  if (index == 1) return name;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return FileSystem::defaultNaming(name, "", index);
  return FileSystem::defaultNaming(std::string_view(name).substr(0, dot),
                                   std::string_view(name).substr(dot + 1), index);
}

constexpr int kMaxNameAttempts = 10000;

const Logger& trashLog() {
  static const Logger logger("app.kelmora", "trash");
  return logger;
}

// Takes back the info file of an item that did not move; the caller reports the move's own error. An info
// file that cannot be taken back names nothing in "files", which a Trash reader passes over, and its name
// is never claimed again, so it is logged and left.
void discardInfo(const fs::path& infoFile) {
  if (auto removed = FileSystem::remove(infoFile); !removed)
    trashLog().error("TRASH info file not taken back", {logPublic("error", toString(removed.error()))});
}

// Makes a rename between two folders durable: the folder the item went into first, then the one it left,
// so that a crash between the two syncs can leave the item in both folders, never in neither. The move
// has taken effect by then and is not undone: a sync that fails only leaves its durability unconfirmed,
// which is logged.
void syncBothSides(const fs::path& into, const fs::path& leftFrom) {
  for (const fs::path& folder : {into, leftFrom}) {
    if (auto synced = FileSystem::syncDirectory(folder); !synced)
      trashLog().error("TRASH folder not synced after a move",
                       {logPublic("error", toString(synced.error()))});
  }
}

fs::path folderHolding(const fs::path& path) {
  const fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

std::expected<FreedesktopTrash::Place, FileSystemError> FreedesktopTrash::placeFor(const fs::path& path) {
  if (!statOf(path, false)) return trashFailure(errno);
  std::error_code error;
  // The item's folder as the kernel sees it: a link on the way may lead to another volume.
  const fs::path folder = fs::canonical(fs::absolute(path, error).parent_path(), error);
  if (error) return trashFailure(error.value());
  const auto folderInfo = statOf(folder, true);
  if (!folderInfo) return trashFailure(errno);

  const fs::path home = dataHome() / "Trash";
  const auto homeInfo = statOf(nearestExisting(home), true);
  if (homeInfo && homeInfo->st_dev == folderInfo->st_dev && canTake(home, true)) return Place{home, {}};

  const fs::path top = topFolder(folder, folderInfo->st_dev);
  const std::string uid = std::to_string(::getuid());
  const fs::path shared = top / ".Trash";
  // An administrator's Trash counts only as a real folder with the sticky bit, so that no user can take
  // another's folder in it away.
  if (const auto info = statOf(shared, false); info && S_ISDIR(info->st_mode) && (info->st_mode & S_ISVTX)) {
    if (canTake(shared / uid, false)) return Place{shared / uid, top};
  }
  if (const fs::path own = top / (".Trash-" + uid); canTake(own, false)) return Place{own, top};
  return std::unexpected(FileSystemError::unsupported);
}

std::expected<fs::path, FileSystemError> FreedesktopTrash::move(const fs::path& path) {
  if (!statOf(path, false)) return trashFailure(errno);
  // The move into the Trash is a rename: the seam's rename faults stand for a Trash that refuses the item.
  if (int fault = FileSystemFaults::check(FileOperation::rename, path)) return trashFailure(fault);
  auto place = placeFor(path);
  if (!place) return std::unexpected(place.error());
  const bool home = place->relativeTo.empty();
  for (const fs::path& folder : {place->trash / "files", place->trash / "info"}) {
    if (auto made = FileSystem::createDirectories(folder, 0700); !made) return std::unexpected(made.error());
  }
  // Made just now or found: either way it must still be the user's own and no link.
  if (!isOwnFolder(place->trash, home)) return std::unexpected(FileSystemError::permission);

  std::error_code error;
  const fs::path original =
      fs::canonical(fs::absolute(path, error).parent_path(), error) / fs::absolute(path).filename();
  if (error) return trashFailure(error.value());
  const fs::path named = home ? original : original.lexically_relative(place->relativeTo);
  const std::string info =
      "[Trash Info]\nPath=" + percentEncoded(named.native()) + "\nDeletionDate=" + localDeletionDate() + "\n";

  const std::string name = original.filename().native();
  for (int index = 1; index <= kMaxNameAttempts; ++index) {
    const std::string candidate = trashedName(name, index);
    const fs::path infoFile = place->trash / "info" / (candidate + ".trashinfo");
    auto claimed = FileSystem::createExclusive(infoFile, 0600);
    if (!claimed && claimed.error() == FileSystemError::exists) continue;
    if (!claimed) return std::unexpected(claimed.error());
    auto written = claimed->write(info);
    if (written) written = claimed->sync();
    if (written) written = claimed->close();
    // The info file is what tells a file manager where to restore the item: its name is made durable
    // before the item moves, so a crash never leaves a trashed item that nothing says how to restore.
    if (written) written = FileSystem::syncDirectory(place->trash / "info");
    if (!written) {
      discardInfo(infoFile);
      return std::unexpected(written.error());
    }
    const fs::path inTrash = place->trash / "files" / candidate;
    auto moved = FileSystem::moveNoReplace(path, inTrash, FileSystem::FolderSync::byCaller);
    if (moved) {
      syncBothSides(place->trash / "files", folderHolding(original));
      return inTrash;
    }
    discardInfo(infoFile);
    if (moved.error() != FileSystemError::exists) return std::unexpected(moved.error());
  }
  return std::unexpected(FileSystemError::exists);
}

std::expected<void, FileSystemError> FreedesktopTrash::restore(const fs::path& inTrash, const fs::path& to) {
  if (auto moved = FileSystem::moveNoReplace(inTrash, to, FileSystem::FolderSync::byCaller); !moved)
    return moved;
  syncBothSides(folderHolding(to), folderHolding(inTrash));
  // The info file goes only once the item is durably back: a crash in between leaves an info file that
  // names nothing in "files", which a Trash reader passes over, never an item no info file describes.
  const fs::path files = folderHolding(inTrash);
  if (files.filename() != "files") return {};
  const fs::path info = files.parent_path() / "info";
  const fs::path infoFile = info / (inTrash.filename().native() + ".trashinfo");
  if (auto removed = FileSystem::remove(infoFile); !removed) {
    if (removed.error() != FileSystemError::notFound)
      trashLog().error("TRASH info file of a restored item left",
                       {logPublic("error", toString(removed.error()))});
    return {};
  }
  if (auto synced = FileSystem::syncDirectory(info); !synced)
    trashLog().error("TRASH info folder not synced after a restore",
                     {logPublic("error", toString(synced.error()))});
  return {};
}

}  // namespace kelmora
