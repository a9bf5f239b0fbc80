/*
 * Owns one descriptor, with -1 as the empty state that moves, close() and release() leave behind.
 * write(), read() and sync() refuse an empty handle, then ask FileSystemFaults about the path, and
 * only then call the kernel, turning an errno into a FileSystemError.
 */
#include "Platform/FileSystem/FileHandle.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

#include "Platform/FileSystem/FileSystemFaults.hpp"

namespace kelmora {

FileHandle::FileHandle(int fd, std::filesystem::path path) noexcept : fd_(fd), path_(std::move(path)) {}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is set to -1 so that one handle owns the descriptor; otherwise both destructors would
// close the same number, which another open may have been given in between.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

std::expected<void, FileSystemError> FileHandle::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected(FileSystemError::io);
  if (int fault = FileSystemFaults::check(FileOperation::write, path_)) {
    return std::unexpected(fileSystemErrorFromErrno(fault));
  }
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // The kernel may take fewer bytes than offered: of 10,000 with 4,096 taken, the next round
    // offers the remaining 5,904. After a failure the bytes already taken stay in the file.
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fileSystemErrorFromErrno(errno));
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, FileSystemError> FileHandle::write(std::string_view bytes) {
  return write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::size_t, FileSystemError> FileHandle::read(std::span<std::uint8_t> buffer) {
  if (fd_ < 0) return std::unexpected(FileSystemError::io);
  if (int fault = FileSystemFaults::check(FileOperation::read, path_)) {
    return std::unexpected(fileSystemErrorFromErrno(fault));
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    // One successful read ends the call, even a short one; a caller that wants the whole file
    // repeats until it gets 0.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(fileSystemErrorFromErrno(errno));
  }
}

std::expected<void, FileSystemError> FileHandle::sync() {
  if (fd_ < 0) return std::unexpected(FileSystemError::io);
  if (int fault = FileSystemFaults::check(FileOperation::fsync, path_)) {
    return std::unexpected(fileSystemErrorFromErrno(fault));
  }
  if (::fsync(fd_) != 0) return std::unexpected(fileSystemErrorFromErrno(errno));
  return {};
}

// Offset 0 with length 0 covers the file from its start to its end.
void FileHandle::startWriteback() noexcept {
  // Only a hint that starts the writeback; sync() reports failures.
  if (fd_ >= 0) (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::expected<void, FileSystemError> FileHandle::close() {
  if (fd_ < 0) return {};
  // Emptied before the system call, so neither the destructor nor a second close() touches the
  // number again.
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(fileSystemErrorFromErrno(errno));
  return {};
}

int FileHandle::release() noexcept {
  return std::exchange(fd_, -1);
}

}  // namespace kelmora
