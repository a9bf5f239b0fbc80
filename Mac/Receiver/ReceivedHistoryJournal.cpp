#include "Mac/Receiver/ReceivedHistoryJournal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Foundation/MutexLock.hpp"

namespace kelmora {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Far beyond what the journal holds between two rewrites; a bigger file is not read.
constexpr std::size_t kMaximumFileBytes = 64u << 20;

const Logger& journalLog() {
  static const Logger logger("app.kelmora", "receiver.history");
  return logger;
}

std::string entryLine(const ReceivedHistoryJournal::Entry& entry) {
  json record;
  to_json(record, entry.record);
  return json{{"entry",
               {{"record", std::move(record)},
                {"sourceFilename", entry.sourceFilename},
                {"device", entry.device},
                {"inode", entry.inode}}}}
             .dump() +
         "\n";
}

std::optional<ReceivedHistoryJournal::Entry> decodeEntry(const json& value);

// The entry of one line. A line that is not one is, at most, a fragment an append left when the disk
// filled with a whole line glued after it (by a run before appends were cut back): the record is then
// the line's last {"entry": ...}, a text that cannot occur inside a JSON string, whose quotes are escaped.
std::optional<ReceivedHistoryJournal::Entry> decodeLine(std::string_view line) {
  constexpr std::string_view kStart = R"({"entry":)";
  for (std::size_t from = 0;;) {
    const json value = json::parse(line.substr(from), nullptr, false);
    if (value.is_object()) {
      if (const auto found = value.find("entry"); found != value.end()) return decodeEntry(*found);
      return std::nullopt;
    }
    if (from != 0) return std::nullopt;
    from = line.rfind(kStart);
    if (from == std::string_view::npos || from == 0) return std::nullopt;
  }
}

std::optional<ReceivedHistoryJournal::Entry> decodeEntry(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto record = value.find("record");
  const auto source = value.find("sourceFilename");
  const auto device = value.find("device");
  const auto inode = value.find("inode");
  if (record == value.end() || source == value.end() || !source->is_string() || device == value.end() ||
      !device->is_number_unsigned() || inode == value.end() || !inode->is_number_unsigned()) {
    return std::nullopt;
  }
  ReceivedHistoryJournal::Entry entry;
  try {
    from_json(*record, entry.record);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  entry.sourceFilename = source->get<std::string>();
  entry.device = device->get<std::uint64_t>();
  entry.inode = inode->get<std::uint64_t>();
  return entry;
}

// The entry's file is where it was to go: the same file (device and inode), of the recorded size.
bool inPlace(const ReceivedHistoryJournal::Entry& entry) {
  if (entry.record.finalPath.empty() || !entry.record.fileSize) return false;
  struct stat info {};
  if (::lstat(entry.record.finalPath.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_dev) == entry.device &&
         static_cast<std::uint64_t>(info.st_ino) == entry.inode &&
         static_cast<std::uint64_t>(info.st_size) == *entry.record.fileSize;
}

}  // namespace

ReceivedHistoryJournal::ReceivedHistoryJournal(fs::path file) : file_(std::move(file)) {}

ReceivedHistoryJournal::~ReceivedHistoryJournal() = default;

ReceivedHistoryJournal::Recovered ReceivedHistoryJournal::recover() {
  MutexLock lock(mutex_);
  Recovered recovered;
  // A rewrite of an earlier run may have been cut off after it made its temporary file.
  FileSystem::removeStaleTemporaries(file_.parent_path());
  auto text = FileSystem::readTextFile(file_, kMaximumFileBytes);
  if (!text) {
    if (text.error() != FileSystemError::notFound) {
      journalLog().error("HISTORY journal unreadable", {logPublic("error", toString(text.error()))});
    }
    return recovered;
  }
  std::vector<Held> read;
  std::size_t undecodable = 0;
  std::string_view rest = *text;
  // Only whole lines: one cut off by a kill has no line end.
  for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (auto entry = decodeLine(line)) {
      read.push_back({std::move(*entry)});
    } else {
      ++undecodable;
    }
  }
  for (auto& held : read) {
    if (!inPlace(held.entry)) {
      ++recovered.dropped;
      continue;
    }
    recovered.entries.push_back(held.entry);
    held_.push_back(std::move(held));
  }
  if (undecodable > 0)
    journalLog().notice("HISTORY journal skipped lines", {logPublic("count", undecodable)});
  // Start from a file that ends on a whole line and holds only what is still in place.
  if (!rest.empty() || recovered.dropped > 0 || undecodable > 0) {
    if (auto rewritten = rewriteUnlocked(); !rewritten) {
      journalLog().error("HISTORY journal rewrite failed", {logPublic("error", toString(rewritten.error()))});
      // The next line must not join a fragment the kill left.
      if (!rest.empty()) tornFrom_ = text->size() - rest.size();
    }
  }
  return recovered;
}

std::expected<void, FileSystemError> ReceivedHistoryJournal::openUnlocked() {
  if (handle_.isOpen()) return {};
  if (auto folder = FileSystem::createDirectories(file_.parent_path(), 0700); !folder) return folder;
  if (const int fault = FileSystemFaults::check(FileOperation::open, file_)) {
    return std::unexpected(fileSystemErrorFromErrno(fault));
  }
  const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fileSystemErrorFromErrno(errno));
  handle_ = FileHandle(fd, file_);
  return {};
}

