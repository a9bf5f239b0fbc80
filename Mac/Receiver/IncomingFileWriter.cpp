#include "Mac/Receiver/IncomingFileWriter.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string_view>
#include <utility>

#include "Mac/Receiver/IncomingPartialFiles.hpp"
#include "Mac/Receiver/PrefixSequence.hpp"
#include "Mac/Receiver/ReceivedHistoryPath.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Text/IncomingFileWriterSanitize.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;
namespace Sanitize = IncomingFileWriterSanitize;

namespace {

constexpr int kMaxNameAttempts = 100000;
constexpr std::size_t kMaxExtensionBytes = 32;
constexpr std::uint64_t writebackStep = 8u << 20;

std::string_view defaultExtension(MediaKind kind) {
  switch (kind) {
    case MediaKind::photo:
    case MediaKind::livePhoto:
      return "jpg";
    case MediaKind::video:
      return "mov";
    case MediaKind::other:
      break;
  }
  return "bin";
}

// Opens a folder for use as the base of *at() calls. `followLast` is false for folders named by a peer.
std::expected<int, FileSystemError> openFolder(int base, const fs::path& path, const char* name,
                                               bool followLast) {
  if (const int fault = FileSystemFaults::check(FileOperation::open, path)) {
    return std::unexpected(fileSystemErrorFromErrno(fault));
  }
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW);
  const int fd = ::openat(base, name, flags);
  if (fd < 0) return std::unexpected(fileSystemErrorFromErrno(errno));
  return fd;
}

bool entryExists(int folderFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  return errno != ENOENT;  // anything unclear counts as taken
}

// Taken: the name itself, or its partial file (a writer of this program receiving under it).
bool nameExists(int folderFd, const std::string& name) {
  return entryExists(folderFd, name) || entryExists(folderFd, IncomingPartialFiles::partialName(name));
}

// Claims `name` in the folder: creates its partial file (O_CREAT|O_EXCL|O_NOFOLLOW), which every writer
// of this program takes before the name itself, then checks that nothing holds the name. `exists` when
// either is taken. The handle is open on the partial file.
std::expected<FileHandle, FileSystemError> claimName(int folderFd, const fs::path& folder,
                                                     const std::string& name) {
  if (!FileSystem::isSafeComponent(name)) return std::unexpected(FileSystemError::unsafeName);
  const std::string partial = IncomingPartialFiles::partialName(name);
  const fs::path partialPath = folder / partial;
  if (const int fault = FileSystemFaults::check(FileOperation::open, partialPath)) {
    return std::unexpected(fileSystemErrorFromErrno(fault));
  }
  const int fd =
      ::openat(folderFd, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(fileSystemErrorFromErrno(errno));
  if (entryExists(folderFd, name)) {
    ::unlinkat(folderFd, partial.c_str(), 0);
    ::close(fd);
    return std::unexpected(FileSystemError::exists);
  }
  return FileHandle(fd, partialPath);
}

// The plain "-N" candidates of a taken name: "A-1.HEIC", "A-2.HEIC", ... (within the name limit).
std::string numberedName(const std::string& name, int index) {
  const std::string ext = Sanitize::pathExtension(name);
  const std::string stem = Sanitize::deletingPathExtension(name);
  const std::string tail = ext.empty() ? fmt::format("-{}", index) : fmt::format("-{}.{}", index, ext);
  return Sanitize::fittingStem(stem, tail) + tail;
}

std::int64_t highestPrefixSequence(int folderFd, const std::string& prefix) {
  std::int64_t highest = 0;
  IncomingPartialFiles::forEachEntryName(folderFd, [&](const char* name) {
    if (const auto n = PrefixSequence::sequence(name, prefix)) highest = std::max(highest, *n);
  });
  return highest;
}

IncomingFileWriter::AppendError writeFailure(const ReceiverLocalize& localize, FileSystemError error) {
  using AppendFailure = IncomingFileWriter::AppendFailure;
  if (error == FileSystemError::noSpace) {
    return {AppendFailure::diskFull, localizedText(localize, "mac.error.disk_full"), {}};
  }
  return {AppendFailure::writeFailed, localizedText(localize, "mac.error.write_failed"), {}};
}

// fsyncs the folder `file` was created in; a folder that cannot be synced at all is no failure.
std::optional<FileSystemError> syncFolder(int folderFd, const fs::path& file) {
  if (folderFd < 0) return std::nullopt;
  int error = FileSystemFaults::check(FileOperation::fsync, file.parent_path());
  if (error == 0 && ::fsync(folderFd) != 0) error = errno;
  // Some file systems (network and FUSE mounts) cannot sync a folder at all and keep their entries their
  // own way; that is no reason to refuse a file whose bytes are synced.
  if (error == 0 || error == EINVAL || error == ENOTSUP) return std::nullopt;
  return fileSystemErrorFromErrno(error);
}

// The SHA-256 of the file at `path` when it is a regular file of `size` bytes (not a link); none else.
std::optional<Sha256Digest> digestOf(const fs::path& path, std::uint64_t size) {
  if (FileSystemFaults::check(FileOperation::open, path) != 0) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  FileHandle file(fd, path);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != size)
    return std::nullopt;
  Sha256 hash;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  std::uint64_t read = 0;
  for (;;) {
    auto n = file.read(buffer);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    read += *n;
    hash.update(std::span(buffer.data(), *n));
  }
  if (read != size) return std::nullopt;
  return hash.finish();
}

