#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

class DispatchQueue;

// A small JPEG of every photo as last developed (or white-balance corrected), kept inside its shooting
// (<shooting>/Thumbnails/Developed/<overview thumbnail name>, at most 512 pixels, quality 0.88) with a
// token file beside it ("<name>.token": "1\n<render key>\n"), so a reopened shooting shows the
// developed look without developing again. A thumbnail whose token names another render key counts as
// absent. Originals outside a folder named exactly "Originals" have none.
//
// Claims: the process-wide table of the render key last claimed for each photo, under one lock that
// guards nothing else (no file work under it). A queued write runs only while its key is still the
// photo's claim (or the photo has none), and the claim is tested again just before the JPEG is put in
// place, so of several writes asked for one photo only the newest key lands. All members are
// thread-safe; failures are silent (load answers nothing, store false).
namespace ShootingDevelopedThumbnailCache {

inline constexpr std::int64_t maxPixel = 512;
// Follows the file identity in every developed thumbnail's key: raised whenever the develop chain or the
// RAW look changes the pixels that one set of settings gives, so thumbnails an older chain left on disk
// are made again rather than shown.
inline constexpr std::string_view chainVersion = "c3";
inline constexpr double jpegQuality = 0.88;

struct Token {
  std::int64_t schema = 0;
  std::string key;
  friend bool operator==(const Token&, const Token&) = default;
};

// <shooting>/Thumbnails/Developed for an original in <shooting>/Originals; none otherwise. Pure.
std::optional<std::filesystem::path> directory(const std::filesystem::path& original);
std::optional<std::filesystem::path> file(const std::filesystem::path& original, std::string_view photoID);
// The first line a decimal integer (optional sign, 64-bit), the second the key; none otherwise.
std::optional<Token> parseToken(std::string_view text);

// Whether the stored thumbnail's token is schema 1 with this key, without decoding the picture.
// Blocking, caller's thread.
bool isCurrent(const std::filesystem::path& original, std::string_view photoID, std::string_view renderKey);
// The stored thumbnail when its token is schema 1 with this key. Blocking, caller's thread.
ImageBitmapRef load(const std::filesystem::path& original, std::string_view photoID,
                    std::string_view renderKey);

// Makes `renderKey` the photo's claim, replacing an older one.
void claim(const std::string& photoID, const std::string& renderKey);
std::optional<std::string> claimedKey(const std::string& photoID);
// Claims `renderKey` for the photo and queues `store` on the write queue; it runs only while the claim
// is still `renderKey` (no later claim, no `remove`). Returns at once.
void storeIfClaimed(ImageBitmapRef image, const std::filesystem::path& original, const std::string& photoID,
                    const std::string& renderKey);
// Writes the thumbnail (fitted into 512 pixels) and its token now, on the caller's thread; false without
// a folder, when another key holds the claim, or on any write failure (nothing half-written remains).
bool store(const ImageBitmapRef& image, const std::filesystem::path& original, const std::string& photoID,
           const std::string& renderKey);
// Deletes the photo's thumbnail, its token and its claim.
void remove(const std::filesystem::path& original, const std::string& photoID);

// The serial write queue "<reverse domain>.developed-thumb-write" (tests flush it).
const DispatchQueue& writeQueue();

}  // namespace ShootingDevelopedThumbnailCache

}  // namespace kelmora
