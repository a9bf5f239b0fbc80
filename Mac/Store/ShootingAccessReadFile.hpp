#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/FileSystem/FileHandle.hpp"

namespace kelmora {

// access.json as one load read it, kept open so that the snapshots it holds are read back from it when
// they are needed (written into the next access.json, or asked for whole) instead of held in memory: the
// Base64 text of every shooting's record is most of the file, hundreds of megabytes for a large shooting
// with catalogs, and a copy of it costs the open a fresh page per 4 KiB.
//
// The descriptor stays open for as long as a snapshot refers to the file, so the bytes stay readable
// when the store's own writer replaces access.json (the old file lives on under the descriptor) or the
// load keeps the file aside. A range is only given when the file is still the one read (same size and
// modification time under the descriptor) and its bytes are still Base64 between the quotes of a
// string; a file found changed or unreadable once is lost for good, and every snapshot in it with it, so
// a snapshot is never written back other than as it was read. Thread-safe; shared by the snapshots.
class ShootingAccessReadFile {
 public:
  // What a scan of the file gives: its text with each snapshot's string replaced by a placeholder (a
  // NUL escape and the snapshot's index, see `placeholder`), and where each snapshot's Base64 text lies.
  struct Scan {
    std::string rest;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // offset and length in the file
  };
  // The reads' buffer: small enough to stay in the processor's cache, large enough that a read costs
  // little beside its bytes.
  static constexpr std::size_t kReadChunk = std::size_t{1} << 18;
  // How a range was given to its writer.
  enum class Read { done, writeFailed, lost };

  // Opens `file` and scans it through a small buffer: each `"snapshot":"` member's string is checked as
  // Base64 and cut out, the rest kept. None when the file cannot be opened (no file), and a file with
  // `scan()` none when the scan cannot stand for the file: a snapshot string that is not plain Base64 or
  // ends with the file, another string starting with a NUL, a read error or a file that changed while
  // it was read. The caller then reads the file whole.
  static std::optional<std::shared_ptr<ShootingAccessReadFile>> open(const std::filesystem::path& file);

  ShootingAccessReadFile(FileHandle handle, std::int64_t size, std::int64_t modified);
  ShootingAccessReadFile(const ShootingAccessReadFile&) = delete;
  ShootingAccessReadFile& operator=(const ShootingAccessReadFile&) = delete;

  // The scan `open` made (see there); taken once.
  std::optional<Scan> takeScan() { return std::exchange(scan_, std::nullopt); }
  static std::string placeholder(std::size_t index) { return "\\u0000" + std::to_string(index); }

  // Whether the file is still the one read, as far as a look at it tells (its bytes are checked again
  // when read).
  bool stillAsRead();
  // Hands the Base64 text at [offset, offset + length) to `write` in pieces of at most a few hundred
  // kilobytes, checked again as it was at the scan: `lost` when it no longer is (or cannot be read),
  // then and for every later call; `writeFailed` when `write` returned false.
  Read read(std::uint64_t offset, std::uint64_t length, const std::function<bool(std::string_view)>& write);
  // The Base64 text at [offset, offset + length) whole; none when `read` would say lost.
  std::optional<std::string> readWhole(std::uint64_t offset, std::uint64_t length);

 private:
  bool sameAsReadLocked() const;
  bool stillAsReadLocked();
  void loseLocked(const char* why);  // for good, logged once
  bool scanLocked();

  std::mutex mutex_;
  FileHandle handle_;
  const std::int64_t size_;
  const std::int64_t modified_;  // nanoseconds
  bool lost_ = false;
  std::optional<Scan> scan_;
  std::string buffer_;  // the reads' buffer, placed as FileSystem places a text it reads
  std::size_t bufferAt_ = 0;
};

}  // namespace kelmora
