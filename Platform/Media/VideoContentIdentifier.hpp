#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace kelmora {

// The Live Photo content identifier a QuickTime/MP4 file carries in its metadata (the key
// "com.apple.quicktime.content.identifier"), through libavformat under the same rules as
// VideoFrameReader: that demuxer only, the file itself only.
class VideoContentIdentifier {
 public:
  // The value as stored (untrimmed); none when the file is no such container, carries no such key, or
  // cannot be read within `budget` (the read is interrupted then; the caller never waits longer).
  // Static, thread-safe, blocking.
  static std::optional<std::string> read(const std::filesystem::path& path,
                                         std::chrono::milliseconds budget = std::chrono::seconds(2));
};

}  // namespace kelmora
