#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kelmora {

// The container of the benchmark's container analysis: many small files packed into one, so that a
// destination that is slow per file can be compared with one large copy of the same bytes. A file of
// this benchmark's own, read back only by the run that wrote it:
//   "KBENCHC1", the file count (u64), then per file its name length (u32), name (UTF-8, one path
//   element), byte count (u64) and bytes; integers little-endian.
// Threads: every call blocks on the calling worker. Files are created, never replaced.
class StorageBenchmarkContainer {
 public:
  // Bytes done within the step, and whether to stop (true stops with `cancelledText`).
  using Progress = std::function<bool(std::int64_t doneBytes)>;
  static constexpr const char* cancelledText = "cancelled";

  // Packs `sources` (by their file names) into `container`; the container's size.
  static std::expected<std::int64_t, std::string> pack(const std::vector<std::filesystem::path>& sources,
                                                       const std::filesystem::path& container,
                                                       const Progress& progress = {});
  // Unpacks into the existing `folder`; the files made, in the container's order. A name that is not
  // one plain path element, a short or overlong container fails.
  static std::expected<std::vector<std::filesystem::path>, std::string> unpack(
      const std::filesystem::path& container, const std::filesystem::path& folder,
      const Progress& progress = {});
  // Whether each unpacked file holds exactly the bytes of its original.
  static std::expected<void, std::string> validate(const std::vector<std::filesystem::path>& originals,
                                                   const std::vector<std::filesystem::path>& unpacked);
};

}  // namespace kelmora
