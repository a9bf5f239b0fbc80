#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "Mac/CameraTransfer/CameraDownloadNaming.hpp"
#include "Mac/CameraTransfer/CameraTransferService.hpp"
#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/SaveToFolder/KelmoraPhotoIdentity.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

using Clock = DispatchQueue::Clock;

// Codes after which another try may help: a timed-out or failed command, a busy device, a session that
// was not or no longer open, an unplugged device.
constexpr std::array<std::int64_t, 7> kTransientCodes{-9923, -9954, -9958, -9904, -9900, -9927, -9955};
constexpr std::array<std::chrono::milliseconds, 3> kDownloadRetryDelays{
    std::chrono::milliseconds(500), std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)};

bool isTransientDownloadError(const CameraError& error) {
  return std::find(kTransientCodes.begin(), kTransientCodes.end(), error.code) != kTransientCodes.end() &&
         error.domain == CameraError::cameraDomain;
}

std::string errorText(const std::optional<CameraError>& error) {
  if (!error) return "nil";
  return error->domain + " code=" + std::to_string(error->code) + " " + error->description;
}

bool isReadableFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The file an interrupted commit of these bytes already moved into `folder` under one of the names the
// rule gives, if any: the names are tried in order up to the first that is free, as the move took them.
std::optional<std::filesystem::path> earlierCommit(const std::filesystem::path& temp,
                                                   const std::filesystem::path& folder,
                                                   const CameraDownloadNaming::SplitName& parts) {
  for (int index = 1; index <= 1000; ++index) {
    const auto path = folder / CameraDownloadNaming::candidate(parts.stem, parts.extension, index);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::nullopt;
    if (FileSystem::sameBytes(temp, path)) return path;
  }
  return std::nullopt;
}

std::string millisecondsText(std::chrono::milliseconds delay) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(delay.count()) / 1000.0);
  return text;
}

}  // namespace

// What one commit carries from the claim to its end: the claim's own session and destination, so a
// session begun meanwhile never receives another session's photo.
struct CameraTransferService::CommitContext {
  std::string key;
  std::string identity;
  CameraFileEntry file;
  UUID sessionID;
  std::string destinationMacID;
  std::string destinationID;
  std::function<void()> release;
  // The ledger held this photo's USB claim from before: a commit that stopped (the application was
  // killed) after its move and before its receipt may have left the photo in the folder already.
  bool resumesClaim = false;
  // Filled on the preview queue.
  std::optional<std::filesystem::path> url;
  bool moved = false;
  std::int64_t size = 0;
  bool readable = false;
};

std::filesystem::path CameraTransferService::newTemporaryFile() const {
  std::filesystem::path folder = options_.temporaryDirectory;
  if (folder.empty()) {
    auto root = Paths::temporaryRoot();
    folder = root ? *root : std::filesystem::temp_directory_path();
  }
  return folder / (".KelmoraTransfer-" + UUID::random().string() + ".tmp");
}

void CameraTransferService::pumpAfter(std::chrono::milliseconds delay) {
  weakAsyncAfter(DispatchQueue::main(), delay, weak_from_this(),
                 [](CameraTransferService& self) { self.pump(); });
}

void CameraTransferService::pump() {
  if (transportState_ != ShootingTransportState::usbActive || !session_) return;
  if (session_->state != ShootingSessionState::starting && session_->state != ShootingSessionState::active &&
      session_->state != ShootingSessionState::ending) {
    return;
  }
  if (activeDownloadKey_ || !camera_ || !openSucceeded_) return;
  const auto now = DispatchQueue::main().now();
  for (const auto& key : jobOrder_) {
    auto found = jobs_.find(key);
    if (found == jobs_.end() || found->second.state != USBTransferState::queued) continue;
    if (found->second.nextAttempt > now) continue;
    startDownload(key);
    return;
  }
}

void CameraTransferService::startDownload(const std::string& key) {
  auto& job = jobs_.at(key);
  activeDownloadKey_ = key;
  job.state = USBTransferState::downloading;
  icbg("ICBG download begin id=" + job.identity);
  refreshQueueCounts();
  const auto temp = newTemporaryFile();
  const std::uint64_t cameraGeneration = cameraGeneration_;
  std::weak_ptr<CameraTransferService> weak = weak_from_this();
  cameraQueue_.async([weak, slot = slot_, file = job.file, temp, key, cameraGeneration] {
    std::expected<void, CameraError> result =
        slot->camera ? slot->camera->download(file, temp)
                     : std::unexpected(CameraError::camera(CameraError::deviceGone, "the camera is gone"));
    DispatchQueue::main().async([weak, key, temp, result = std::move(result), cameraGeneration]() mutable {
      auto self = weak.lock();
      if (!self) {
        std::error_code error;
        std::filesystem::remove(temp, error);
        return;
      }
      if (cameraGeneration != self->cameraGeneration_ && result) {
        // Downloaded from a camera that is no longer held: the bytes are still good.
      }
      self->finishDownload(key, temp, std::move(result));
    });
  });
}

