#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora::ShootingOriginalExport {

// Why one original could not be copied out.
struct CopyError {
  enum class Kind { writeFailed, sourceMissing, destinationExists, cancelled };
  Kind kind = Kind::writeFailed;
  std::string description;  // the system's words, for writeFailed only
  bool operator==(const CopyError&) const = default;
};

// ".<fileName>.kelmora-export-<UPPER-CASE UUID>.tmp", a new random version-4 UUID per call (from a
// generator of the calling thread: the name must be fresh, not secret).
std::string temporaryCopyName(std::string_view fileName);

// Copies the file `from` into the folder `toDirectory` as `fileName`, never replacing or damaging what
// is there: the bytes are written, synced, under a hidden temporary name in that folder and moved to
// `fileName` only while that name is free (a name taken at the start is refused before anything is
// written; the move itself never replaces). A source that is a symbolic link is refused, so a link
// planted in a shooting cannot export a file from elsewhere, and so is one that is not a regular file,
// without waiting on it (a FIFO). After a failure nothing of this call is left (unless removing its
// temporary file failed too) and `fileName` was never written. With `folderSync` byCaller the folder is
// not synced after the move: a run that puts many files into one folder syncs it once
// (FileSystem::syncDirectory) before it reports them.
// Blocking; any thread; no state.
std::expected<void, CopyError> copyOriginal(const std::filesystem::path& from,
                                            const std::filesystem::path& toDirectory,
                                            std::string_view fileName,
                                            FileSystem::FolderSync folderSync = FileSystem::FolderSync::now);

}  // namespace kelmora::ShootingOriginalExport
