#include "Platform/FileSystem/StagedFileReplacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The copy goes in steps, so the next replacement stops it within one of them.
constexpr std::size_t kCopyStep = std::size_t{8} << 20;
// As in writeAtomically: each megabyte written is handed to the disk at once.
constexpr std::size_t kWritebackStep = std::size_t{1} << 20;

std::unexpected<FileSystemError> failure(int error) {
  return std::unexpected(fileSystemErrorFromErrno(error));
}

// The hidden name the new content is linked under before it replaces the target: the one writeAtomically
// uses, so that what a write killed between its link and its rename leaves is found and removed at the
// next start like any other temporary file.
fs::path hiddenNameFor(const fs::path& target) {
  return target.parent_path() / FileSystem::temporaryName(target);
}

fs::path folderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// An unnamed file in the target's folder, or the errno that refused it.
std::expected<int, int> openUnnamed(const fs::path& target) {
  const int fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno);
  return fd;
}

// The file systems (and kernels) that have no unnamed files say so with these.
bool refusesUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// How far `text` repeats `lastText` from its start. The replacement waits for this on every write of a
// large record: memcmp over whole pages takes a quarter of what a byte-by-byte walk does.
std::size_t repeatedLength(std::string_view text, std::string_view lastText) {
  constexpr std::size_t kStep = 4096;
  const std::size_t comparable = std::min(text.size(), lastText.size());
  std::size_t same = 0;
  while (comparable - same >= kStep && std::memcmp(text.data() + same, lastText.data() + same, kStep) == 0)
    same += kStep;
  while (same < comparable && text[same] == lastText[same]) ++same;
  return same;
}

// Writes `text` past the `kept` bytes the copy already holds, cut to its length, with the target's mode,
// and synced.
std::expected<void, FileSystemError> writeStagedRest(FileHandle& file, std::string_view text,
                                                     std::size_t kept, const fs::path& hidden,
                                                     const fs::path& target) {
  if (::lseek(file.fd(), static_cast<off_t>(kept), SEEK_SET) < 0) return failure(errno);
  std::string_view rest = text.substr(kept);
  while (!rest.empty()) {
    const std::size_t step = std::min(rest.size(), kWritebackStep);
    if (auto w = file.write(rest.substr(0, step)); !w) return w;
    rest.remove_prefix(step);
    if (!rest.empty()) file.startWriteback();
  }
  // Cut to the text's end by the file's own length: a copy that failed part way may have left more.
  struct stat own {};
  if (::fstat(file.fd(), &own) != 0) return failure(errno);
  if (static_cast<std::size_t>(own.st_size) > text.size()) {
    if (int fault = FileSystemFaults::check(FileOperation::truncate, hidden)) return failure(fault);
    if (::ftruncate(file.fd(), static_cast<off_t>(text.size())) != 0) return failure(errno);
  }
  if (struct stat old{}; ::stat(target.c_str(), &old) == 0) {
    if (::fchmod(file.fd(), old.st_mode & 07777) != 0) return failure(errno);
  }
  return file.sync();
}

}  // namespace

struct StagedFileReplacement::Stage {
  std::mutex mutex;
  std::condition_variable idle;
  bool running = false;
  bool stop = false;
  int current = -1;             // the target as last replaced: what the copy reads
  std::vector<int> retired;     // files the last replacement replaced; closing them frees their blocks
  int staged = -1;              // the unnamed file holding the copy
  std::size_t stagedBytes = 0;  // how much of `current` it holds
  std::size_t copyLimit = 0;    // how much of `current` to copy: as far as the last text repeated its own
  Clock::duration took{};

  ~Stage() {
    closeQuietly(current);
    closeQuietly(staged);
    for (const int fd : retired) closeQuietly(fd);
  }

  // Stops a copy in flight and returns once it stopped; the stage is then the caller's alone.
  void halt() {
    std::unique_lock lock(mutex);
    stop = true;
    idle.wait(lock, [&] { return !running; });
    stop = false;
  }

  // Closes what the stage holds; only while no copy runs.
  void release() {
    closeQuietly(std::exchange(current, -1));
    closeQuietly(std::exchange(staged, -1));
    for (const int fd : std::exchange(retired, {})) closeQuietly(fd);
    stagedBytes = 0;
    copyLimit = 0;
  }

  bool stopped() {
    std::lock_guard lock(mutex);
    return stop;
  }

