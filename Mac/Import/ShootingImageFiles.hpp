#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// Which picked files an import takes, in which order, and the Live Photo identifier each carries.
// Stateless; the members that read files block and belong on the import queue.
namespace ShootingImageFiles {

// Still images an import takes (lower case); the videos are ShootingMediaRules::kVideoExtensions.
// Other RAW formats, HEIF without HEVC's name, and GIF are left out.
inline constexpr std::array<std::string_view, 7> kStillExtensions{"heic", "jpg",  "jpeg", "png",
                                                                  "tif",  "tiff", "dng"};

// True when the text after the name's last dot, lower-cased, is a still or video extension.
bool isMediaName(std::string_view filename);

// The media files of the picked files and folders. The picked items and each folder's entries are
// taken in the file manager's order of their names (letter case ignored, digit runs by value; equal
// names keep their order); a folder's media files stand at its place among its parent's entries.
// Inside folders, hidden entries (names beginning with ".") are skipped; a hidden file picked itself
// is kept. Links are followed, and each folder (device and inode) is walked once, so a link back to a
// parent ends there. A missing path or an unreadable folder gives nothing. Only regular files count.
std::vector<std::filesystem::path> mediaFiles(const std::vector<std::filesystem::path>& in);

// The Live Photo content identifier: a video's QuickTime content identifier (read for at most 2 s),
// a still's Apple maker-note media group identifier; trimmed, none when empty or absent.
std::optional<std::string> contentIdentifier(const std::filesystem::path& file);

}  // namespace ShootingImageFiles

}  // namespace kelmora
