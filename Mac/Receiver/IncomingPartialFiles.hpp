#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kelmora {

// The hidden names received files are written under until they are whole and synced, and the removal
// of such files that an earlier process left when it was killed.
//
// A file that will be "IMG_1.HEIC" is written as ".kelmora-partial-" + 16 hex digits of the SHA-256 of
// "IMG_1.HEIC" in the same folder, and only its never-replace move to the final name makes it visible.
// Every writer of this program creates that partial name (O_EXCL) before it takes the final name, so
// the partial name is also the claim of the final name, between threads and between processes. No
// received name ever starts with a dot (IncomingFileWriterSanitize), so a partial name never meets
// one; file managers and the receive views do not show dot files.
//
// A partial file is "ours and left behind" when it has that name form, is a regular file owned by this
// user and was last modified before this process started: a file being written now by this process is
// newer. Thread-safe.
namespace IncomingPartialFiles {

inline constexpr std::string_view prefix = ".kelmora-partial-";

// The partial name of `finalName`.
std::string partialName(std::string_view finalName);

// Calls `visit` with the name of each entry of the folder open at `folderFd` ("." and ".." included),
// through a descriptor of its own so `folderFd` stays open and its position untouched. Nothing when the
// folder cannot be listed.
void forEachEntryName(int folderFd, const std::function<void(const char* name)>& visit);
// Whether `name` has the partial name form.
bool isPartialName(std::string_view name) noexcept;

// Removes the partial files an earlier process left in the folder open at `folderFd` (`folder` is its
// path, for the fault seam's `unlink` and the log). Returns how many.
std::size_t removeLeftBehind(int folderFd, const std::filesystem::path& folder);

// The same, once per folder (by device, inode and birth time) in the life of the process: what the writer
// calls before it first uses a folder, and what the start-up calls for the folders it knows. Later calls for
// a folder already done return at once, so a partial file this process made is never looked at.
void removeLeftBehindOnce(int folderFd, const std::filesystem::path& folder);

// removeLeftBehindOnce for `folder` and each folder directly inside it (event subfolders), never
// following a link. A folder that is missing or cannot be opened is passed over. Blocks; runs off the
// main queue.
void removeLeftBehindIn(const std::filesystem::path& folder);

}  // namespace IncomingPartialFiles

}  // namespace kelmora