std::expected<void, FileSystemError> ReceivedHistoryJournal::rewriteUnlocked() {
  // The descriptor must not change under a sync in progress.
  synced_.wait(mutex_, [&]() REQUIRES(mutex_) { return !syncing_; });
  std::string text;
  for (const auto& held : held_) text += entryLine(held.entry);
  if (auto folder = FileSystem::createDirectories(file_.parent_path(), 0700); !folder) return folder;
  if (auto written = FileSystem::writeAtomically(file_, text, 0600); !written) return written;
  // The replaced file's handle: the file just written holds every line, so nothing of the old one is needed.
  (void)handle_.close();
  // Everything held is in the file just synced.
  syncedLines_ = writtenLines_;
  tornFrom_.reset();
  return openUnlocked();
}

std::expected<void, FileSystemError> ReceivedHistoryJournal::truncateUnlocked(std::uint64_t length) {
  if (const int fault = FileSystemFaults::check(FileOperation::truncate, file_)) {
    return std::unexpected(fileSystemErrorFromErrno(fault));
  }
  if (::ftruncate(handle_.fd(), static_cast<off_t>(length)) != 0) {
    return std::unexpected(fileSystemErrorFromErrno(errno));
  }
  return {};
}

std::expected<void, FileSystemError> ReceivedHistoryJournal::append(const Entry& entry) {
  MutexLock lock(mutex_);
  if (auto opened = openUnlocked(); !opened) return opened;
  // Cutting back needs no free space, unlike a rewrite: a fragment left by an earlier failure goes first.
  if (tornFrom_ && truncateUnlocked(*tornFrom_)) tornFrom_.reset();
  struct stat info {};
  if (::fstat(handle_.fd(), &info) != 0) return std::unexpected(fileSystemErrorFromErrno(errno));
  const auto before = static_cast<std::uint64_t>(info.st_size);
  std::string line = entryLine(entry);
  // A fragment still there ends at this line end, so the reader loses it alone.
  if (tornFrom_) line.insert(line.begin(), '\n');
  if (auto written = handle_.write(line); !written) {
    // Part of the line may be in the file, and the next line would join it.
    if (auto cut = truncateUnlocked(before); !cut) {
      journalLog().error("HISTORY journal cut back failed", {logPublic("error", toString(cut.error()))});
      if (!tornFrom_) tornFrom_ = before;
    }
    return written;
  }
  tornFrom_.reset();
  held_.push_back({entry});
  const std::uint64_t mine = ++writtenLines_;
  while (syncedLines_ < mine) {
    if (syncing_) {
      synced_.wait(lock);
      continue;
    }
    syncing_ = true;
    const std::uint64_t target = writtenLines_;
    lock.unlock();
    auto synced = handle_.sync();
    lock.lock();
    syncing_ = false;
    synced_.notify_all();
    if (!synced) {
      std::erase_if(held_, [&](const Held& held) { return held.entry.record.id == entry.record.id; });
      return synced;
    }
    syncedLines_ = std::max(syncedLines_, target);
  }
  return {};
}