// Whether `path` still is a regular file (not a link) of `size` bytes: only such a file can match a resend.
bool holdsFileOfSize(const fs::path& path, std::uint64_t size) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<std::uint64_t>(info.st_size) == size;
}

// Removes `file` from the folder it was created in; the file is gone for the phone either way.
void removeFile(int folderFd, const fs::path& file) {
  if (folderFd < 0) return;
  const std::string name = file.filename().string();
  if (FileSystemFaults::check(FileOperation::unlink, file) == 0) ::unlinkat(folderFd, name.c_str(), 0);
}

}  // namespace

// The folder a file is created in: a descriptor of its own (names are resolved relative to it, so a
// folder swapped for a link after the check cannot redirect the file) and its path for reporting.
struct IncomingFileWriter::Folder {
  int fd = -1;
  fs::path path;
};

IncomingFileWriter::IncomingFileWriter(fs::path saveDirectory, NamingMemory memory, ReceiverLocalize localize,
                                       HeldWriteURL heldFolder)
    : saveDirectory_(std::move(saveDirectory)),
      memory_(std::move(memory)),
      localize_(std::move(localize)),
      held_(std::move(heldFolder)) {}

IncomingFileWriter::~IncomingFileWriter() {
  cleanup(false);
}

std::vector<std::string> IncomingFileWriter::livePhotoReservationExtensions(std::string_view ext) {
  const std::string lower = lowercased(ext);
  if (lower == "mov" || lower == "mp4") return {std::string(ext), "HEIC", "JPG", "JPEG"};
  if (lower == "heic" || lower == "heif" || lower == "jpg" || lower == "jpeg")
    return {std::string(ext), "MOV"};
  return {std::string(ext)};
}

IncomingFileWriter::BeginResult IncomingFileWriter::begin(std::span<const std::uint8_t> headerBytes) {
  discardFile();
  auto header = decodeJson<MediaHeaderPayload>(
      std::string_view(reinterpret_cast<const char*>(headerBytes.data()), headerBytes.size()));
  if (!header) {
    refuse();
    return HeaderUnreadable{};
  }
  return begin(*header);
}

