#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "Platform/FileSystem/FileSystemError.hpp"

namespace kelmora {

// An open file descriptor and the path it was opened at. Move-only; the destructor closes the
// descriptor (errors of that last close are lost, so writers call sync() and close() themselves).
// Not thread-safe: one owner uses it at a time.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(int fd, std::filesystem::path path) noexcept;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool isOpen() const noexcept { return fd_ >= 0; }
  int fd() const noexcept { return fd_; }
  const std::filesystem::path& path() const noexcept { return path_; }

  // Writes all bytes (retrying short writes and EINTR).
  [[nodiscard]] std::expected<void, FileSystemError> write(std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::expected<void, FileSystemError> write(std::string_view bytes);
  // Reads up to buffer.size() bytes; returns how many were read (0 at the end of the file).
  std::expected<std::size_t, FileSystemError> read(std::span<std::uint8_t> buffer);
  // fsync: the data is on disk once this returns.
  [[nodiscard]] std::expected<void, FileSystemError> sync();
  // Asks the kernel to start writing the file's changed pages now, without waiting; a later sync() then
  // waits less, and many files written one after another reach the disk side by side. Only a hint:
  // nothing is reported, and durability still takes sync().
  void startWriteback() noexcept;
  // Closes now and reports the result; the handle is empty afterwards either way.
  [[nodiscard]] std::expected<void, FileSystemError> close();
  // Gives up ownership of the descriptor without closing it.
  int release() noexcept;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace kelmora
