#include "Mac/LiveShooting/ShootingLibraryTransfer.hpp"

#include <set>
#include <system_error>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

bool samePlace(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::weakly_canonical(a, ec).lexically_normal() == fs::weakly_canonical(b, ec).lexically_normal();
}

std::string uniqueName(const LiveShootingStore& store, const std::string& base) {
  std::set<std::string> taken;
  for (const auto& session : store.librarySessions()) taken.insert(session.name);
  for (const auto& session : store.sessions()) taken.insert(session.name);
  if (!taken.contains(base)) return base;
  for (int index = 2;; ++index) {
    auto candidate = base + " " + std::to_string(index);
    if (!taken.contains(candidate)) return candidate;
  }
}

ShootingLibraryCopyError copyError(ShootingCopyError error, const fs::path& libraryRoot,
                                   const UUID& sessionID) {
  switch (error) {
    case ShootingCopyError::verificationFailed:
      return ShootingStorageError::verificationFailed;
    case ShootingCopyError::manifestRejected:
      return ShootingStorageError::manifestRejected;
    case ShootingCopyError::missingSession:
      return ShootingStorageError::missingSession;
    case ShootingCopyError::cancelled:
      return ShootingStorageError::cancelled;
    case ShootingCopyError::stagingNotRemoved:
      return ShootingTransferCleanupFailure{
          ShootingContainerCopy::stagingFolder(libraryRoot, sessionID).string()};
    case ShootingCopyError::destinationFailed:
      break;
  }
  return ShootingStorageError::destinationFailed;
}

}  // namespace

std::expected<LiveShootingSession, StoreError> ShootingLibraryTransfer::duplicate(
    LiveShootingStore& store, const UUID& sessionID, std::string_view nameSuffix) {
  auto source = store.session(sessionID);
  if (!source) return std::unexpected(StoreError::missingSession);
  if (source->state == LiveShootingLifecycle::active) return std::unexpected(StoreError::storageActive);
  auto from = store.containerFolder(sessionID);
  std::error_code ec;
  if (!from || !fs::is_directory(*from, ec)) return std::unexpected(StoreError::storageUnavailable);

  LiveShootingSession copy = *source;
  copy.sessionID = UUID::random();
  copy.name = uniqueName(store, source->name + std::string(nameSuffix));
  copy.updatedAt = Date::now();
  copy.storage = ShootingStorageRecord::library();
  for (auto& photo : copy.photos) photo.sessionID = copy.sessionID;
  auto to = store.root() / "Shootings" / copy.sessionID.string();
  // A fresh UUID names a folder nobody has; refusing an existing one keeps its content safe anyway.
  if (fs::exists(fs::symlink_status(to, ec))) return std::unexpected(StoreError::copyFailed);

  auto copied =
      ShootingContainerCopy::copyContainerContents(*from, to, ShootingContainerCopy::originalNames(copy));
  if (!copied || !store.save(copy)) {
    (void)FileSystem::removeTree(to);
    return std::unexpected(StoreError::copyFailed);
  }
  return store.session(copy.sessionID).value_or(copy);
}

std::expected<LibraryReceipt, ShootingLibraryCopyError> ShootingLibraryTransfer::copyShootingToLibrary(
    LiveShootingStore& store, const UUID& sessionID, const fs::path& libraryRoot,
    const ShootingCopyReporter& reporter) {
  auto session = store.session(sessionID);
  if (!session) return std::unexpected(StoreError::missingSession);
  if (session->state == LiveShootingLifecycle::active) return std::unexpected(StoreError::storageActive);
  auto target = LibraryManifestStorage::read(libraryRoot);
  if (!target) return std::unexpected(StoreError::storageUnavailable);
  auto own = LibraryManifestStorage::read(store.root());
  if (samePlace(libraryRoot, store.root()) || (own && own->libraryID == target->libraryID)) {
    return std::unexpected(StoreError::alreadyInLibrary);
  }
  auto container = store.containerFolder(sessionID);
  std::error_code ec;
  if (!container || !fs::is_directory(*container, ec)) return std::unexpected(StoreError::storageUnavailable);

  if (reporter.isCancelled && reporter.isCancelled()) return std::unexpected(ShootingStorageError::cancelled);
  auto staged = ShootingContainerCopy::stageLibraryContainer(*session, *container, libraryRoot, &reporter);
  if (!staged) return std::unexpected(copyError(staged.error(), libraryRoot, sessionID));
  return LibraryReceipt{sessionID, *container, libraryRoot, *staged};
}

std::expected<LiveShootingSession, StoreError> ShootingLibraryTransfer::keepTransferCopy(
    LiveShootingStore& store, const LibraryReceipt& receipt) {
  auto text = FileSystem::readTextFile(receipt.destinationContainer / ShootingStorageEngine::kShootingFile);
  if (!text) return std::unexpected(StoreError::copyFailed);
  auto decoded = LiveShootingSessionDecoding::decodeIfPossible(*text);
  if (!decoded) return std::unexpected(StoreError::copyFailed);

  LiveShootingSession copy = decoded->session;
  copy.sessionID = UUID::random();
  copy.storage = ShootingStorageRecord::library();
  copy.state = LiveShootingLifecycle::ended;
  for (auto& photo : copy.photos) photo.sessionID = copy.sessionID;
  auto renamed = ShootingContainerCopy::replaceContainerIdentity(receipt.destinationContainer,
                                                                 receipt.destinationRoot, copy);
  if (!renamed) return std::unexpected(StoreError::copyFailed);
  if (samePlace(receipt.destinationRoot, store.root())) (void)store.save(copy);
  return copy;
}

bool ShootingLibraryTransfer::deleteTransferSource(LiveShootingStore& store, const LibraryReceipt& receipt) {
  return store.removeShooting(receipt.sourceSessionID, LiveShootingStore::ShootingRemoval::deleteFiles)
      .has_value();
}

std::optional<fs::path> ShootingLibraryTransfer::revealTarget(const std::optional<std::string>& stagingPath,
                                                              const std::string& libraryPath) {
  std::vector<fs::path> candidates;
  if (stagingPath && !stagingPath->empty()) {
    fs::path staging(*stagingPath);
    candidates.push_back(staging);
    candidates.push_back(staging.parent_path());
  }
  if (!libraryPath.empty()) {
    fs::path library(libraryPath);
    candidates.push_back(library);
    candidates.push_back(library.parent_path());
  }
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (!candidate.empty() && fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  return std::nullopt;
}

}  // namespace kelmora
