#include "Mac/Library/ShootingContainerCopy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string_view>
#include <system_error>

#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora {

namespace {

namespace fs = std::filesystem;
using Error = ShootingCopyError;

constexpr const char* kManagedFolders[] = {"Originals", "Thumbnails", "Edits", "Versions", "Trash"};
// Source folder, destination folder: a source's OverviewThumbnails land in Thumbnails.
constexpr std::pair<const char*, const char*> kFolderCopies[] = {{"Thumbnails", "Thumbnails"},
                                                                 {"OverviewThumbnails", "Thumbnails"},
                                                                 {"Edits", "Edits"},
                                                                 {"Versions", "Versions"},
                                                                 {"Trash", "Trash"}};

const Logger& copyLog() {
  static const Logger* logger = new Logger("app.kelmora", "files");
  return *logger;
}

bool isRegularFile(const fs::path& path, struct stat* info = nullptr) {
  struct stat local {};
  struct stat* target = info ? info : &local;
  return ::lstat(path.c_str(), target) == 0 && S_ISREG(target->st_mode);
}

bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::int64_t fileByteCount(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

// Copies one entry whole without following links: a file exclusively, a folder with its files; links
// are skipped. False when some of it was not copied (the rest is still tried).
bool copyEntry(const fs::path& from, const fs::path& to) {
  std::error_code error;
  const auto status = fs::symlink_status(from, error);
  if (error) return false;
  if (fs::is_symlink(status)) return true;
  if (fs::is_regular_file(status)) return FileSystem::copyNoReplace(from, to).has_value();
  if (!fs::is_directory(status)) return true;
  if (!FileSystem::createDirectories(to)) return false;
  bool copied = true;
  fs::directory_iterator it(from, error);
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    copied = copyEntry(it->path(), to / it->path().filename()) && copied;
  }
  return copied && !error;
}

// The copy of one managed folder: each entry of `from` replaces the entry of that name in `to`. False
// when some of it was not copied; nothing to copy when `from` is no folder.
bool copyDirectoryIfPresent(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(from, error))) return true;
  bool copied = true;
  fs::directory_iterator it(from, error);
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::path target = to / it->path().filename();
    // A target not removed makes the copy below fail, unreported as every copy here (copyEntryQuietly).
    if (somethingExists(target)) (void)FileSystem::removeTree(target);
    copied = copyEntry(it->path(), target) && copied;
  }
  return copied && !error;
}

struct PlannedCopy {
  fs::path source;
  fs::path destination;
  std::int64_t bytes = 0;
  // A thumbnail: made again from its original whenever it is missing, and written while the window
  // shows the shooting, so one that vanishes between the plan and its copy is left out, not a failure.
  bool cache = false;
};

bool isCacheFolder(const char* folder) {
  return std::string_view(folder) == "Thumbnails" || std::string_view(folder) == "OverviewThumbnails";
}

// Adds the regular files below `from` (any depth, links neither followed nor planned) to the plan.
void appendDirectory(const fs::path& from, const fs::path& to, std::vector<PlannedCopy>& plan, bool cache) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(from, error))) return;
  for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
    const auto status = it->symlink_status(error);
    if (error) return;
    const fs::path target = to / it->path().filename();
    if (fs::is_directory(status)) {
      appendDirectory(it->path(), target, plan, cache);
    } else if (fs::is_regular_file(status)) {
      plan.push_back({it->path(), target, fileByteCount(it->path()), cache});
    }
  }
}

bool cancelled(const ShootingCopyReporter& reporter) {
  return reporter.isCancelled && reporter.isCancelled();
}

void report(const ShootingCopyReporter& reporter, const ShootingTransferProgress& progress) {
  if (reporter.onProgress) reporter.onProgress(progress);
}

