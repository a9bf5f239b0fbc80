#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

class DispatchQueue;

// The persistent JPEG thumbnail kept beside each original of a shooting: <container>/Thumbnails/<the
// overview thumbnail file name of the photo key>. Written once, never replaced, never left half-written.
namespace ShootingThumbnailStore {

// The long edge of a persistent thumbnail, in pixels.
inline constexpr int kFilmstripMaxPixel = 360;
// Lossy quality of every JPEG this store writes.
inline constexpr double kJpegQuality = 0.72;

// The thumbnail file of an original lying in a folder named exactly "Originals": the sibling
// "Thumbnails" folder plus the photo key's overview thumbnail name (one safe path component, whatever
// the key holds). None for an original in any other folder. Pure; touches no disk.
std::optional<std::filesystem::path> persistentFile(const std::filesystem::path& original,
                                                    std::string_view photoID);

// Queues the thumbnail write of `original` into `directory` on the store's serial queue and returns at
// once. The write runs only when the original exists, `directory` is an existing folder and no
// thumbnail is there yet; a failure is logged and leaves no file (an original or folder gone meanwhile
// is no failure).
void scheduleWrite(const std::filesystem::path& original, std::string_view photoID,
                   const std::filesystem::path& directory);
// scheduleWrite into the folder of persistentFile, when there is one.
void scheduleIfShootingOriginal(const std::filesystem::path& original, std::string_view photoID);

// Makes the thumbnail of `from` (a video's poster frame for a video extension, else the image's
// thumbnail) and writes it to `to` as JPEG (never replacing a file there). Blocking; false when no
// image could be made or written.
bool writeJPEG(const std::filesystem::path& from, const std::filesystem::path& to, int maxPixel);

// The image of `from` shrunk from its full pixels (shrink-on-load) to at most `maxPixel` on its long
// edge, upright; for a camera RAW its embedded preview, likewise. Null when no decoder makes one (also
// for videos). Blocking, any thread; nothing is cached.
ImageBitmapRef thumbnail(const std::filesystem::path& from, int maxPixel);
// The frame at time 0 of the video, turned as its track's display matrix says and fitted into
// `maxPixel` x `maxPixel`. Null when the frame cannot be read or the picture is larger than the
// decoder's source-pixel limit. Blocking, any thread.
ImageBitmapRef videoPoster(const std::filesystem::path& video, int maxPixel);
// Encodes `bitmap` as JPEG (no metadata) into `to`, creating its folder (a "Thumbnails" folder only
// inside an existing parent): written into a private partial file, synced, then moved onto `to` without
// replacing anything. True also when another writer put a file at `to` first. False on any failure,
// and then no partial file remains.
bool write(const ImageBitmap& bitmap, const std::filesystem::path& to);

// The serial queue the scheduled writes run on (tests flush it to wait for them).
DispatchQueue& queue();

}  // namespace ShootingThumbnailStore

}  // namespace kelmora
