#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"

namespace kelmora {

// One live photo being received into a temporary file: chunks go straight to disk, the size is held
// to the header's byte count, the data is handed to the disk as it comes (writeback started every MiB,
// so the sync does not begin the whole photo's writing) and synced once when the last byte is in. Not
// thread-safe: its owner (the connection's serial queue) serialises every call.
class LiveShootingInbound {
 public:
  // The staging folder: "KelmoraLiveInbound" in the per-user 0700 temporary folder, never a shared
  // one. Fails when that folder cannot be made ours.
  static std::expected<std::filesystem::path, FileSystemError> defaultDirectory();

  // A new inbound whose file is "<directory>/<random upper-case UUID>", created with
  // O_EXCL|O_NOFOLLOW and mode 0600 in `directory` (made 0700 and checked to be ours). Null when the
  // trimmed device ID is empty, the byte count is 0, or the folder or file cannot be made; then nothing
  // is left on disk, and `error` (when given) says why the folder or file could not be made.
  static std::unique_ptr<LiveShootingInbound> create(LiveShootingPhotoHeaderPayload header,
                                                     std::string_view authenticatedDeviceID,
                                                     const std::filesystem::path& directory,
                                                     std::optional<FileSystemError>* error = nullptr);

  LiveShootingInbound(const LiveShootingInbound&) = delete;
  LiveShootingInbound& operator=(const LiveShootingInbound&) = delete;
  // Aborts: a temporary file never outlives its inbound.
  ~LiveShootingInbound();

  // Appends one chunk. False (nothing written, the inbound stays open) when closed, when the chunk
  // would pass the byte count, or when the write fails (then `writeError` says why). An empty chunk is
  // accepted.
  bool append(std::span<const std::uint8_t> bytes);
  // The finished file once exactly `byteCount` bytes are in (synced and closed); none before, and none
  // once closed. A short file leaves the inbound open for more chunks. A file whose sync or close fails
  // is never handed on: none, with `writeError` set.
  std::optional<std::filesystem::path> finishBytes();
  // True while open with exactly `byteCount` bytes in: finishBytes then syncs (and fails only when that
  // sync or the close fails).
  bool whole() const { return !closed_ && written_ == header_.byteCount; }
  // Why the file could not be written (a full disk is `noSpace`); none while every write succeeded.
  const std::optional<FileSystemError>& writeError() const { return writeError_; }
  // Keeps `token` as long as the inbound lives (the store's word that this photo is on its way).
  void holdWhileOpen(std::shared_ptr<void> token) { token_ = std::move(token); }
  // Closes the handle and removes the temporary file (it may already have been moved away). Never fails.
  void abort();

  const LiveShootingPhotoHeaderPayload& header() const { return header_; }
  const std::string& authenticatedDeviceID() const { return authenticatedDeviceID_; }
  const std::filesystem::path& tempURL() const { return tempURL_; }
  std::uint64_t written() const { return written_; }
  bool closed() const { return closed_; }

 private:
  LiveShootingInbound(LiveShootingPhotoHeaderPayload header, std::string deviceID,
                      std::filesystem::path tempURL, FileHandle handle);

  LiveShootingPhotoHeaderPayload header_;
  std::string authenticatedDeviceID_;
  std::filesystem::path tempURL_;
  std::optional<FileHandle> handle_;
  std::uint64_t written_ = 0;
  std::uint64_t sinceWriteback_ = 0;  // bytes written since the disk was last handed what was written
  bool closed_ = false;
  bool removed_ = false;
  std::optional<FileSystemError> writeError_;
  std::shared_ptr<void> token_;
};

}  // namespace kelmora