void CameraTransferService::finishDownload(const std::string& key, std::filesystem::path temp,
                                           std::expected<void, CameraError> result) {
  if (activeDownloadKey_ == key) activeDownloadKey_.reset();
  const auto found = jobs_.find(key);
  const std::string identity = found == jobs_.end() ? key : found->second.identity;
  icbg("ICBG download complete id=" + identity + " temp=" + temp.filename().string());
  if (found == jobs_.end() || found->second.state != USBTransferState::downloading) {
    // The session began again meanwhile: the job is not this download's any more.
    std::error_code error;
    std::filesystem::remove(temp, error);
    pump();
    return;
  }
  if (result && isReadableFile(temp)) {
    commitDownload(key, std::move(temp));
    return;
  }
  std::error_code removeError;
  std::filesystem::remove(temp, removeError);
  std::optional<CameraError> error;
  if (!result) error = result.error();
  if (error && error->domain == CameraError::cameraDomain && error->code == CameraError::deviceGone) {
    // The camera went away; the photo waits for it without spending a retry.
    found->second.state = USBTransferState::queued;
    refreshQueueCounts();
    return;
  }
  downloadFailed(key, !error || isTransientDownloadError(*error), error);
}

void CameraTransferService::downloadFailed(const std::string& key, bool transient,
                                           const std::optional<CameraError>& error) {
  auto found = jobs_.find(key);
  const int retries = found == jobs_.end() ? 0 : found->second.retries;
  if (transient && retries < Timing::maxDownloadRetries) {
    scheduleDownloadRetry(key);
    pump();
    return;
  }
  if (found != jobs_.end()) {
    found->second.state = USBTransferState::failed;
    icbg("ICBG download failed id=" + found->second.identity +
         " error=" + (error ? errorText(error) : "unreadable"));
  }
  refreshQueueCounts();
  pump();
}

void CameraTransferService::scheduleDownloadRetry(const std::string& key) {
  auto found = jobs_.find(key);
  if (found == jobs_.end()) return;
  USBTransferJob& job = found->second;
  const int n = job.retries;
  job.retries = n + 1;
  const auto delay = kDownloadRetryDelays[std::min<std::size_t>(static_cast<std::size_t>(n), 2)];
  job.state = USBTransferState::queued;
  job.nextAttempt = DispatchQueue::main().now() + delay;
  icbg("ICBG download retry id=" + job.identity + " attempt=" + std::to_string(n + 1) +
       " after=" + millisecondsText(delay));
  refreshQueueCounts();
  pumpAfter(delay);
}

ShootingDestinationResolution CameraTransferService::prepareDestination() const {
  ShootingDestinationResolution unavailable;
  if (!session_) {
    unavailable.reason = "noSession";
    return unavailable;
  }
  const auto destination = CameraDownloadNaming::destinationIdentifier(session_->destinationID);
  if (!destination || !options_.acquireDestination) {
    unavailable.reason = "noDestination";
    return unavailable;
  }
  auto held = options_.acquireDestination(destination->string(), session_->sourceDeviceID);
  if (!held.folder) {
    unavailable.reason = held.reason.empty() ? "destinationUnavailable" : held.reason;
    return unavailable;
  }
  if (const auto sub = CameraDownloadNaming::subfolder(session_->subfolder)) {
    const auto target = *held.folder / *sub;
    auto created = FileSystem::createDirectories(target);
    std::error_code error;
    // The subfolder must be a folder of its own, not a link leading elsewhere.
    if (!created ||
        std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::directory) {
      if (held.release) held.release();
      unavailable.reason = "destinationUnavailable";
      return unavailable;
    }
    held.folder = target;
  }
  return held;
}