std::expected<void, Error> copyContainerReporting(const fs::path& from, const fs::path& to,
                                                  const std::vector<std::string>& names,
                                                  const ShootingCopyReporter& reporter) {
  std::vector<PlannedCopy> plan;
  for (const std::string& name : names) {
    if (name.empty() || !FileSystem::isSafeComponent(name)) continue;
    const fs::path source = from / "Originals" / name;
    // A link in place of an original could point anywhere on this computer: it is not copied.
    if (!isRegularFile(source)) continue;
    plan.push_back({source, to / "Originals" / name, fileByteCount(source)});
  }
  for (const auto& [source, destination] : kFolderCopies)
    appendDirectory(from / source, to / destination, plan, isCacheFolder(source));

  ShootingTransferProgress progress;
  for (const auto& item : plan) progress.bytesTotal += item.bytes;
  progress.filesTotal = static_cast<std::int64_t>(plan.size());
  report(reporter, progress);

  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(ShootingContainerCopy::kChunkBytes));
  std::set<fs::path> written;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const PlannedCopy& item = plan[i];
    if (cancelled(reporter)) return std::unexpected(Error::cancelled);
    if (somethingExists(item.destination)) {
      if (!ShootingContainerCopy::verifyCopy(item.source, item.destination))
        return std::unexpected(Error::verificationFailed);
    } else {
      if (cancelled(reporter)) return std::unexpected(Error::cancelled);
      if (!FileSystem::createDirectories(item.destination.parent_path()))
        return std::unexpected(Error::destinationFailed);
      const int fd = ::open(item.source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT && item.cache) {
        progress.bytesCopied += item.bytes;
        progress.filesCopied = static_cast<std::int64_t>(i + 1);
        report(reporter, progress);
        continue;
      }
      if (fd < 0) return std::unexpected(Error::destinationFailed);
      FileHandle source(fd, item.source);
      auto destination = FileSystem::createExclusive(item.destination);
      if (!destination) return std::unexpected(Error::destinationFailed);
      if (cancelled(reporter)) return std::unexpected(Error::cancelled);
      std::int64_t running = 0;
      for (;;) {
        auto count = source.read(buffer);
        if (!count) return std::unexpected(Error::destinationFailed);
        if (*count == 0) break;
        if (!destination->write(std::span<const std::uint8_t>(buffer.data(), *count)))
          return std::unexpected(Error::destinationFailed);
        running += static_cast<std::int64_t>(*count);
        report(reporter, {progress.bytesCopied + running, progress.bytesTotal, static_cast<std::int64_t>(i),
                          progress.filesTotal});
        if (cancelled(reporter)) return std::unexpected(Error::cancelled);
      }
      // The source was only read. The destination's close is not checked either, and nothing syncs it:
      // verifyCopy below compares only sizes, so a write the disk refuses late goes unseen here.
      (void)source.close();
      // The size check below reads what the kernel holds: a write the disk refuses shows only here, and
      // a move removes its source once this copy counts as done.
      if (!destination->sync() || !destination->close()) return std::unexpected(Error::destinationFailed);
      // Its folder and the folders above it up to the container: their entries name what was made.
      fs::path folder = item.destination.parent_path();
      while (written.insert(folder).second && folder != to) folder = folder.parent_path();
      if (!ShootingContainerCopy::verifyCopy(item.source, item.destination)) {
        if (!(item.cache && !somethingExists(item.source))) return std::unexpected(Error::verificationFailed);
        // A cache file whose source is gone: a copy that stays is only a cache entry.
        (void)FileSystem::remove(item.destination);
      }
    }
    progress.bytesCopied += item.bytes;
    progress.filesCopied = static_cast<std::int64_t>(i + 1);
    report(reporter, progress);
  }
  // The new names on disk too: a move removes its source once this copy counts as done, and a file whose
  // name was lost with the power is lost with it.
  for (const fs::path& folder : written)
    if (!FileSystem::syncDirectory(folder)) return std::unexpected(Error::destinationFailed);
  return {};
}

std::expected<void, Error> writeRecord(const LiveShootingSession& session, const fs::path& container) {
  auto text = encodeJson(session);
  if (!text) return std::unexpected(Error::destinationFailed);
  if (!FileSystem::writeAtomically(container / "shooting.json", *text))
    return std::unexpected(Error::destinationFailed);
  return {};
}

std::optional<LiveShootingSession> readRecord(const fs::path& container) {
  auto text = FileSystem::readTextFile(container / "shooting.json");
  if (!text) return std::nullopt;
  auto decoded = LiveShootingSessionDecoding::decodeIfPossible(*text, ShootingDecodeLog::sink());
  if (!decoded) return std::nullopt;
  return std::move(decoded->session);
}

// The decoded record must be `session` (same ID, schema at most current, as many photos) and each
// original present at `originalsOf` must have arrived at the container with its size.
std::expected<void, Error> verifyContainer(const fs::path& container, const LiveShootingSession& session,
                                           const fs::path& originalsOf,
                                           const std::vector<std::string>& names) {
  const auto decoded = readRecord(container);
  if (!decoded || decoded->sessionID != session.sessionID ||
      decoded->schemaVersion > LiveShootingSession::currentSchemaVersion) {
    return std::unexpected(Error::manifestRejected);
  }
  if (decoded->photos.size() != session.photos.size()) return std::unexpected(Error::verificationFailed);
  for (const std::string& name : names) {
    const fs::path source = originalsOf / "Originals" / name;
    // Missing originals and links in their place are not copied, so they are not checked either.
    if (!isRegularFile(source)) continue;
    if (!ShootingContainerCopy::verifyCopy(source, container / "Originals" / name)) {
      return std::unexpected(Error::verificationFailed);
    }
  }
  return {};
}

}  // namespace

