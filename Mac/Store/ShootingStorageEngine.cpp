#include "Mac/Store/ShootingStorageEngine.hpp"

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "Mac/Store/ShootingCommitJournal.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/StagedFileReplacement.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"
#include "Shared/Session/LiveShootingSessionText.hpp"

namespace kelmora::ShootingStorageEngine {

namespace fs = std::filesystem;

namespace {

void ensureBackup(const fs::path& container, std::string_view target) {
  // copyNoReplace claims the name, so an existing backup is never refreshed and two writers never race.
  (void)FileSystem::copyNoReplace(container / kShootingFile, container / target);
}

// The shooting.json files this process wrote, by container. Our encoder never writes origin/size
// crops, so a file that is still the one we wrote needs no crop check; any other writer (a copy, a
// restore, an older program) replaces the inode or changes size or time, and the file is read again.
struct WrittenFile {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t changedNs = 0;
  bool operator==(const WrittenFile&) const = default;
};

std::optional<WrittenFile> identityOf(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
  return WrittenFile{info.st_dev, info.st_ino, info.st_size,
                     static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

std::mutex& writtenMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::map<fs::path, WrittenFile>& writtenFiles() {
  static auto* files = new std::map<fs::path, WrittenFile>;
  return *files;
}

bool isOurLastWrite(const fs::path& container, const fs::path& file) {
  auto identity = identityOf(file);
  if (!identity) return false;
  std::lock_guard lock(writtenMutex());
  auto it = writtenFiles().find(container);
  return it != writtenFiles().end() && it->second == *identity;
}

void rememberWrite(const fs::path& container, const fs::path& file) {
  auto identity = identityOf(file);
  std::lock_guard lock(writtenMutex());
  if (identity) {
    writtenFiles()[container] = *identity;
  } else {
    writtenFiles().erase(container);
  }
}

bool holdsLegacyCrops(const fs::path& file) {
  auto text = FileSystem::readTextFile(file);
  if (!text) return false;
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_object()) return false;
  auto crops = parsed->find("crops");
  if (crops == parsed->end() || !crops->is_object()) return false;
  for (const auto& [key, value] : crops->items()) {
    if (LiveShootingSessionDecoding::isLegacyOriginSizeCropJSON(value)) return true;
  }
  return false;
}

}  // namespace

const std::set<std::string, std::less<>>& managedTopLevel() {
  // Never destroyed: store work on background queues may still read it while the process exits.
  static const auto* names =
      new std::set<std::string, std::less<>>{"shooting.json",
                                             "Originals",
                                             "Thumbnails",
                                             "Edits",
                                             "Versions",
                                             "Trash",
                                             ".DS_Store",
                                             ".kelmora-shooting.json",
                                             std::string(ShootingCommitJournal::kFileName),
                                             "session.json"};
  return *names;
}

bool isManagedTopLevelEntry(const fs::path& entry) {
  const std::string name = entry.filename().string();
  if (managedTopLevel().contains(name)) return true;
  const std::string keptAside = std::string(ShootingCommitJournal::kFileName) + ".unreadable-";
  struct stat info {};
  return name.starts_with(keptAside) && ::lstat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void prepareContainerDirectories(const fs::path& container) {
  for (const char* name : {"Originals", "Thumbnails", "Edits", "Versions", "Trash"}) {
    // A folder that cannot be made fails the writes into it later, each with its own error.
    (void)FileSystem::createDirectories(container / name);
  }
}

std::expected<std::string, ShootingWriteError> encode(const LiveShootingSession& session) {
  auto text = encodeShootingText(session);
  if (!text) return std::unexpected(ShootingWriteError::encodingFailed);
  return std::move(*text);
}

std::expected<void, ShootingWriteError> writeShooting(const LiveShootingSession& session,
                                                      const fs::path& container) {
  auto text = encode(session);
  if (!text) return std::unexpected(text.error());
  return writeEncodedShooting(*text, container);
}

std::expected<void, ShootingWriteError> writeEncodedShooting(std::string_view text,
                                                             const fs::path& container) {
  if (!FileSystem::createDirectories(container))
    return std::unexpected(ShootingWriteError::containerUnavailable);
  const fs::path file = container / kShootingFile;
  if (!isOurLastWrite(container, file) && holdsLegacyCrops(file)) ensureLegacyCropDecodeBackup(container);
  // A failed write leaves the old file, so what is remembered about it still holds.
  if (!FileSystem::writeAtomically(file, text)) return std::unexpected(ShootingWriteError::writeFailed);
  rememberWrite(container, file);
  return {};
}

std::expected<void, ShootingWriteError> writeEncodedShooting(std::string_view text, const fs::path& container,
                                                             StagedFileReplacement& file,
                                                             std::string_view lastText) {
  if (!FileSystem::createDirectories(container))
    return std::unexpected(ShootingWriteError::containerUnavailable);
  const fs::path target = container / kShootingFile;
  if (file.target() != target) return writeEncodedShooting(text, container);
  if (!isOurLastWrite(container, target) && holdsLegacyCrops(target)) ensureLegacyCropDecodeBackup(container);
  if (!file.replace(text, lastText)) return std::unexpected(ShootingWriteError::writeFailed);
  rememberWrite(container, target);
  return {};
}

void ensureLegacyCropDecodeBackup(const fs::path& container) {
  ensureBackup(container, kLegacyCropBackup);
}

void ensureAttributeMigrationBackup(const fs::path& container) {
  ensureBackup(container, kAttributeBackup);
}

}  // namespace kelmora::ShootingStorageEngine
