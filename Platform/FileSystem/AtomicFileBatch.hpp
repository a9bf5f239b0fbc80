#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileSystem/FileSystemError.hpp"

namespace kelmora {

// Several files replaced as writeAtomically replaces one, each with the same guarantee (a reader finds
// the old file or the whole new one, never part of it; the data is on disk before its name changes),
// at the cost of about one journal commit for the batch instead of two per file. The order of the work
// is what saves: every temporary file is written and its writeback started before any is synced, so
// the first sync commits them all and the later ones find nothing left to do; the renames follow, and
// each folder is synced once at the end.
//
// Not thread-safe; one owner fills and commits it. Blocking: run it off the main queue.
class AtomicFileBatch {
 public:
  // Queues `bytes` for `path`. `mode` defaults to the old file's mode, or 0644 less the umask for a new
  // file; a symbolic link at `path` is replaced, not followed.
  void add(std::filesystem::path path, std::string bytes, std::optional<mode_t> mode = std::nullopt);
  void add(std::filesystem::path path, const std::vector<std::uint8_t>& bytes,
           std::optional<mode_t> mode = std::nullopt);

  std::size_t size() const { return files_.size(); }

  // Writes every queued file and empties the batch. A failure before the renames (a name, a write, a
  // sync) leaves every target untouched and no temporary file behind. A failed rename stops there: the
  // files renamed before it are in place and synced, the rest untouched; the error says why. As with
  // writeAtomically, a failure to sync a folder at the end is not reported.
  [[nodiscard]] std::expected<void, FileSystemError> commit();

 private:
  struct Pending {
    std::filesystem::path path;
    std::string bytes;
    std::optional<mode_t> mode;
  };
  std::vector<Pending> files_;
};

}  // namespace kelmora