void ReceivedHistoryJournal::noteRecorded(const UUID& id) {
  MutexLock lock(mutex_);
  for (auto& held : held_) {
    if (held.entry.record.id == id) held.recorded = true;
  }
}

std::vector<ReceivedHistoryJournal::ResendCandidate> ReceivedHistoryJournal::resendCandidates(
    const std::string& deviceID, const std::string& sourceFilename, std::uint64_t byteCount) const {
  MutexLock lock(mutex_);
  std::vector<ResendCandidate> candidates;
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    const Entry& entry = it->entry;
    if (entry.record.deviceID != deviceID || entry.sourceFilename != sourceFilename ||
        entry.record.fileSize != byteCount) {
      continue;
    }
    candidates.push_back({entry.record.id, entry.record.finalPath});
  }
  return candidates;
}

std::optional<ReceivedHistoryJournal::Entry> ReceivedHistoryJournal::entry(const UUID& id) const {
  MutexLock lock(mutex_);
  for (const auto& held : held_) {
    if (held.entry.record.id == id) return held.entry;
  }
  return std::nullopt;
}

std::vector<bool> ReceivedHistoryJournal::beyondCandidatesUnlocked() const {
  std::vector<bool> beyond(held_.size(), false);
  std::map<std::string, std::size_t> newer;
  for (std::size_t i = held_.size(); i-- > 0;) {
    beyond[i] = ++newer[held_[i].entry.record.deviceID] > resendCandidatesPerDevice;
  }
  return beyond;
}

std::vector<UUID> ReceivedHistoryJournal::settled() const {
  MutexLock lock(mutex_);
  const auto beyond = beyondCandidatesUnlocked();
  std::vector<UUID> ids;
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (beyond[i] && held_[i].recorded) ids.push_back(held_[i].entry.record.id);
  }
  return ids;
}

std::size_t ReceivedHistoryJournal::settledCount() const {
  MutexLock lock(mutex_);
  const auto beyond = beyondCandidatesUnlocked();
  std::size_t count = 0;
  for (std::size_t i = 0; i < held_.size(); ++i) count += beyond[i] && held_[i].recorded ? 1 : 0;
  return count;
}

std::expected<void, FileSystemError> ReceivedHistoryJournal::forget(const std::vector<UUID>& ids) {
  MutexLock lock(mutex_);
  const std::set<UUID> dropped(ids.begin(), ids.end());
  const auto beyond = beyondCandidatesUnlocked();
  std::vector<Held> kept;
  for (std::size_t i = 0; i < held_.size(); ++i) {
    Held& held = held_[i];
    if (dropped.contains(held.entry.record.id)) continue;
    // An old entry that never got its record will not get one: its file never took its name.
    if (beyond[i] && !held.recorded && !inPlace(held.entry)) continue;
    kept.push_back(std::move(held));
  }
  held_ = std::move(kept);
  return rewriteUnlocked();
}

void ReceivedHistoryJournal::clear() {
  MutexLock lock(mutex_);
  held_.clear();
  if (auto rewritten = rewriteUnlocked(); !rewritten) {
    journalLog().error("HISTORY journal rewrite failed", {logPublic("error", toString(rewritten.error()))});
  }
}

}  // namespace kelmora