IncomingFileWriter::BeginResult IncomingFileWriter::begin(const MediaHeaderPayload& header,
                                                          std::vector<ResendCandidate> resendCandidates) {
  discardFile();
  header_ = header;
  bytesReceived_ = 0;
  writebackStarted_ = 0;
  startedAt_ = Clock::now();
  lastProgressPublish_.reset();
  claimError_.reset();

  // The save folder is the user's choice (a link to it is fine); everything below it comes from the
  // phone and is never followed.
  auto saveFd = openFolder(AT_FDCWD, saveDirectory_, saveDirectory_.c_str(), true);
  const auto subfolder = Sanitize::eventSubfolder(header.subfolder);
  if (subfolder.kind == Sanitize::EventSubfolder::Kind::rejected) {
    if (saveFd) ::close(*saveFd);
    refuse();
    return SubfolderRefused{};
  }

  Folder folder{-1, saveDirectory_};
  if (subfolder.kind == Sanitize::EventSubfolder::Kind::folderName) {
    const fs::path candidate = saveDirectory_ / subfolder.name;
    if (!saveFd || !Sanitize::isDirectChild(candidate, saveDirectory_)) {
      if (saveFd) ::close(*saveFd);
      discardFile();
      return SubfolderRefused{};
    }
    const int mkdirFault = FileSystemFaults::check(FileOperation::mkdir, candidate);
    if (mkdirFault == 0) ::mkdirat(*saveFd, subfolder.name.c_str(), 0755);
    auto eventFd = openFolder(*saveFd, candidate, subfolder.name.c_str(), false);
    ::close(*saveFd);
    if (!eventFd) {
      refuse();
      return SubfolderRefused{};
    }
    folder = Folder{*eventFd, candidate};
  } else if (saveFd) {
    folder.fd = *saveFd;
  } else {
    claimError_ = saveFd.error();
  }
  folderFd_ = folder.fd;
  if (folder.fd >= 0) {
    // What a killed run of this program was receiving here goes before anything is claimed, so its
    // partial files neither take space for good nor block the names they stood for.
    IncomingPartialFiles::removeLeftBehindOnce(folder.fd, folder.path);
    // An earlier file that was moved, removed or changed since can never match: hashing this one's
    // bytes for it would cost a pass over every byte for nothing.
    for (auto& candidate : resendCandidates) {
      if (candidate.path.parent_path().lexically_normal() == folder.path.lexically_normal() &&
          holdsFileOfSize(candidate.path, header.byteCount))
        resendCandidates_.push_back(std::move(candidate));
    }
    if (!resendCandidates_.empty()) resendHash_.emplace();
  }

  std::string prefix = trimmingWhitespaceAndNewlines(
      header.namePrefix
          ? *header.namePrefix
          : (subfolder.kind == Sanitize::EventSubfolder::Kind::folderName ? subfolder.name : ""));
  const std::string safeName = Sanitize::sanitizeFileName(header.filename);
  std::string plannedName = safeName;

  if (folder.fd >= 0) {
    std::expected<Claimed, FileSystemError> claimed = std::unexpected(FileSystemError::io);
    if (!prefix.empty() && header.sequenceNumber) {
      std::string ext = Sanitize::pathExtension(safeName);
      if (ext.empty() || ext.size() > kMaxExtensionBytes) ext = std::string(defaultExtension(header.kind));
      claimed = claimPrefixed(folder, Sanitize::sanitizeFileName(prefix), ext, header.livePhotoPairID);
    } else {
      claimed = claimPlain(folder, safeName);
    }
    if (claimed) {
      path_ = folder.path / claimed->name;
      partialPath_ = claimed->file.path();
      plannedName = claimed->name;
      file_ = std::move(claimed->file);
    } else {
      claimError_ = claimed.error();
    }
  }
  return Started{plannedName};
}

std::expected<IncomingFileWriter::Claimed, FileSystemError> IncomingFileWriter::claimPlain(
    const Folder& folder, const std::string& name) {
  std::string candidate = name;
  for (int i = 0; i <= kMaxNameAttempts; candidate = numberedName(name, ++i)) {
    auto claimed = claimName(folder.fd, folder.path, candidate);
    if (claimed) return Claimed{std::move(*claimed), candidate};
    if (claimed.error() != FileSystemError::exists) return std::unexpected(claimed.error());
  }
  return std::unexpected(FileSystemError::exists);
}

