#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// Why a bookmark could not be made or resolved.
enum class BookmarkError {
  notFound,      // nothing exists at the recorded place (the folder moved away or vanished)
  volumeAbsent,  // the volume the folder lives on is not mounted now (an unplugged disk, a lost share)
  unreachable,   // the volume is there but does not answer now (I/O error, busy, a network fault)
  malformed,     // the data is not a bookmark of ours
  unreadable,    // the target could not be examined (permissions and anything else)
};

std::string_view toString(BookmarkError error) noexcept;

// What a bookmark resolves to. `stale` is true when the folder found is not where or what the bookmark
// recorded: its volume is mounted at another place now (the path was rebased), or something else
// exists at the recorded path (another device/inode). The caller should make a new bookmark once it
// has checked that the folder is the one it expects.
struct ResolvedBookmark {
  std::filesystem::path path;
  bool stale = false;
};

// The volume a bookmark was made on, as far as it recorded one.
struct BookmarkVolume {
  std::string id;     // see VolumeIdentity
  std::string label;  // may be empty
  std::filesystem::path mountPoint;
  std::filesystem::path relativePath;  // of the folder, from the mount point
};

// The stand-in for the platform's folder bookmarks: opaque bytes holding the absolute path, the
// device/inode pair and the file-system id of a folder or file, and the volume it lives on (its udev
// UUID or source, label, mount point and the path below that), so that a folder on a disk that is
// unplugged is told apart from one that is gone, and found again when the disk comes back at another
// mount point. There is no capability behind it on Linux, so "security scope" is a no-op and a
// bookmark grants nothing by itself. Pure functions, thread-safe, blocking (a few stats and one read of
// the mount table each). Bookmarks made before volumes were recorded still resolve, by path.
namespace FolderBookmark {

// Records `path` (made absolute and symlink-resolved). Fails with notFound when nothing is there.
std::expected<std::vector<std::uint8_t>, BookmarkError> create(const std::filesystem::path& path);

// Resolves bookmark data made by create: malformed for foreign data, volumeAbsent when its volume is
// not mounted, notFound when the volume is there but the folder is not.
std::expected<ResolvedBookmark, BookmarkError> resolve(std::span<const std::uint8_t> data);

// The volume recorded in the data; none for foreign data and for bookmarks without one.
std::optional<BookmarkVolume> volume(std::span<const std::uint8_t> data);

// True when `error` says the folder may come back by itself (try again later), false when the
// bookmark can never work again.
bool isTemporary(BookmarkError error) noexcept;

}  // namespace FolderBookmark

}  // namespace kelmora
