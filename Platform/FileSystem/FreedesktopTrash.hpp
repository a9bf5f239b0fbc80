#pragma once

#include <expected>
#include <filesystem>

#include "Platform/FileSystem/FileSystemError.hpp"

namespace kelmora {

// The freedesktop Trash (version 1.0 of its layout) of one file or folder, reached through FileSystem's
// moveToTrash and trashFor. An item always goes to a Trash on its own file system, so the move is one
// rename, never a copy: the home Trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) when the item lies
// where that Trash lies, else its volume's, in the volume's top folder: "$topdir/.Trash/$uid" when an
// administrator made "$topdir/.Trash" (a real folder, not a link, with the sticky bit), else
// "$topdir/.Trash-$uid". A Trash folder of another owner, or a link, is never used. Where none of these
// can take it (the volume has no Trash and no right to make one) the item has no Trash. Blocking, any
// thread, no state.
class FreedesktopTrash {
 public:
  // Where an item goes: the Trash folder (holding "files" and "info"), and the folder the "Path" of its
  // info file is written relative to (the volume's top folder), or none for the home Trash, whose info
  // files name absolute paths.
  struct Place {
    std::filesystem::path trash;
    std::filesystem::path relativeTo;
    bool operator==(const Place&) const = default;
  };

  // The Trash that would take `path`, creating nothing: a Trash folder not made yet counts when its
  // parent may be written (FileSystem::canCreateFilesIn, so the fault seam can stand for a volume that
  // refuses). `unsupported` when none can; notFound when nothing is at `path`.
  static std::expected<Place, FileSystemError> placeFor(const std::filesystem::path& path);

  // Moves `path` into the Trash placeFor names, making that Trash (owner-only) when it is not there yet.
  // First claims "info/<name>.trashinfo" (O_EXCL) and writes it synced: the item's original path,
  // percent-encoded, and the local date and time of the deletion. Then moves the item to "files/<name>"
  // without replacing anything, and syncs that folder. <name> is the item's own name, or "stem-2.ext",
  // "stem-3.ext", ... when taken. A failed move takes its info file back. After the move it syncs "files",
  // then the folder the item left, so a crash cannot undo the move behind an info file that names nothing
  // (a sync that fails is logged; the item has moved all the same). Returns the item's path inside the
  // Trash.
  [[nodiscard]] static std::expected<std::filesystem::path, FileSystemError> move(
      const std::filesystem::path& path);

  // Puts an item `move` trashed back at `to` without replacing anything there, syncs the folder it went
  // back into, then the one it left, and only then removes its info file (when `inTrash` lies in a
  // Trash's "files") and syncs "info". Fails as FileSystem::moveNoReplace does, leaving the item and its
  // info file in the Trash; a sync or an info file removal that fails afterwards is logged.
  [[nodiscard]] static std::expected<void, FileSystemError> restore(const std::filesystem::path& inTrash,
                                                                    const std::filesystem::path& to);
};

}  // namespace kelmora
