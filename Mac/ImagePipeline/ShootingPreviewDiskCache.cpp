/*
 * Keeps JPEG previews on disk, each with a one-line text file of facts about its original, in one
 * folder per shooting. Reads and writes check the entry name before they build a path from it, and
 * writes also ask the shared folder() object whether they may go ahead. Hits, finished writes and
 * removals all go through that object, so its bookkeeping follows the files. readMeta is the
 * exception: it reads the file directly and does not mark the entry as used; lookup does that.
 */
#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"

#include <charconv>
#include <vector>

#include "Mac/ImagePipeline/ShootingDiskCacheFolder.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora::ShootingPreviewDiskCache {

namespace fs = std::filesystem;

namespace {

// A meta file is one short line; anything much longer is not ours.
constexpr std::size_t kMaxMetaBytes = 4096;

// Appends the extension as plain text. A path's replace_extension would cut an identity at its
// last dot, turning "a.b" into "a.jpg" instead of "a.b.jpg".
std::string named(std::string_view identity, std::string_view extension) {
  std::string name(identity);
  name += extension;
  return name;
}

// from_chars takes a leading minus but no plus, so one plus is stripped here. "+-5" has to be
// refused by hand, since the remaining "-5" would parse; "++5" and a lone "+" fail in from_chars
// itself.
std::optional<std::int64_t> decimal(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') {
    piece.remove_prefix(1);
    if (!piece.empty() && piece.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // The end check refuses trailing characters, as in "12x"; the error check covers empty pieces
  // and values beyond 64 bits.
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

}  // namespace

fs::path root() {
  return Paths::cacheDirectory() / "ShootingPreviews";
}

ShootingDiskCacheFolder& folder() {
  // Never destroyed: loaders on background queues may still use it during exit.
  static auto* cache = new ShootingDiskCacheFolder(root, ShootingDiskCacheTunables::kPreviewCacheBytes);
  return *cache;
}

fs::path file(const UUID& sessionID, std::string_view identity) {
  return root() / sessionID.string() / named(identity, ".jpg");
}

fs::path metaFile(const UUID& sessionID, std::string_view identity) {
  return root() / sessionID.string() / named(identity, ".meta");
}

// The field order must stay the same as in parseMeta, which tells the numbers apart by position
// alone: 6000, 4000, 1, 52428800 becomes "6000 4000 1 52428800" and a line feed.
std::string formatMeta(const Meta& meta) {
  return std::to_string(meta.width) + " " + std::to_string(meta.height) + " " +
         std::to_string(meta.orientation) + " " + std::to_string(meta.bytes) + "\n";
}

std::optional<Meta> parseMeta(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // start may equal the text's size when the text ends in a separator; the search then finds
  // nothing, no piece is added and the loop breaks. "6000 4000" and a line feed thus gives two
  // pieces and is refused below.
  while (start <= text.size() && pieces.size() < 4) {
    const std::size_t stop = text.find_first_of(" \n", start);
    const std::size_t end = stop == std::string_view::npos ? text.size() : stop;
    if (end > start) pieces.push_back(text.substr(start, end - start));
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
  if (pieces.size() < 4) return std::nullopt;
  std::int64_t values[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto value = decimal(pieces[i]);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return Meta{values[0], values[1], values[2], values[3]};
}

std::optional<Meta> readMeta(const UUID& sessionID, std::string_view identity) {
  if (!ShootingDiskCacheFolder::isEntryName(named(identity, ".meta"))) return std::nullopt;
  auto text = FileSystem::readTextFile(metaFile(sessionID, identity), kMaxMetaBytes);
  if (!text) return std::nullopt;
  return parseMeta(*text);
}

// The returned path holds nothing open: an eviction or removal may delete the file before the
// caller opens it.
std::optional<fs::path> lookup(const UUID& sessionID, std::string_view identity) {
  if (!ShootingDiskCacheFolder::isEntryName(named(identity, ".jpg"))) return std::nullopt;
  fs::path path = file(sessionID, identity);
  if (!folder().noteHit(path)) return std::nullopt;
  return path;
}

bool write(const UUID& sessionID, std::string_view identity, const ImageBitmap& preview) {
  if (!ShootingDiskCacheFolder::isEntryName(named(identity, ".jpg")) || !folder().mayWrite()) return false;
  const fs::path path = file(sessionID, identity);
  // The store also reports success when another writer has already put this entry in place, so
  // true means that a preview is there, not that these pixels were saved.
  if (!ShootingThumbnailStore::write(preview, path)) return false;
  folder().noteWritten(path);
  return true;
}

bool writeMeta(const UUID& sessionID, std::string_view identity, const Meta& meta) {
  if (!ShootingDiskCacheFolder::isEntryName(named(identity, ".meta")) || !folder().mayWrite()) return false;
  const fs::path path = metaFile(sessionID, identity);
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  // The old size must be read before the write, which replaces the file. A missing file or a
  // symbolic link counts as 0.
  const std::uint64_t previous = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
  if (!FileSystem::createDirectories(path.parent_path())) return false;
  if (!FileSystem::writeAtomically(path, formatMeta(meta))) return false;
  // A failed file_size returns the largest possible integer, so ec turns that into 0 before it
  // reaches the folder's accounting.
  folder().noteWritten(path, ec ? 0 : previous);
  return true;
}

void removePhoto(const UUID& sessionID, std::string_view photoID) {
  folder().removeMatching(root() / sessionID.string(), ShootingDiskCacheFolder::photoPrefix(photoID));
}

void removeSession(const UUID& sessionID) {
  folder().removeTree(root() / sessionID.string());
}

}  // namespace kelmora::ShootingPreviewDiskCache