std::expected<IncomingFileWriter::Claimed, FileSystemError> IncomingFileWriter::claimPrefixed(
    const Folder& folder, const std::string& rawPrefix, const std::string& ext,
    const std::optional<std::string>& pairID) {
  // Room for "_" + 19 digits + "." + ext, so every number still fits one name.
  const std::string prefix = Sanitize::fittingStem(rawPrefix, std::string(21 + ext.size(), 'x'));
  auto name = [&](std::int64_t k, std::string_view e) { return PrefixSequence::formatted(prefix, k, e); };

  auto claimAt = [&](const std::string& candidate) -> std::expected<Claimed, FileSystemError> {
    auto claimed = claimName(folder.fd, folder.path, candidate);
    if (!claimed) return std::unexpected(claimed.error());
    return Claimed{std::move(*claimed), candidate};
  };
  // Past the largest number there is none to take: the name at it gets the plain "-N" form instead, so
  // numbering never wraps to small numbers (which would sort the file first) nor overflows.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  auto claimBeyondLargest = [&] { return claimPlain(folder, name(kLargest, ext)); };
  std::expected<Claimed, FileSystemError> claimed = std::unexpected(FileSystemError::exists);
  if (pairID) {
    if (const auto reserved = memory_.reservedPairSequence.find(*pairID);
        reserved != memory_.reservedPairSequence.end()) {
      std::int64_t k = std::max<std::int64_t>(reserved->second, 1);
      for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt, ++k) {
        claimed = claimAt(name(k, ext));
        if (claimed || claimed.error() != FileSystemError::exists) return claimed;
        if (k == kLargest) return claimBeyondLargest();
      }
      return claimed;
    }
  }

  const std::string key = folder.path.string() + "\x1e" + lowercased(prefix);
  std::int64_t start = 0;
  if (const auto next = memory_.nextPrefixByKey.find(key); next != memory_.nextPrefixByKey.end()) {
    start = next->second;
  } else {
    const std::int64_t highest = highestPrefixSequence(folder.fd, prefix);
    start = highest == kLargest ? kLargest : highest + 1;
  }
  const std::vector<std::string> candidates =
      pairID ? livePhotoReservationExtensions(ext) : std::vector<std::string>{ext};
  std::int64_t k = std::max<std::int64_t>(start, 1);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt, ++k) {
    const bool taken = std::any_of(candidates.begin(), candidates.end(),
                                   [&](const std::string& e) { return nameExists(folder.fd, name(k, e)); });
    if (!taken) claimed = claimAt(name(k, ext));
    if (!taken && !claimed && claimed.error() != FileSystemError::exists) return claimed;
    // The numbers are used up: what comes now is the plain form of the last one, and so is every file
    // after it (the memory stays at the largest number).
    if (!claimed && k == kLargest) claimed = claimBeyondLargest();
    if (claimed) {
      PrefixClaim claim{key, std::nullopt, pairID, std::nullopt, prefix};
      if (const auto it = memory_.nextPrefixByKey.find(key); it != memory_.nextPrefixByKey.end())
        claim.previousNext = it->second;
      if (pairID) {
        if (const auto it = memory_.reservedPairSequence.find(*pairID);
            it != memory_.reservedPairSequence.end())
          claim.previousReserved = it->second;
      }
      prefixClaim_ = std::move(claim);
      memory_.nextPrefixByKey[key] = k == kLargest ? kLargest : k + 1;
      if (pairID) memory_.reservedPairSequence[*pairID] = k;
      return claimed;
    }
    if (claimed.error() != FileSystemError::exists || k == kLargest) return claimed;
  }
  return claimed;
}