void ShootingContainerCopy::mirrorThumbnails(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(from, error))) return;
  // Thumbnails are made again from their originals, so one not mirrored costs a redraw, not a photo.
  (void)FileSystem::createDirectories(to);
  (void)copyDirectoryIfPresent(from, to);
}

std::vector<std::string> ShootingContainerCopy::originalNames(const LiveShootingSession& session) {
  std::vector<std::string> names;
  for (const auto& photo : session.photos) {
    for (std::string& name : photo.resourceCommittedNames()) {
      if (!name.empty() && FileSystem::isSafeComponent(name)) names.push_back(std::move(name));
    }
  }
  return names;
}

fs::path ShootingContainerCopy::stagingFolder(const fs::path& libraryRoot, const UUID& sessionID) {
  return libraryRoot / "Shootings" / (".migrating-" + sessionID.string());
}

bool ShootingContainerCopy::verifyCopy(const fs::path& source, const fs::path& destination) {
  struct stat sourceInfo {};
  struct stat destinationInfo {};
  if (::lstat(source.c_str(), &sourceInfo) != 0 || sourceInfo.st_size < 0) return false;
  return isRegularFile(destination, &destinationInfo) && destinationInfo.st_size == sourceInfo.st_size;
}

std::expected<void, Error> ShootingContainerCopy::copyContainerContents(
    const fs::path& from, const fs::path& to, const std::vector<std::string>& names,
    const ShootingCopyReporter* reporter) {
  for (const char* folder : kManagedFolders) {
    if (!FileSystem::createDirectories(to / folder)) return std::unexpected(Error::destinationFailed);
  }
  if (reporter != nullptr) return copyContainerReporting(from, to, names, *reporter);
  for (const std::string& name : names) {
    if (name.empty() || !FileSystem::isSafeComponent(name)) continue;
    const fs::path source = from / "Originals" / name;
    if (!isRegularFile(source)) continue;
    const fs::path destination = to / "Originals" / name;
    if (!somethingExists(destination) && !FileSystem::copyNoReplace(source, destination)) {
      return std::unexpected(Error::destinationFailed);
    }
    if (!verifyCopy(source, destination)) return std::unexpected(Error::verificationFailed);
  }
  // Thumbnails are made again from their originals, so one not copied is no loss; what Edits, Versions
  // and Trash hold is the shooting's own, and the reported copy fails on it too.
  for (const auto& [source, destination] : kFolderCopies) {
    if (!copyDirectoryIfPresent(from / source, to / destination) && !isCacheFolder(source))
      return std::unexpected(Error::destinationFailed);
  }
  return {};
}

std::expected<fs::path, Error> ShootingContainerCopy::stageLibraryContainer(
    const LiveShootingSession& session, const fs::path& sourceContainer, const fs::path& libraryRoot,
    const ShootingCopyReporter* reporter) {
  const fs::path shootings = libraryRoot / "Shootings";
  const std::string id = session.sessionID.string();
  const fs::path staging = stagingFolder(libraryRoot, session.sessionID);
  const fs::path final = shootings / id;
  const fs::path previous = shootings / (".previous-" + id);
  // What an earlier attempt left: what a failed removal keeps there makes the exclusive copies below fail,
  // which report it.
  (void)FileSystem::removeTree(staging);
  const auto names = originalNames(session);

  auto fail = [&](Error error) -> std::expected<fs::path, Error> {
    const bool removed = removeTransferStaging(staging);
    if (error == Error::cancelled && !removed) return std::unexpected(Error::stagingNotRemoved);
    return std::unexpected(error);
  };
  // The new copy leaves by a move to the staging name first, which fails far less often than removing
  // its files and lets the old container back in place even when they cannot be removed; the staging
  // folder is then removed on the way out. An old container that cannot be put back stays as previous,
  // which the next staging puts back before anything else, and the log says where it is.
  auto rollBack = [&](Error error) -> std::expected<fs::path, Error> {
    if (somethingExists(final) && !FileSystem::moveNoReplace(final, staging)) {
      // If this fails too the caller is still told the copy failed, but the old container cannot go back
      // beside what stays of the new copy: the move below then fails and logs where it is kept. The next
      // staging takes such a previous for an earlier swap's leftover and removes it (see there).
      (void)FileSystem::removeTree(final);
    }
    if (somethingExists(previous) && !FileSystem::moveNoReplace(previous, final)) {
      copyLog().error("MAC LIBRARY previous container not restored",
                      {logPublic("container", final.string()), logPublic("kept", previous.string())});
    }
    return fail(error);
  };

  if (auto copied = copyContainerContents(sourceContainer, staging, names, reporter); !copied)
    return fail(copied.error());
  LiveShootingSession staged = session;
  staged.storage = ShootingStorageRecord::library();
  staged.updatedAt = Date::now().wholeSeconds();
  if (auto written = writeRecord(staged, staging); !written) return fail(written.error());
  if (auto verified = verifyContainer(staging, session, sourceContainer, names); !verified) {
    return fail(verified.error());
  }
  // Beside a container, previous is what an earlier run left once its swap was done. Beside none, it is
  // the old container a roll back could not put back or a stopped run had set aside: it goes back in
  // place, to be set aside below.
  if (somethingExists(previous)) {
    if (somethingExists(final)) {
      // Taken for an earlier swap's leftover. After a roll back that could neither move nor remove its new
      // copy it is the old container instead (logged then), and removing it here loses it if this staging
      // fails too. One that cannot go keeps its name taken: the move aside below then fails, and so does
      // this staging.
      (void)FileSystem::removeTree(previous);
    } else if (!FileSystem::moveNoReplace(previous, final)) {
      return fail(Error::destinationFailed);
    }
  }
  if (somethingExists(final) && !FileSystem::moveNoReplace(final, previous))
    return fail(Error::destinationFailed);
  if (!FileSystem::moveNoReplace(staging, final)) return rollBack(Error::destinationFailed);
  if (auto verified = verifyContainer(final, session, sourceContainer, names); !verified) {
    return rollBack(verified.error());
  }
  // The copy is in place and verified; a hidden previous copy that stays is named by no record.
  (void)FileSystem::removeTree(previous);
  return final;
}

