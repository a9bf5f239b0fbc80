#include "Mac/Library/ShootingContainerCopy.hpp"

#include <sys/stat.h>

#include <system_error>

#include "Platform/FileSystem/FileSystem.hpp"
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

bool isRegularFile(const fs::path& path, struct stat* info = nullptr) {
  struct stat local {};
  struct stat* target = info ? info : &local;
  return ::lstat(path.c_str(), target) == 0 && S_ISREG(target->st_mode);
}

bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Copies the regular files below `from` into `to`, keeping their relative paths. Links are neither
// followed nor copied; an existing destination file of the same size counts as copied.
std::expected<void, Error> copyTree(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(from, error))) return {};
  fs::recursive_directory_iterator it(from, fs::directory_options::none, error);
  if (error) return {};
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(Error::destinationFailed);
    const fs::file_status status = it->symlink_status(error);
    if (fs::is_symlink(status)) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::path target = to / fs::relative(it->path(), from);
    if (fs::is_directory(status)) {
      if (!FileSystem::createDirectories(target)) return std::unexpected(Error::destinationFailed);
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    if (somethingExists(target)) {
      if (!ShootingContainerCopy::verifyCopy(it->path(), target))
        return std::unexpected(Error::verificationFailed);
      continue;
    }
    if (!FileSystem::copyNoReplace(it->path(), target)) return std::unexpected(Error::destinationFailed);
    if (!ShootingContainerCopy::verifyCopy(it->path(), target))
      return std::unexpected(Error::verificationFailed);
  }
  return {};
}

std::expected<void, Error> writeRecord(const LiveShootingSession& session, const fs::path& container) {
  auto text = encodeJson(session);
  if (!text) return std::unexpected(Error::destinationFailed);
  if (!FileSystem::writeAtomically(container / "shooting.json", *text))
    return std::unexpected(Error::destinationFailed);
  return {};
}

std::expected<void, Error> verifyContainer(const fs::path& container, const LiveShootingSession& session,
                                           const fs::path& sourceContainer,
                                           const std::vector<std::string>& names) {
  auto text = FileSystem::readTextFile(container / "shooting.json");
  if (!text) return std::unexpected(Error::manifestRejected);
  const auto decoded = LiveShootingSessionDecoding::decodeIfPossible(*text);
  if (!decoded || decoded->session.sessionID != session.sessionID ||
      decoded->session.schemaVersion > LiveShootingSession::currentSchemaVersion) {
    return std::unexpected(Error::manifestRejected);
  }
  if (decoded->session.photos.size() != session.photos.size())
    return std::unexpected(Error::verificationFailed);
  for (const std::string& name : names) {
    const fs::path source = sourceContainer / "Originals" / name;
    // Missing originals and links in their place are not copied, so they are not checked either.
    if (!isRegularFile(source)) continue;
    if (!ShootingContainerCopy::verifyCopy(source, container / "Originals" / name)) {
      return std::unexpected(Error::verificationFailed);
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> ShootingContainerCopy::originalNames(const LiveShootingSession& session) {
  std::vector<std::string> names;
  for (const auto& photo : session.photos) {
    for (std::string& name : photo.resourceCommittedNames()) {
      if (!name.empty() && FileSystem::isSafeComponent(name)) names.push_back(std::move(name));
    }
  }
  return names;
}

bool ShootingContainerCopy::verifyCopy(const fs::path& source, const fs::path& destination) {
  struct stat sourceInfo {};
  struct stat destinationInfo {};
  if (::lstat(source.c_str(), &sourceInfo) != 0 || sourceInfo.st_size < 0) return false;
  return isRegularFile(destination, &destinationInfo) && destinationInfo.st_size == sourceInfo.st_size;
}

std::expected<void, Error> ShootingContainerCopy::copyContainerContents(
    const fs::path& from, const fs::path& to, const std::vector<std::string>& names) {
  for (const char* folder : kManagedFolders) {
    if (!FileSystem::createDirectories(to / folder)) return std::unexpected(Error::destinationFailed);
  }
  for (const std::string& name : names) {
    if (!FileSystem::isSafeComponent(name)) continue;
    const fs::path source = from / "Originals" / name;
    // A link in place of an original could point anywhere on this computer: it is not copied.
    if (!isRegularFile(source)) continue;
    const fs::path destination = to / "Originals" / name;
    if (!somethingExists(destination) && !FileSystem::copyNoReplace(source, destination)) {
      return std::unexpected(Error::destinationFailed);
    }
    if (!verifyCopy(source, destination)) return std::unexpected(Error::verificationFailed);
  }
  for (const auto& [source, destination] : kFolderCopies) {
    if (auto copied = copyTree(from / source, to / destination); !copied) return copied;
  }
  return {};
}

std::expected<fs::path, Error> ShootingContainerCopy::stageLibraryContainer(
    const LiveShootingSession& session, const fs::path& sourceContainer, const fs::path& libraryRoot) {
  const fs::path shootings = libraryRoot / "Shootings";
  const std::string id = session.sessionID.string();
  const fs::path staging = shootings / (std::string(".migrating-") + id);
  const fs::path final = shootings / id;
  const fs::path previous = shootings / (std::string(".previous-") + id);
  (void)FileSystem::removeTree(staging);
  const auto names = originalNames(session);

  auto fail = [&](Error error) -> std::expected<fs::path, Error> {
    (void)FileSystem::removeTree(staging);
    return std::unexpected(error);
  };
  auto rollBack = [&](Error error) -> std::expected<fs::path, Error> {
    (void)FileSystem::removeTree(final);
    if (somethingExists(previous)) (void)FileSystem::moveNoReplace(previous, final);
    return fail(error);
  };

  if (auto copied = copyContainerContents(sourceContainer, staging, names); !copied)
    return fail(copied.error());
  LiveShootingSession staged = session;
  staged.storage = ShootingStorageRecord::library();
  staged.updatedAt = Date::now().wholeSeconds();
  if (auto written = writeRecord(staged, staging); !written) return fail(written.error());
  if (auto verified = verifyContainer(staging, session, sourceContainer, names); !verified) {
    return fail(verified.error());
  }
  (void)FileSystem::removeTree(previous);
  if (somethingExists(final) && !FileSystem::moveNoReplace(final, previous))
    return fail(Error::destinationFailed);
  if (!FileSystem::moveNoReplace(staging, final)) return rollBack(Error::destinationFailed);
  if (auto verified = verifyContainer(final, session, sourceContainer, names); !verified) {
    return rollBack(verified.error());
  }
  (void)FileSystem::removeTree(previous);
  return final;
}

}  // namespace kelmora
