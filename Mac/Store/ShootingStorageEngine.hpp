#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

class StagedFileReplacement;

// Errors of the container operations; the copy and manifest operations use the later cases.
enum class ShootingStorageError {
  activeSession,
  unavailable,
  verificationFailed,
  destinationFailed,
  manifestRejected,
  reopenFailed,
  unsafeDeletion,
  missingSession,
  cancelled,
};

// Why writing `shooting.json` failed.
enum class ShootingWriteError {
  containerUnavailable,  // the container folder could not be created
  encodingFailed,        // the record holds a value JSON cannot carry (a non-finite number)
  writeFailed,           // the atomic write failed; the previous file is untouched
};

// The layout of one shooting container and its one writer. Stateless; none of these take a lock (the
// store's lock keeps writes of one container apart). Blocking file work.
namespace ShootingStorageEngine {

inline constexpr std::string_view kShootingFile = "shooting.json";
inline constexpr std::string_view kLegacyCropBackup = "shooting.json.pre-adobe-crop-v1";
inline constexpr std::string_view kAttributeBackup = "shooting.json.pre-attribute-v1";
inline constexpr std::string_view kLegacySessionFile = "session.json";
// The most of a shooting.json (or a legacy session.json) any reader takes in; past it a file is none of ours.
inline constexpr std::size_t kLargestShootingFile = std::size_t{512} << 20;

// The top-level names that belong to a container; anything else in one is an unknown entry.
const std::set<std::string, std::less<>>& managedTopLevel();
// Whether the top-level entry `entry` of a container is the store's own: a managed name, or a commit
// journal the store kept aside (a plain file, never a link), which goes with its container.
bool isManagedTopLevelEntry(const std::filesystem::path& entry);

// Creates Originals, Thumbnails, Edits, Versions and Trash; each failure is ignored.
void prepareContainerDirectories(const std::filesystem::path& container);

// The container encoding: sorted keys, compact, "/" escaped, ISO-8601 dates. Used for shooting.json,
// session.json and the access snapshots.
std::expected<std::string, ShootingWriteError> encode(const LiveShootingSession& session);

// Writes container/shooting.json atomically (readers see the old or the new file, never a mix), after
// taking the one-time crop backup when the old file still holds origin/size crops. On failure the old
// file stays as it was.
[[nodiscard]] std::expected<void, ShootingWriteError> writeShooting(const LiveShootingSession& session,
                                                                    const std::filesystem::path& container);
// writeShooting for a record already in its container encoding (`encode`), so a caller that needs the
// text anyway encodes once. The old file is read for the crop check only when it is not the file this
// process last wrote there (known by its inode, size and change time), so repeated writes of a large
// shooting cost one write each.
[[nodiscard]] std::expected<void, ShootingWriteError> writeEncodedShooting(
    std::string_view text, const std::filesystem::path& container);
// writeEncodedShooting through `file` (made for this container's shooting.json), which writes only what
// differs from `lastText`, the text its last successful replacement wrote (see StagedFileReplacement).
[[nodiscard]] std::expected<void, ShootingWriteError> writeEncodedShooting(
    std::string_view text, const std::filesystem::path& container, StagedFileReplacement& file,
    std::string_view lastText);

// Copy shooting.json to the backup name once; never refreshed; failures are ignored.
void ensureLegacyCropDecodeBackup(const std::filesystem::path& container);
void ensureAttributeMigrationBackup(const std::filesystem::path& container);

}  // namespace ShootingStorageEngine

}  // namespace kelmora