std::expected<fs::path, Error> ShootingContainerCopy::replaceContainerIdentity(
    const fs::path& at, const fs::path& libraryRoot, const LiveShootingSession& rewritten) {
  const auto previousRecord = readRecord(at);
  if (!previousRecord) return std::unexpected(Error::missingSession);
  const fs::path target = libraryRoot / "Shootings" / rewritten.sessionID.string();

  // The failure that caused the restore is the one returned; a restore that fails too is logged, as it
  // leaves a folder whose record names the other identity: the store skips that folder, so the copy is
  // out of sight (the source is untouched) and only the log says where it stayed.
  auto restore = [&](Error error) -> std::expected<fs::path, Error> {
    bool restored = false;
    if (somethingExists(at)) {
      restored = writeRecord(*previousRecord, at).has_value();
    } else if (somethingExists(target)) {
      restored = FileSystem::moveNoReplace(target, at) && writeRecord(*previousRecord, at);
    } else {
      restored = true;  // nothing is left to put back
    }
    if (!restored) {
      copyLog().error("MAC LIBRARY identity restore failed",
                      {logPublic("container", at.string()), logPublic("target", target.string()),
                       logPublic("kept", rewritten.sessionID.string()),
                       logPublic("previous", previousRecord->sessionID.string())});
    }
    return std::unexpected(error);
  };

  if (auto written = writeRecord(rewritten, at); !written) return restore(written.error());
  if (fs::absolute(at).lexically_normal() != fs::absolute(target).lexically_normal()) {
    if (somethingExists(target)) return restore(Error::destinationFailed);
    if (!FileSystem::moveNoReplace(at, target)) return restore(Error::destinationFailed);
  }
  // Each original of the record that is present must be a plain file: verified against itself.
  if (auto verified = verifyContainer(target, rewritten, target, originalNames(rewritten)); !verified) {
    return restore(verified.error());
  }
  return target;
}

namespace {

// Where a path lies on a mounted volume: the number of components before the volume's name
// (root included), or 0 when it is not under a mount root.
std::size_t volumePrefixLength(const std::vector<std::string>& parts) {
  if (parts.size() >= 2 && (parts[1] == "Volumes" || parts[1] == "mnt")) return 2;
  if (parts.size() >= 3 && parts[1] == "media") return 3;  // /media/<user>/<volume>
  if (parts.size() >= 4 && parts[1] == "run" && parts[2] == "media") return 4;
  return 0;
}

}  // namespace

bool ShootingContainerCopy::removeTransferStaging(const fs::path& at) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(at.parent_path(), error))) return false;
  if (!somethingExists(at)) return true;
  if (!FileSystem::removeTree(at)) return false;
  return !somethingExists(at);
}

std::string ShootingContainerCopy::compactLabel(const std::optional<std::string>& path) {
  if (!path || path->empty()) return {};
  std::vector<std::string> parts;
  for (const auto& part : fs::path(*path)) {
    const std::string text = part.string();
    if (!text.empty()) parts.push_back(text);
  }
  if (parts.empty()) return {};
  static const std::string separator = " \u00B7 ";
  const std::string parent = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
  const std::size_t prefix = volumePrefixLength(parts);
  if (prefix != 0 && parts.size() >= prefix + 2) {
    const std::string& volume = parts[prefix];
    if (parent.empty() || parent == volume) return volume;
    return volume + separator + parent;
  }
  const std::string& name = parts.back();
  if (parent.empty() || parent == parts.front()) return name;
  return parent + separator + name;
}

}  // namespace kelmora
