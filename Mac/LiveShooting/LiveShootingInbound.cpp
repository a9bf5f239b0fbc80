#include "Mac/LiveShooting/LiveShootingInbound.hpp"

#include <unistd.h>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kStagingFolder = "KelmoraLiveInbound";
constexpr mode_t kStagedFileMode = 0600;
constexpr std::uint64_t kWritebackStep = std::uint64_t{1} << 20;
}  // namespace

std::expected<fs::path, FileSystemError> LiveShootingInbound::defaultDirectory() {
  auto root = Paths::temporaryRoot();
  if (!root) return std::unexpected(root.error());
  fs::path folder = *root / kStagingFolder;
  if (auto made = Paths::ensurePrivateDirectory(folder); !made) return std::unexpected(made.error());
  return folder;
}

std::unique_ptr<LiveShootingInbound> LiveShootingInbound::create(LiveShootingPhotoHeaderPayload header,
                                                                 std::string_view authenticatedDeviceID,
                                                                 const fs::path& directory,
                                                                 std::optional<FileSystemError>* error) {
  std::string deviceID = trimmingWhitespaceAndNewlines(authenticatedDeviceID);
  if (deviceID.empty() || header.byteCount == 0) return nullptr;
  auto fail = [error](FileSystemError why) -> std::unique_ptr<LiveShootingInbound> {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  // The folder holds photos in flight: it must be ours and closed to others, whoever made it first.
  if (directory.has_parent_path()) {
    if (auto made = FileSystem::createDirectories(directory.parent_path()); !made) return fail(made.error());
  }
  if (auto made = Paths::ensurePrivateDirectory(directory); !made) return fail(made.error());
  fs::path tempURL = directory / UUID::random().string();
  auto handle = FileSystem::createExclusive(tempURL, kStagedFileMode);
  if (!handle) return fail(handle.error());
  return std::unique_ptr<LiveShootingInbound>(new LiveShootingInbound(
      std::move(header), std::move(deviceID), std::move(tempURL), std::move(*handle)));
}

LiveShootingInbound::LiveShootingInbound(LiveShootingPhotoHeaderPayload header, std::string deviceID,
                                         fs::path tempURL, FileHandle handle)
    : header_(std::move(header)),
      authenticatedDeviceID_(std::move(deviceID)),
      tempURL_(std::move(tempURL)),
      handle_(std::move(handle)) {}

LiveShootingInbound::~LiveShootingInbound() {
  abort();
}

bool LiveShootingInbound::append(std::span<const std::uint8_t> bytes) {
  if (closed_ || !handle_) return false;
  if (bytes.size() > header_.byteCount - written_) return false;
  if (bytes.empty()) return true;
  if (auto written = handle_->write(bytes); !written) {
    writeError_ = written.error();
    // Drop whatever part of the chunk reached the file, so the file keeps exactly `written_` bytes.
    (void)::ftruncate(handle_->fd(), static_cast<off_t>(written_));
    (void)::lseek(handle_->fd(), static_cast<off_t>(written_), SEEK_SET);
    return false;
  }
  written_ += bytes.size();
  // What came is handed to the disk as it comes, so the photo is on its way while the rest arrives and
  // its sync, on the commit lane, waits for little more than the last step: a lane's sync that had to
  // write the whole photo held the connection's next photo behind it as long again.
  sinceWriteback_ += bytes.size();
  if (sinceWriteback_ >= kWritebackStep) {
    handle_->startWriteback();
    sinceWriteback_ = 0;
  }
  return true;
}

std::optional<fs::path> LiveShootingInbound::finishBytes() {
  if (closed_) return std::nullopt;
  if (written_ != header_.byteCount) return std::nullopt;
  if (handle_) {
    // The file is committed as it stands: bytes that did not reach the disk must not become an original.
    auto synced = handle_->sync();
    auto closedHandle = handle_->close();
    handle_.reset();
    if (!synced) writeError_ = synced.error();
    if (!writeError_ && !closedHandle) writeError_ = closedHandle.error();
  }
  closed_ = true;
  if (writeError_) return std::nullopt;
  return tempURL_;
}

void LiveShootingInbound::abort() {
  if (handle_) {
    // An aborted file is removed below; what its close would report no longer matters.
    (void)handle_->close();
    handle_.reset();
  }
  closed_ = true;
  if (removed_) return;
  removed_ = true;
  // The transfer was aborted; a temporary left behind keeps its temporary name, which no record names.
  (void)FileSystem::remove(tempURL_);
}

}  // namespace kelmora
