#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "Platform/FileSystem/FileSystemError.hpp"

namespace kelmora {

// Replaces one file again and again, as FileSystem::writeAtomically does (the whole new content synced
// under a hidden name, then renamed over the file, then its folder synced), for a file whose next
// content mostly begins as its last one did: a large record that changes near its end. After each
// replacement the file's content is copied, off the caller's thread, into an unnamed file of the same
// folder (O_TMPFILE, so no folder listing ever sees it) and handed to the disk; the next replacement
// writes only from the first byte that differs, so its sync waits for that part alone. The replaced
// file's blocks are freed off the caller's thread as well. Where the folder's file system has no
// unnamed files, every replacement is a plain atomic write.
// Not thread-safe: one owner calls it at a time (the copy runs on its own and is stopped by the next
// replacement).
class StagedFileReplacement {
 public:
  // A text shorter than `minimumSize` is written plainly and nothing is kept for it: its write costs
  // little either way, and the copy holds files open (a store writes many small records).
  static constexpr std::size_t kDefaultMinimumSize = std::size_t{4} << 20;

  explicit StagedFileReplacement(std::filesystem::path target, std::size_t minimumSize = kDefaultMinimumSize);
  ~StagedFileReplacement();
  StagedFileReplacement(const StagedFileReplacement&) = delete;
  StagedFileReplacement& operator=(const StagedFileReplacement&) = delete;

  const std::filesystem::path& target() const noexcept { return target_; }

  // Makes `text` the target's content, durably and atomically. `lastText` must be what the last
  // successful replace() of this object wrote (an empty view when the caller does not hold it): the copy
  // prepared from it is trusted as far as it agrees with `text`. A failure leaves the target as it was.
  [[nodiscard]] std::expected<void, FileSystemError> replace(std::string_view text,
                                                             std::string_view lastText);

  // Returns once the copy for the next replacement is prepared (at once when none is being made).
  void awaitPreparation() const;
  // Of the last successful replace(): the bytes it wrote itself (the rest was prepared beforehand).
  std::size_t lastWrittenBytes() const noexcept { return lastWrittenBytes_; }
  // How long the last finished preparation took (copying and handing to the disk); zero before one.
  std::chrono::steady_clock::duration lastPreparationTook() const;

 private:
  struct Stage;
  [[nodiscard]] std::expected<void, FileSystemError> replaceStaged(std::string_view text,
                                                                   std::string_view lastText);

  std::filesystem::path target_;
  std::size_t minimumSize_ = 0;
  std::shared_ptr<Stage> stage_;
  bool unnamedFiles_ = true;  // false once the folder's file system refused an unnamed file
  std::size_t lastWrittenBytes_ = 0;
};

}  // namespace kelmora