void CameraTransferService::commitDownload(const std::string& key, std::filesystem::path temp) {
  auto removeTemp = [&temp] {
    std::error_code error;
    std::filesystem::remove(temp, error);
  };
  if (!session_) {
    removeTemp();
    pump();
    return;
  }
  USBTransferJob& job = jobs_.at(key);
  auto destination = prepareDestination();
  if (!destination.folder) {
    removeTemp();
    log_.info("SHOOT destination unavailable");
    icbg("SHOOT destination unavailable id=" + job.identity + " reason=" + destination.reason);
    failCommitWithoutReceipt(key, job.identity, "destinationUnavailable");
    return;
  }
  ShootingTransferLedger::Claim claim;
  claim.sessionID = session_->sessionID;
  claim.identity = job.identity;
  claim.destinationMacID = session_->destinationMacID;
  claim.destinationID = session_->destinationID;
  claim.transport = ShootingTransport::imageCaptureUSB;
  claim.sourceFilename = job.file.name;
  claim.sourceCreationDate = job.file.creationDate;
  claim.sourceFileSize = job.file.size;
  bool resumesClaim = false;
  for (const auto& row : ledger().records(claim.sessionID)) {
    resumesClaim =
        resumesClaim ||
        (row.sourcePhotoIdentity == claim.identity && row.destinationMacID == claim.destinationMacID &&
         row.destinationID == claim.destinationID && row.status == ShootingPhotoTransferState::transferring &&
         row.transport == ShootingTransport::imageCaptureUSB);
  }
  const auto granted = ledger().claim(claim);
  if (granted.kind != ShootingTransferLedger::ClaimResult::Kind::granted) {
    if (destination.release) destination.release();
    removeTemp();
    const bool received = granted.kind == ShootingTransferLedger::ClaimResult::Kind::alreadyReceived;
    job.state = received ? USBTransferState::committed : USBTransferState::failed;
    skipped(job, received ? "alreadyReceived" : "duplicateClaim");
    log_.info("SHOOT claim denied photo=" + job.identity +
              " existing=" + (received ? std::string("alreadyReceived") : "denied " + granted.existing));
    log_.info("SHOOT duplicate suppressed photo=" + job.identity);
    refreshQueueCounts();
    pump();
    return;
  }
  log_.info("SHOOT claim granted photo=" + job.identity + " transport=usb");
  icbg("SHOOT claim granted id=" + job.identity);

  auto context = std::make_shared<CommitContext>();
  context->key = key;
  context->identity = job.identity;
  context->file = job.file;
  context->sessionID = session_->sessionID;
  context->destinationMacID = session_->destinationMacID;
  context->destinationID = session_->destinationID;
  context->release = destination.release;
  context->resumesClaim = resumesClaim;
  const auto parts = CameraDownloadNaming::split(
      CameraDownloadNaming::firstCandidate(session_->filenamePrefix, job.file.name));
  std::weak_ptr<CameraTransferService> weak = weak_from_this();
  ++commitsInFlight_;
  previewQueue_.async([weak, context, temp, folder = *destination.folder, parts] {
    // The name is claimed by the move itself: a file that appeared under it meanwhile is kept, and the
    // photo takes the next "-N" name. The same bytes put there by this photo's stopped commit are the
    // photo itself: taken up, not stored a second time beside it.
    std::expected<std::filesystem::path, FileSystemError> moved = std::unexpected(FileSystemError::exists);
    if (auto earlier = context->resumesClaim ? earlierCommit(temp, folder, parts) : std::nullopt) {
      std::error_code error;
      std::filesystem::remove(temp, error);
      moved = *earlier;
    } else {
      moved = FileSystem::moveToUniqueName(temp, folder, parts.stem, parts.extension,
                                           CameraDownloadNaming::candidate);
    }
    if (moved) {
      context->url = *moved;
      context->moved = true;
      std::error_code error;
      const auto size = std::filesystem::file_size(*moved, error);
      context->size = error ? 0 : static_cast<std::int64_t>(size);
      context->readable = isReadableFile(*moved);
    } else {
      std::error_code error;
      std::filesystem::remove(temp, error);
    }
    DispatchQueue::main().async([weak, context] {
      auto self = weak.lock();
      if (!self) {
        if (context->release) context->release();
        return;
      }
      self->finishCommit(context);
    });
  });
}

