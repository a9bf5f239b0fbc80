#pragma once

// What the intake's source files share, not part of its interface: the state of one commit on its way
// through the steps, and the comparisons and file checks more than one step makes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/ShootingIntake.hpp"
#include "Shared/Camera/ShootingCameraInfo.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"

namespace kelmora {

// One commit on its way through the intake: what the steps before the record found and did, and what the
// record step leaves for after the lock.
struct ShootingIntake::PreparedCommit {
  // Set by the caller: whether the install syncs the Originals folder itself, or the caller syncs it once
  // for many installs before any of them is recorded.
  bool syncsFolder = true;
  // The answer, once one is reached; the steps after it do nothing.
  std::optional<std::expected<CommitOutcome, StoreError>> answer;
  // A commit of the same photo was still being written: the steps begin again.
  bool restart = false;
  std::string photoID;
  std::optional<ShootingMediaType> mediaType;
  bool isPairedVideo = false;
  bool isLiveStill = false;
  std::filesystem::path originals;
  std::filesystem::path destination;
  std::string committedName;
  bool created = false;  // the install made the file at `destination`
  std::optional<ShootingCameraInfo> primaryCamera;
  std::optional<Date> fileCaptureDate;  // read with the camera when the request asks for it
  // Left by the record step for after the lock: files to remove, the ticket of the write that holds the
  // record, the record itself and the file its thumbnail is made from.
  std::vector<std::filesystem::path> removeAfterUnlock;
  std::optional<std::uint64_t> ticket;
  std::optional<LiveShootingPhoto> photo;
  std::filesystem::path primaryFile;
};

namespace intake_detail {

inline constexpr std::string_view kOriginalsFolder = "Originals";

std::string trimmed(const std::optional<std::string>& text);
// Whether an existing record (or staged still) came from the same device and capture as the request:
// only then is the request a resend. The plain photo key cannot tell, its parts are joined unescaped.
bool sameCapture(std::string_view deviceA, const std::optional<std::string>& identityA,
                 std::string_view deviceB, const std::optional<std::string>& identityB);
// sameCapture of a held photo and the request.
bool sameCaptureAsRequest(const LiveShootingPhoto& photo, const ShootingIntake::CommitRequest& request);
ShootingIntake::CommitOutcome duplicateOutcome(const LiveShootingPhoto& photo);
bool beginsWithFileScheme(const std::optional<std::string>& identity);
// The size of the regular file at `path`, none for anything else there (symbolic links are not followed).
std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& path);
// Whether an entry of any kind (a dangling symbolic link too) holds `path`.
bool pathTaken(const std::filesystem::path& path);
void removeQuietly(const std::filesystem::path& path);

}  // namespace intake_detail

}  // namespace kelmora