std::optional<IncomingFileWriter::AppendError> IncomingFileWriter::appendChunk(
    std::span<const std::uint8_t> chunk) {
  // One file, one answer: the rest of a refused file would otherwise bring a refusal per chunk, none of
  // them naming the file, and a phone reading answers in order would take them for its next files'.
  if (refusing_) return std::nullopt;
  if (!header_) {
    return AppendError{AppendFailure::noOpenFile, localizedText(localize_, "mac.error.no_receive_file"), {}};
  }
  if (!file_.isOpen()) return refusing(writeFailure(localize_, claimError_.value_or(FileSystemError::io)));
  if (chunk.size() > header_->byteCount - bytesReceived_) {
    const std::uint64_t wouldHave = bytesReceived_ + chunk.size();
    const std::uint64_t expected = header_->byteCount;
    return refusing(AppendError{AppendFailure::beyondByteCount,
                                formattedText(localize_, "mac.error.size_mismatch", wouldHave, expected),
                                {}});
  }
  if (auto written = file_.write(chunk); !written) return refusing(writeFailure(localize_, written.error()));
  bytesReceived_ += chunk.size();
  if (resendHash_) resendHash_->update(chunk);
  // The disk starts on what arrived while the rest is still coming, so the fsync before the answer
  // waits for the last few megabytes only rather than for the whole file. Only a hint: the fsync in
  // finish() is what makes the file durable, and its result is what counts.
  if (bytesReceived_ - writebackStarted_ >= writebackStep) {
    ::sync_file_range(file_.fd(), static_cast<off_t>(writebackStarted_),
                      static_cast<off_t>(bytesReceived_ - writebackStarted_), SYNC_FILE_RANGE_WRITE);
    writebackStarted_ = bytesReceived_;
  }
  return std::nullopt;
}

IncomingFileWriter::AppendError IncomingFileWriter::refusing(AppendError error) {
  if (header_) error.assetID = header_->assetID;
  refuse();
  return error;
}

void IncomingFileWriter::refuse() {
  discardFile();
  held_.release();
  refusing_ = true;
}

std::optional<std::string> IncomingFileWriter::append(std::span<const std::uint8_t> chunk) {
  if (auto error = appendChunk(chunk)) return std::move(error->reason);
  return std::nullopt;
}

std::optional<IncomingFileWriter::FinishResult> IncomingFileWriter::finish() {
  auto completed = complete();
  if (!completed) return std::nullopt;
  if (auto* failure = std::get_if<Failure>(&*completed)) return std::move(*failure);
  return std::get<Arrived>(*completed).sync();
}

std::optional<IncomingFileWriter::Completion> IncomingFileWriter::complete() {
  if (refusing_) {
    refusing_ = false;  // the refused file had its answer; the writer waits for the next header
    return std::nullopt;
  }
  if (!header_) return std::nullopt;
  const MediaHeaderPayload header = *header_;
  if (claimError_) {
    auto failure = writeFailure(localize_, *claimError_);
    cleanup(false);
    return Failure{header.assetID, std::move(failure.reason)};
  }
  if (bytesReceived_ != header.byteCount) {
    const std::uint64_t received = bytesReceived_;
    cleanup(false);
    return Failure{header.assetID,
                   formattedText(localize_, "mac.error.size_mismatch", received, header.byteCount)};
  }
  Arrived arrived;
  arrived.header_ = header;
  arrived.bytesReceived_ = bytesReceived_;
  arrived.localize_ = localize_;
  if (auto resent = matchingResend()) {
    // Whole in the folder already, from an attempt whose answer the phone never had: answered with that
    // file, and the name this one claimed goes back.
    giveBackPrefixClaim(*resent);
    arrived.resendOf_ = std::move(*resent);
    arrived.held_ = std::move(held_);
    cleanup(false);
    return arrived;
  }
  arrived.file_ = std::move(file_);
  arrived.folderFd_ = std::exchange(folderFd_, -1);
  arrived.path_ = std::exchange(path_, std::nullopt);
  arrived.partialPath_ = std::exchange(partialPath_, std::nullopt);
  arrived.held_ = std::move(held_);
  cleanup(true);  // nothing of the file is left here: the writer is idle
  return arrived;
}

std::optional<IncomingFileWriter::ResendCandidate> IncomingFileWriter::matchingResend() {
  if (!resendHash_ || !header_ || !file_.isOpen()) return std::nullopt;
  const Sha256Digest received = resendHash_->finish();
  resendHash_.reset();
  for (const auto& candidate : resendCandidates_) {
    if (digestOf(candidate.path, header_->byteCount) == received) return candidate;
  }
  return std::nullopt;
}