void CameraTransferService::finishCommit(std::shared_ptr<CommitContext> context) {
  --commitsInFlight_;
  auto release = [&context] {
    if (context->release) context->release();
    context->release = nullptr;
  };
  auto job = jobs_.find(context->key);
  const bool ownJob = job != jobs_.end() && job->second.identity == context->identity &&
                      job->second.state == USBTransferState::downloading;
  if (!session_ || session_->sessionID != context->sessionID) {
    // The session this photo was claimed for is no longer held: its claim must not stay
    // "transferring" for ever, which would refuse the photo to the network path too.
    release();
    ledger().failClaim(context->identity, context->destinationMacID, context->destinationID, "sessionGone");
    icbg("SHOOT commit failed id=" + context->identity + " reason=sessionGone");
    return;
  }
  const std::int64_t expected = context->file.size;
  // Looked at again here: the file may have gone between the move and this check, and a receipt for a
  // file that is not there would mark the photo received for good.
  std::error_code existsError;
  const bool exists = context->url && std::filesystem::exists(*context->url, existsError);
  const bool valid = context->moved && exists && context->size >= 1 && context->readable &&
                     (expected < 1 || context->size == expected);
  if (valid) {
    log_.info("SHOOT final commit photo=" + context->identity);
    icbg("SHOOT final commit id=" + context->identity);
    ShootingTransferRecord receipt;
    receipt.sessionID = context->sessionID;
    receipt.sourcePhotoIdentity = context->identity;
    receipt.sourceFilename = context->file.name;
    receipt.sourceCreationDate = context->file.creationDate;
    receipt.sourceFileSize = expected >= 1 ? expected : context->size;
    receipt.destinationMacID = context->destinationMacID;
    receipt.destinationID = context->destinationID;
    receipt.destinationPath = context->url->string();
    receipt.transferredAt = Date::now();
    receipt.status = ShootingPhotoTransferState::received;
    receipt.transport = ShootingTransport::imageCaptureUSB;
    receipt.retryCount = ownJob ? job->second.retries : 0;
    ledger().markReceived(receipt);
    if (ownJob) job->second.state = USBTransferState::committed;
    log_.info("SHOOT receipt persisted photo=" + context->identity);
    icbg("SHOOT receipt persisted id=" + context->identity);
    if (callbacks_.onPhotoReceived) callbacks_.onPhotoReceived(receipt);
    // A download into a shooting's "Originals" folder gets its persistent thumbnail at once, so the
    // filmstrip and the overview need not make one later.
    ShootingThumbnailStore::scheduleIfShootingOriginal(*context->url, context->identity);
    release();
    refreshQueueCounts();
    statusChanged();
    pump();
    return;
  }
  release();
  if (context->moved && context->url) {
    std::error_code error;
    std::filesystem::remove(*context->url, error);
  }
  ledger().failClaim(context->identity, context->destinationMacID, context->destinationID, "invalid file");
  // Told by what is at the final place, first what is missing there: the move claims its name itself, so
  // a move that failed left nothing there and is told as a missing file.
  std::string reason = "sizeMismatch";
  if (!exists) {
    reason = "finalMissing";
  } else if (!context->readable) {
    reason = "unreadable";
  } else if (context->size >= 1 && (expected < 1 || context->size == expected)) {
    reason = "moveFailed";
  }
  if (ownJob) {
    // A file that never verifies would otherwise be fetched every two seconds for ever.
    if (++job->second.commitFailures >= Timing::maxCommitFailures) {
      job->second.state = USBTransferState::failed;
      icbg("SHOOT commit failed id=" + context->identity + " reason=" + reason + " final=true");
      refreshQueueCounts();
      statusChanged();
      pump();
      return;
    }
    failCommitWithoutReceipt(context->key, context->identity, reason);
  }
  refreshQueueCounts();
  statusChanged();
  pump();
}

void CameraTransferService::failCommitWithoutReceipt(const std::string& key, const std::string& identity,
                                                     const std::string& reason) {
  const bool unavailable = reason == "destinationUnavailable";
  if (!unavailable || !destinationFailureLogged_.contains(identity)) {
    log_.info("SHOOT commit failed id=" + identity + " reason=" + reason);
    icbg("SHOOT commit failed id=" + identity + " reason=" + reason);
    if (unavailable) destinationFailureLogged_.insert(identity);
  }
  auto found = jobs_.find(key);
  if (found == jobs_.end()) return;
  const auto delay = unavailable ? Timing::destinationRetry : Timing::commitRetry;
  found->second.state = USBTransferState::queued;
  found->second.nextAttempt = DispatchQueue::main().now() + delay;
  // No pump of its own: while the camera is in use the periodic reconcile pumps, and once it is not,
  // a pump could start nothing anyway.
  refreshQueueCounts();
}

}  // namespace kelmora
