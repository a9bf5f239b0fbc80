#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageIOError.hpp"

namespace kelmora {

// What a video's header says of its picture.
struct VideoInfo {
  std::int64_t storedWidth = 0;  // as the frames are coded
  std::int64_t storedHeight = 0;
  std::int64_t width = 0;  // as shown: stored sides swapped for a quarter turn
  std::int64_t height = 0;
  // The track's display matrix as the EXIF orientation that shows it (1, 3, 6 or 8); 1 without one.
  int orientation = 1;
  // The container's running time in seconds; 0 when the header states none.
  double durationSeconds = 0;
};

// Video files (QuickTime and MP4 containers only) through FFmpeg: the picture size and rotation from
// the header, and the first frame as a bitmap. Names are opened as plain files, never as URLs or
// playlists, so a file cannot make FFmpeg read anything else. Static, thread-safe, synchronous.
class VideoFrameReader {
 public:
  // unsupported when the file is no QuickTime/MP4 container with a video track, io when it cannot be
  // opened, tooLarge when the coded picture holds more than `maxSourcePixels` pixels.
  static std::expected<VideoInfo, ImageIOError> probe(const std::filesystem::path& path,
                                                      std::uint64_t maxSourcePixels);

  // The frame at time 0 with the display matrix applied (upright as a player shows it), scaled to fit
  // `maxPixel` x `maxPixel` (never enlarged; 0 keeps the coded size), opaque, in sRGB. The size is
  // checked against `maxSourcePixels` before any frame is decoded. decodeFailed when no frame decodes.
  // The longest time, in seconds, the video track holds one picture before the next (the last one
  // until the track's end), from the container's sample table: no frame is read or decoded. A player
  // that waits this long for a new frame is not stalled. unsupported and io as for `probe`, unreadable
  // when the table names no frame.
  static std::expected<double, ImageIOError> longestFrameGap(const std::filesystem::path& path);

  static std::expected<ImageBitmapRef, ImageIOError> posterFrame(const std::filesystem::path& path,
                                                                 std::int32_t maxPixel,
                                                                 std::uint64_t maxSourcePixels);
};

}  // namespace kelmora
