#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Store/ShootingIntakeOutcome.hpp"
#include "Shared/Camera/ShootingCameraInfo.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"

namespace kelmora {

enum class StoreError;

// One commit on its way through the intake's steps: what the steps before the record found and did
// (ShootingIntakeInstall), and what the record step (ShootingIntakeRecord) leaves for after the lock. Made
// and held by the road that runs the commit (ShootingIntake), one thread at a time.
struct ShootingIntakeCommit {
  // Set by the caller: whether the install syncs the Originals folder itself, or the caller syncs it once
  // for many installs before any of them is recorded.
  bool syncsFolder = true;
  // The answer, once one is reached; the steps after it do nothing.
  std::optional<std::expected<ShootingIntakeOutcome, StoreError>> answer;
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

}  // namespace kelmora
