#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "Platform/FileSystem/FileSystemError.hpp"

namespace kelmora {

// Puts a finished file at its final place without ever replacing a file there. Blocking, takes no lock,
// safe from any thread.
namespace LiveShootingDurableInstall {

enum class Method { moved, copied };
std::string_view rawValue(Method method);

// Moves `from` to `to` (renameat2 RENAME_NOREPLACE, or link + unlink); when the move fails (another file
// system), copies it exclusively, syncs it and removes the source (a source that cannot be removed does
// not fail the install). Fails with `exists` when anything is at `to` (both files stay as they were),
// or with the copy's error; the folder of `to` must exist.
std::expected<Method, FileSystemError> install(const std::filesystem::path& from,
                                               const std::filesystem::path& to);

}  // namespace LiveShootingDurableInstall

}  // namespace kelmora