void IncomingFileWriter::giveBackPrefixClaim(const ResendCandidate& storedAs) {
  if (!prefixClaim_) return;
  const PrefixClaim claim = *std::exchange(prefixClaim_, std::nullopt);
  if (claim.previousNext) {
    memory_.nextPrefixByKey[claim.key] = *claim.previousNext;
  } else {
    memory_.nextPrefixByKey.erase(claim.key);
  }
  if (!claim.pairID) return;
  // The other half of the pair takes the stored file's number.
  if (const auto stored = PrefixSequence::sequence(storedAs.path.filename().string(), claim.prefix)) {
    memory_.reservedPairSequence[*claim.pairID] = *stored;
  } else if (claim.previousReserved) {
    memory_.reservedPairSequence[*claim.pairID] = *claim.previousReserved;
  } else {
    memory_.reservedPairSequence.erase(*claim.pairID);
  }
}

IncomingFileWriter::Arrived::Arrived(Arrived&& other) noexcept
    : header_(std::move(other.header_)),
      file_(std::move(other.file_)),
      folderFd_(std::exchange(other.folderFd_, -1)),
      path_(std::exchange(other.path_, std::nullopt)),
      partialPath_(std::exchange(other.partialPath_, std::nullopt)),
      bytesReceived_(other.bytesReceived_),
      localize_(std::move(other.localize_)),
      held_(std::move(other.held_)),
      resendOf_(std::exchange(other.resendOf_, std::nullopt)) {}

IncomingFileWriter::Arrived& IncomingFileWriter::Arrived::operator=(Arrived&& other) noexcept {
  if (this != &other) {
    discard();
    header_ = std::move(other.header_);
    file_ = std::move(other.file_);
    folderFd_ = std::exchange(other.folderFd_, -1);
    path_ = std::exchange(other.path_, std::nullopt);
    partialPath_ = std::exchange(other.partialPath_, std::nullopt);
    bytesReceived_ = other.bytesReceived_;
    localize_ = std::move(other.localize_);
    held_ = std::move(other.held_);
    resendOf_ = std::exchange(other.resendOf_, std::nullopt);
  }
  return *this;
}

IncomingFileWriter::Arrived::~Arrived() {
  discard();
}

void IncomingFileWriter::Arrived::discard() {
  // Only a file being discarded is still open here: it is removed next.
  if (file_.isOpen()) (void)file_.close();
  if (partialPath_) removeFile(folderFd_, *partialPath_);
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
  path_.reset();
  partialPath_.reset();
  held_.release();
}

IncomingFileWriter::FinishResult IncomingFileWriter::Arrived::sync(const BeforeInstall& beforeInstall) {
  Success success;
  success.assetID = header_.assetID;
  success.subfolder = header_.subfolder;
  success.fileSize = bytesReceived_;
  success.kind = header_.kind;
  success.livePhotoPairID = header_.livePhotoPairID;
  if (resendOf_) {
    std::string saved = ReceivedHistoryPath::persistedFile(resendOf_->path);
    if (!saved.empty()) success.savedPath = std::move(saved);
    success.fileName = resendOf_->path.filename().string();
    success.resendOf = resendOf_->id;
    discard();
    return success;
  }
  // The phone counts the file as saved once it is acknowledged, so its bytes and its name must survive
  // a power cut before that.
  std::optional<FileSystemError> error;
  bool installed = false;
  if (file_.isOpen()) {
    if (auto synced = file_.sync(); !synced) error = synced.error();
    if (!error) error = install(beforeInstall);
    installed = !error;
    if (auto closed = file_.close(); !closed && !error) error = closed.error();
    if (!error && path_) error = syncFolder(folderFd_, *path_);
  }
  if (error) {
    // Never answered, so the phone sends it again: not kept under its name either.
    if (installed && path_) removeFile(folderFd_, *path_);
    auto failure = writeFailure(localize_, *error);
    discard();
    return Failure{header_.assetID, std::move(failure.reason)};
  }
  if (path_) {
    std::string saved = ReceivedHistoryPath::persistedFile(*path_);
    if (!saved.empty()) success.savedPath = std::move(saved);
    success.fileName = path_->filename().string();
  }
  discard();
  return success;
}