  // The copy of `current` into a fresh unnamed file, then handed to the disk. Any failure only leaves
  // less prepared: the next replacement writes the rest itself.
  static void prepare(const std::shared_ptr<Stage>& stage, const fs::path& target) {
    const auto began = Clock::now();
    std::vector<int> retired;
    int source = -1;
    std::size_t limit = 0;
    {
      std::lock_guard lock(stage->mutex);
      retired = std::exchange(stage->retired, {});
      source = stage->current;
      limit = stage->copyLimit;
    }
    for (const int fd : retired) closeQuietly(fd);
    int staged = -1;
    std::size_t copied = 0;
    if (source >= 0 && limit > 0 && !FileSystemFaults::check(FileOperation::copyRange, target)) {
      if (auto opened = openUnnamed(target)) staged = *opened;
    }
    if (staged >= 0) {
      {
        std::lock_guard lock(stage->mutex);
        stage->staged = staged;
      }
      loff_t in = 0, out = 0;
      while (copied < limit && !stage->stopped()) {
        const auto n = ::copy_file_range(source, &in, staged, &out, std::min(kCopyStep, limit - copied), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        copied += static_cast<std::size_t>(n);
        // Only starts the writeback early; the fdatasync before the rename reports failures.
        (void)::sync_file_range(staged, 0, 0, SYNC_FILE_RANGE_WRITE);
        std::lock_guard lock(stage->mutex);
        stage->stagedBytes = copied;
      }
      // A head start only: the replacement's own sync is what makes it durable.
      if (!stage->stopped()) (void)::fdatasync(staged);
    }
    std::lock_guard lock(stage->mutex);
    stage->took = Clock::now() - began;
    stage->running = false;
    stage->idle.notify_all();
  }
};

StagedFileReplacement::StagedFileReplacement(fs::path target, std::size_t minimumSize)
    : target_(std::move(target)), minimumSize_(minimumSize), stage_(std::make_shared<Stage>()) {}

StagedFileReplacement::~StagedFileReplacement() {
  // A copy in flight stops at its next step and closes what it holds; nothing waits for it here.
  std::lock_guard lock(stage_->mutex);
  stage_->stop = true;
}

void StagedFileReplacement::awaitPreparation() const {
  std::unique_lock lock(stage_->mutex);
  stage_->idle.wait(lock, [&] { return !stage_->running; });
}

std::chrono::steady_clock::duration StagedFileReplacement::lastPreparationTook() const {
  std::lock_guard lock(stage_->mutex);
  return stage_->took;
}

std::expected<void, FileSystemError> StagedFileReplacement::replace(std::string_view text,
                                                                    std::string_view lastText) {
  if (!FileSystem::isSafeComponent(target_.filename().native()))
    return std::unexpected(FileSystemError::unsafeName);
  if (unnamedFiles_ && text.size() >= minimumSize_) {
    auto replaced = replaceStaged(text, lastText);
    if (unnamedFiles_) return replaced;
  }
  stage_->halt();
  stage_->release();
  lastWrittenBytes_ = text.size();
  return FileSystem::writeAtomically(target_, text);
}

std::expected<void, FileSystemError> StagedFileReplacement::replaceStaged(std::string_view text,
                                                                          std::string_view lastText) {
  Stage& stage = *stage_;
  stage.halt();
  int stagedFd = std::exchange(stage.staged, -1);
  std::size_t stagedBytes = std::exchange(stage.stagedBytes, 0);
  const fs::path hidden = hiddenNameFor(target_);
  if (int fault = FileSystemFaults::check(FileOperation::open, hidden)) {
    closeQuietly(stagedFd);
    return failure(fault);
  }
  if (stagedFd < 0) {
    auto opened = openUnnamed(target_);
    if (!opened) {
      if (refusesUnnamedFiles(opened.error())) unnamedFiles_ = false;
      return failure(opened.error());
    }
    stagedFd = *opened;
    stagedBytes = 0;
  }
  // The copy holds the last text as far as it got; of that, what the new text repeats stays. How far it
  // repeats the last text at all says how much of it the next copy prepares: a record changes at about
  // the same place from one write to the next (where its new photos go).
  const std::size_t repeated = repeatedLength(text, lastText);
  const std::size_t kept = std::min(repeated, stagedBytes);

  FileHandle file(stagedFd, hidden);
  auto written = writeStagedRest(file, text, kept, hidden, target_);
  if (!written) return written;

  // Named, then renamed over the target. A name taken meanwhile is asked for again.
  fs::path linked = hidden;
  const std::string self = fmt::format("/proc/self/fd/{}", file.fd());
  int linkError = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (int fault = FileSystemFaults::check(FileOperation::link, linked)) return failure(fault);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, linked.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      linkError = 0;
      break;
    }
    linkError = errno;
    if (linkError == ENOENT &&
        ::linkat(file.fd(), "", AT_FDCWD, linked.c_str(), AT_EMPTY_PATH) == 0) {  // no /proc
      linkError = 0;
      break;
    }
    if (linkError != EEXIST) break;
    linked = hiddenNameFor(target_);
  }
  if (linkError != 0) {
    // An unnamed file this process cannot name (no /proc, say): plain atomic writes from now on.
    if (linkError != EEXIST) unnamedFiles_ = false;
    return failure(linkError);
  }
  // The file replaced stays open until the next copy begins, so the rename does not wait for its blocks
  // to be freed (for tens of megabytes, longer than the rest of the replacement).
  const int replaced = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  auto renamed = [&]() -> std::expected<void, FileSystemError> {
    if (int fault = FileSystemFaults::check(FileOperation::rename, target_)) return failure(fault);
    if (::rename(linked.c_str(), target_.c_str()) != 0) return failure(errno);
    return {};
  }();
  if (!renamed) {
    ::unlink(linked.c_str());
    closeQuietly(replaced);
    return renamed;
  }
  // Durability of the folder entry is best effort, as in writeAtomically.
  (void)FileSystem::syncDirectory(folderOf(target_));
  lastWrittenBytes_ = text.size() - kept;

  {
    std::lock_guard lock(stage.mutex);
    if (stage.current >= 0) stage.retired.push_back(stage.current);
    if (replaced >= 0) stage.retired.push_back(replaced);
    stage.current = file.release();
    stage.copyLimit = repeated;
    stage.running = true;
  }
  // A thread of its own: the copy waits for the disk for as long as a write does, and on the shared pool
  // it would hold back the connections' reads for that long.
  std::thread([stage = stage_, target = target_] { Stage::prepare(stage, target); }).detach();
  return {};
}

}  // namespace kelmora
