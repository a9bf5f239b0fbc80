#pragma once

#include <expected>
#include <filesystem>

#include "Platform/FileSystem/FileSystemError.hpp"

namespace kelmora {

// Takes an item this process moved into a freedesktop Trash (FreedesktopTrash::move) back to where it
// was, as an undo of that move: one never-replace rename out of "files/<name>", both folders synced,
// then its "info/<name>.trashinfo" removed. Blocking, any thread, no state.
class FreedesktopTrashTakeBack {
 public:
  // `inTrash` is the path FreedesktopTrash::move returned, `original` where the item lay. Fails, moving
  // nothing, when the item is no longer in the Trash (notFound: the Trash was emptied or the user took
  // it out) or something now lies at `original` (exists). An info file that cannot be removed once the
  // item is back names nothing, which a Trash reader passes over: it is logged and the take-back holds.
  static std::expected<void, FileSystemError> takeBack(const std::filesystem::path& inTrash,
                                                       const std::filesystem::path& original);
};

}  // namespace kelmora
