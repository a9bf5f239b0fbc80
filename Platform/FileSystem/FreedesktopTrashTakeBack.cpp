/*
 * Undoes a move into the Trash in a fixed order: rename the item out, sync the folder it entered,
 * sync the one it left, then delete its info file. Errors up to the second sync are returned,
 * while later ones are only logged.
 */
#include "Platform/FileSystem/FreedesktopTrashTakeBack.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {

namespace fs = std::filesystem;

std::expected<void, FileSystemError> FreedesktopTrashTakeBack::takeBack(const fs::path& inTrash,
                                                                        const fs::path& original) {
  const fs::path files = inTrash.parent_path();
  // The info folder is derived from this parent, so any other layout is refused before anything
  // moves.
  if (files.filename() != "files") return std::unexpected(FileSystemError::unsafeName);
  struct stat info {};
  // lstat does not follow links, so a trashed symbolic link counts as present even when its target
  // is gone.
  if (::lstat(inTrash.c_str(), &info) != 0) return std::unexpected(fileSystemErrorFromErrno(errno));
  if (auto moved = FileSystem::moveNoReplace(inTrash, original); !moved) return moved;
  // The item is back once its new name is durable on both sides; only then does its info file go.
  if (auto synced = FileSystem::syncDirectory(original.parent_path()); !synced) return synced;
  if (auto synced = FileSystem::syncDirectory(files); !synced) return synced;
  const fs::path infoFolder = files.parent_path() / "info";
  // For T/files/a.txt this gives T/info/a.txt.trashinfo.
  const fs::path infoFile = infoFolder / (inTrash.filename().native() + ".trashinfo");
  auto removed = FileSystem::remove(infoFile);
  // The sync result reuses the variable, so the one log call below covers a failed delete and a
  // failed sync.
  if (removed) removed = FileSystem::syncDirectory(infoFolder);
  if (!removed) {
    static const Logger logger("app.kelmora", "trash");
    logger.error("TRASH info file not removed after take-back",
                 {logPublic("error", toString(removed.error()))});
  }
  return {};
}

}  // namespace kelmora