std::optional<FileSystemError> IncomingFileWriter::Arrived::install(const BeforeInstall& beforeInstall) {
  if (!path_ || !partialPath_) return FileSystemError::io;
  struct stat info {};
  if (::fstat(file_.fd(), &info) != 0) return fileSystemErrorFromErrno(errno);
  const fs::path folder = path_->parent_path();
  const std::string planned = path_->filename().string();
  fs::path target = *path_;
  FileHandle claim;  // a later name's partial file, held while the file moves there
  int index = 0;
  for (;;) {
    if (beforeInstall) {
      if (auto allowed = beforeInstall(Placement{target, static_cast<std::uint64_t>(info.st_dev),
                                                 static_cast<std::uint64_t>(info.st_ino)});
          !allowed) {
        return allowed.error();
      }
    }
    auto moved = FileSystem::moveNoReplaceAt(folderFd_, *partialPath_, folderFd_, target);
    if (claim.isOpen()) {
      // A name claimed only to be given back: its empty file is removed next.
      (void)claim.close();
      removeFile(folderFd_, claim.path());
    }
    if (moved) break;
    if (moved.error() != FileSystemError::exists) return moved.error();
    // Something outside this program took the name while the file was coming: the next free "-N".
    for (;;) {
      if (++index > kMaxNameAttempts) return FileSystemError::exists;
      const std::string candidate = numberedName(planned, index);
      auto claimed = claimName(folderFd_, folder, candidate);
      if (claimed) {
        claim = std::move(*claimed);
        target = folder / candidate;
        break;
      }
      if (claimed.error() != FileSystemError::exists) return claimed.error();
    }
  }
  path_ = target;
  partialPath_.reset();  // moved: nothing left to remove
  return std::nullopt;
}

void IncomingFileWriter::discardFile() {
  // Only a file being discarded is still open here: it is removed next.
  if (file_.isOpen()) (void)file_.close();
  if (partialPath_) removeFile(folderFd_, *partialPath_);
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
  path_.reset();
  partialPath_.reset();
  resendCandidates_.clear();
  resendHash_.reset();
  prefixClaim_.reset();
  header_.reset();
  startedAt_.reset();
  lastProgressPublish_.reset();
  claimError_.reset();
  refusing_ = false;
  bytesReceived_ = 0;
  writebackStarted_ = 0;
}

void IncomingFileWriter::cleanup(bool success) {
  if (success) {
    // complete() hands a finished file to Arrived, which syncs it and checks its close; nothing written stays
    // open here.
    if (file_.isOpen()) (void)file_.close();
    partialPath_.reset();  // keeps the file: nothing left to remove
  }
  discardFile();
  held_.release();
}

std::optional<InboundTransferProgress> IncomingFileWriter::progressSnapshot(
    bool force, std::chrono::duration<double> minInterval) {
  if (!header_) return std::nullopt;
  const auto now = Clock::now();
  if (!force && lastProgressPublish_ && now - *lastProgressPublish_ < minInterval) return std::nullopt;
  lastProgressPublish_ = now;
  InboundTransferProgress progress;
  progress.filename = path_ ? path_->filename().string() : header_->filename;
  progress.bytesReceived = bytesReceived_;
  progress.byteCount = header_->byteCount;
  progress.kind = header_->kind;
  progress.livePhotoPairID = header_->livePhotoPairID;
  if (header_->sequenceNumber) progress.sequenceNumber = static_cast<std::int64_t>(*header_->sequenceNumber);
  const double elapsed = std::chrono::duration<double>(now - startedAt_.value_or(now)).count();
  progress.bytesPerSecond = static_cast<double>(bytesReceived_) / std::max(elapsed, 0.001);
  return progress;
}

}  // namespace kelmora
