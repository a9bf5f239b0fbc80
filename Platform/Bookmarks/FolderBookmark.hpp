#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace kelmora {

// Why a bookmark could not be made or resolved.
enum class BookmarkError {
  notFound,    // nothing exists at the recorded path (the folder moved away or vanished)
  malformed,   // the data is not a bookmark of ours
  unreadable,  // the target could not be examined (permissions, I/O)
};

std::string_view toString(BookmarkError error) noexcept;

// What a bookmark resolves to. `stale` is true when something exists at the recorded path but it is not
// the item the bookmark was made for (another device/inode or another file system): the caller should
// make a new bookmark once it has checked that the folder is the one it expects.
struct ResolvedBookmark {
  std::filesystem::path path;
  bool stale = false;
};

// The stand-in for the platform's folder bookmarks: opaque bytes holding the absolute path, the
// device/inode pair and the file-system id of a folder or file. There is no capability behind it on
// Linux, so "security scope" is a no-op and a bookmark grants nothing by itself; callers that act on a
// resolved folder still check that it holds what they expect. Pure functions, thread-safe, blocking
// (one stat/statvfs each).
namespace FolderBookmark {

// Records `path` (made absolute and symlink-resolved). Fails with notFound when nothing is there.
std::expected<std::vector<std::uint8_t>, BookmarkError> create(const std::filesystem::path& path);

// Resolves bookmark data made by create. Fails with malformed for foreign data and notFound when the
// recorded path no longer exists.
std::expected<ResolvedBookmark, BookmarkError> resolve(std::span<const std::uint8_t> data);

}  // namespace FolderBookmark

}  // namespace kelmora
