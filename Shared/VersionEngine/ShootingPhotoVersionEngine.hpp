#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Versions/ShootingPhotoVersion.hpp"
#include "Shared/Versions/ShootingPhotoVersionError.hpp"
#include "Shared/Versions/ShootingVersionDisplaySource.hpp"

namespace kelmora {

struct LiveShootingPhoto;
struct LiveShootingSession;

// The versions of the photos of one shooting: the container layout of version files, the checks every
// relative path passes before it is joined to a container, and the pure operations that keep each
// photo's version list, its preferred version, the trash list and the migration marker consistent.
// Stateless; no lock, no disk (except `fileExists`). Operations that change a record take it by
// reference and, when they refuse, leave it exactly as it was. Callers (the shooting store) serialise
// changes to one record.
namespace ShootingPhotoVersionEngine {

inline constexpr std::string_view versionsDirectoryName = "Versions";
inline constexpr std::string_view trashDirectoryName = "Trash";
inline constexpr std::string_view previewFileName = "preview.jpg";
inline constexpr std::int64_t currentMigrationVersion = 1;
// A package folder name never grows past this many characters (grapheme clusters) nor past this
// many bytes, so it always fits a file system's NAME_MAX.
inline constexpr std::size_t maxComponentCharacters = 120;
inline constexpr std::size_t maxComponentBytes = 200;

// ---- Paths and layout ----

std::string versionsRootRelativePath();
// `text` made safe as one folder name: the characters / : \ ? % * | " < > and NUL become "_", white
// space and line breaks are trimmed, "", "." and ".." become "item", and the result is cut to 120
// characters (and 200 bytes).
std::string sanitizePathComponent(std::string_view text);
// True when `text`, trimmed, is not empty, starts with neither "/" nor "~", holds no NUL and has no
// empty, "." or ".." piece between slashes. Lexical only: symbolic links are the caller's concern.
bool isSafeRelativePath(std::string_view text);
std::string photoVersionsRelativePath(std::string_view photoID);
std::string versionPackageRelativePath(std::string_view photoID, const UUID& versionID);
std::string trashPackageRelativePath(std::string_view photoID, const UUID& versionID);
std::string relativePath(std::string_view inPackage, std::string_view fileName);
// None for an Original and for a path without "/"; otherwise everything before the last "/".
std::optional<std::string> packageRelativeDirectory(const ShootingPhotoVersion& version);
// None for an unsafe path; otherwise `container` / `relativePath` (lexically).
std::optional<std::filesystem::path> absoluteURL(const std::filesystem::path& container,
                                                 std::string_view relativePath);
// False for an absent or unsafe path; otherwise whether anything exists there.
bool fileExists(const std::filesystem::path& container, const std::optional<std::string>& relativePath);

bool isRawExtension(std::string_view lowercasedExtension);
ShootingVersionFileType fileType(std::string_view pathExtension, bool isOriginal);
// A short label such as "CR3", "DNG + XMP", "JPEG" or "—".
std::string formatSummary(const ShootingPhotoVersion& version);
std::string_view applicationLabelKey(ShootingExternalApplication application);

// The Original of a photo, with a new random version ID; unavailable when the photo failed to store.
ShootingPhotoVersion makeOriginalVersion(const LiveShootingPhoto& photo);
// The record of a new derived version in its own package (not registered, no folder created): born
// `preparing` and unavailable, with a preview path and, for RAW copies and Lightroom versions other
// than DNG, a sidecar path. A stem that sanitises to nothing becomes "Foto", so the file never turns
// into a hidden name or a folder path.
ShootingPhotoVersion makeDerivedVersion(const LiveShootingPhoto& photo, const UUID& parent,
                                        ShootingExternalApplication application,
                                        ShootingVersionFileType fileType, std::string_view filenameStem,
                                        std::string_view pathExtension, std::string_view displayName,
                                        Date now, std::optional<ShootingLightroomProduct> lightroomProduct);

// ---- The version operations ----

struct MigrationOutcome {
  struct Migrated {
    std::int64_t photosEnsured = 0;
    bool operator==(const Migrated&) const = default;
  };
  struct AlreadyMigrated {
    bool operator==(const AlreadyMigrated&) const = default;
  };
  std::variant<Migrated, AlreadyMigrated> value;
  bool migrated() const { return std::holds_alternative<Migrated>(value); }
  bool operator==(const MigrationOutcome&) const = default;
};

struct DeletedVersion {
  ShootingPhotoVersion version;
  bool wasPreferred = false;
  std::optional<UUID> preferredBefore;
  bool operator==(const DeletedVersion&) const = default;
};

std::vector<ShootingPhotoVersion> versions(std::string_view photoID, const LiveShootingSession& session);
std::optional<ShootingPhotoVersion> version(const UUID& versionID, std::string_view photoID,
                                            const LiveShootingSession& session);
std::optional<UUID> preferredVersionID(std::string_view photoID, const LiveShootingSession& session);
// The stored preferred version when it is in the list, else the first Original, else the first one.
std::optional<ShootingPhotoVersion> preferredVersion(std::string_view photoID,
                                                     const LiveShootingSession& session);
bool hasDerivedVersions(std::string_view photoID, const LiveShootingSession& session);
std::vector<ShootingTrashedPhotoVersion> trashedVersions(std::string_view photoID,
                                                         const LiveShootingSession& session);

// Puts an Original at the front of the photo's list when it has none (preferred when nothing is).
// updatedAt is not touched.
void ensureOriginalVersion(const LiveShootingPhoto& photo, LiveShootingSession& session);
// A full repair pass: every photo gets an Original and a preferred version that is in its list, lists
// of photos that are gone are dropped; the marker becomes 1. Leaves a sound, migrated record exactly as
// it is. updatedAt is not touched.
MigrationOutcome migrateIfNeeded(LiveShootingSession& session);
// Adds the version (or replaces the one with its ID, in place); photoNotFound, invalidRelativePath.
std::expected<void, ShootingPhotoVersionError> registerVersion(const ShootingPhotoVersion& version,
                                                               LiveShootingSession& session,
                                                               bool makePreferred);
std::expected<void, ShootingPhotoVersionError> updateVersion(const ShootingPhotoVersion& version,
                                                             LiveShootingSession& session);
std::expected<void, ShootingPhotoVersionError> setPreferredVersion(const UUID& versionID,
                                                                   std::string_view photoID,
                                                                   LiveShootingSession& session);
// Removes a derived version; when it was preferred the fallback becomes preferred. versionNotFound,
// originalProtected, externalEditInProgress (preparing or updating, unless allowed).
std::expected<DeletedVersion, ShootingPhotoVersionError> deleteVersion(const UUID& versionID,
                                                                       std::string_view photoID,
                                                                       LiveShootingSession& session,
                                                                       bool allowWhileEditing);
// The removed version's parent when it remains, else the first Original, else the last version.
std::optional<UUID> fallbackPreferredVersionID(const ShootingPhotoVersion& afterRemoving,
                                               const std::vector<ShootingPhotoVersion>& remaining);
// Replaces any entry of the same version ID and appends `entry` at the end.
void recordTrashedVersion(const ShootingTrashedPhotoVersion& entry, LiveShootingSession& session);
// Puts the first trash entry with the ID back at the end of its photo's list (not preferred); the
// package is not moved. versionNotFound, photoNotFound, invalidRelativePath.
std::expected<ShootingPhotoVersion, ShootingPhotoVersionError> restoreTrashedVersion(
    const UUID& versionID, LiveShootingSession& session);

// ---- Display ----

bool canRenderPrimaryFile(ShootingVersionFileType fileType, std::string_view pathExtension);
// `primaryExists` and `previewExists` are facts the caller found on disk for safe paths only.
ShootingVersionDisplaySource displaySource(const ShootingPhotoVersion& version, bool primaryExists,
                                           bool previewExists);
// The temporary version when the photo has it, else the preferred version; none without versions.
std::optional<UUID> resolvedDisplayVersionID(std::string_view photoID, const std::optional<UUID>& temporaryID,
                                             const LiveShootingSession& session);

// ---- Export and hand-off policies ----

struct ExportEligibility {
  enum class Kind { allowed, useOriginalInstead, unsupported };
  Kind kind = Kind::unsupported;
  std::string relativePath;  // for `allowed`
  bool operator==(const ExportEligibility&) const = default;
};
struct HandoffPolicy {
  std::optional<UUID> continueExisting;  // none: create a derived version
  bool operator==(const HandoffPolicy&) const = default;
};
struct LightroomContinueResolution {
  enum class Kind { continueExisting, ambiguous, createDerived };
  Kind kind = Kind::createDerived;
  std::vector<UUID> versionIDs;  // the one to continue, or the candidates when ambiguous
  bool operator==(const LightroomContinueResolution&) const = default;
};
struct ConsistencyIssue {
  enum class Kind { missingOriginalVersion, orphanVersionMap, unsafePath, danglingParent, invalidPreferred };
  Kind kind = Kind::missingOriginalVersion;
  std::string photoID;
  std::optional<UUID> versionID;
  std::optional<std::string> path;
  std::optional<UUID> parentVersionID;
  bool operator==(const ConsistencyIssue&) const = default;
};

ExportEligibility exportEligibility(const ShootingPhotoVersion& version, bool primaryExists, bool isOriginal);
// Continue the version when it belongs to `application` and is not an Original; else make a new one.
HandoffPolicy handoffPolicy(const ShootingPhotoVersion& from, ShootingExternalApplication application);
// The photo's derived Lightroom versions, oldest first (stable).
std::vector<ShootingPhotoVersion> lightroomVersions(std::string_view photoID,
                                                    const LiveShootingSession& session);
bool lightroomProductMatches(const ShootingPhotoVersion& version, ShootingLightroomProduct preferred);
// One matching candidate is continued; among several the selected, else the preferred one; else
// ambiguous with every candidate.
LightroomContinueResolution resolveLightroomContinue(std::string_view photoID,
                                                     const LiveShootingSession& session,
                                                     ShootingLightroomProduct preferredProduct,
                                                     const std::optional<UUID>& selectedVersionID,
                                                     const std::optional<UUID>& preferredVersionID);
// Every problem of the shooting's version data: per version-map entry (in key order), then photos
// without any list.
std::vector<ConsistencyIssue> consistencyIssues(const LiveShootingSession& session);

}  // namespace ShootingPhotoVersionEngine
}  // namespace kelmora
