#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Library/ShootingCopyReporter.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

enum class ShootingCopyError {
  verificationFailed,  // a copied file's size differs from its source, or the photo count differs
  destinationFailed,   // creating, opening, reading, writing or moving in the destination failed
  manifestRejected,    // the copied shooting.json does not decode, names another shooting or is too new
  missingSession,      // the container to re-identify holds no readable shooting.json
  cancelled,           // the reporter asked to stop
  stagingNotRemoved,   // cancelled, and the staging folder (stagingFolder) could not be removed
};

// Copies shooting containers between libraries. Never follows a symbolic link: originals that are links
// are not copied, and links inside the managed folders are skipped. Names read from shooting.json join
// a path only when they are one safe component. Blocking; any thread; no lock and no state. Two staged
// copies of one shooting into one library must not run at once (they share the staging names).
struct ShootingContainerCopy {
  static constexpr std::int64_t kChunkBytes = 1024 * 1024;

  // committedName, then a Live Photo's non-empty paired name, per photo in record order; unsafe names
  // are left out (treated as missing files).
  static std::vector<std::string> originalNames(const LiveShootingSession& session);

  // <libraryRoot>/Shootings/.migrating-<UUID>: where a staged copy is filled before the swap.
  static std::filesystem::path stagingFolder(const std::filesystem::path& libraryRoot, const UUID& sessionID);

  // Creates the managed folders in `to`, copies the listed originals (an existing destination file is
  // kept but must verify) and the files of Thumbnails, OverviewThumbnails (into Thumbnails), Edits,
  // Versions and Trash at any depth. With a reporter the files are streamed in 1 MiB chunks with
  // progress and cancellation, each is synced and closed before it counts as copied, and the folders
  // that name them are synced before the copy counts as done. A file of Edits, Versions or Trash not
  // copied fails the copy; without a reporter a thumbnail not copied does not (it is made again from its
  // original). A failure leaves a partly filled `to`; removing it is the caller's.
  static std::expected<void, ShootingCopyError> copyContainerContents(
      const std::filesystem::path& from, const std::filesystem::path& to,
      const std::vector<std::string>& names, const ShootingCopyReporter* reporter = nullptr);

  // True when `destination` is a regular file (not a link) of the size of `source`.
  static bool verifyCopy(const std::filesystem::path& source, const std::filesystem::path& destination);

  // Copies `sourceContainer` into <libraryRoot>/Shootings/<UUID> through ".migrating-<UUID>", writes the
  // record there with library storage, verifies it, and swaps it in keeping the old container as
  // ".previous-<UUID>" until the new one verifies. On failure the old container is back in place and
  // the staging folder is gone (stagingNotRemoved when a cancelled copy could not remove it); an old
  // container that cannot be moved back stays as ".previous-<UUID>", logged, and the next staging of
  // that shooting puts it back first. Returns the new container.
  static std::expected<std::filesystem::path, ShootingCopyError> stageLibraryContainer(
      const LiveShootingSession& session, const std::filesystem::path& sourceContainer,
      const std::filesystem::path& libraryRoot, const ShootingCopyReporter* reporter = nullptr);

  // Gives the copied container at `at` the identity of `rewritten` (a new sessionID): writes the record
  // and moves the folder to <libraryRoot>/Shootings/<new UUID>, never replacing an existing folder. On
  // failure the old record is written back in the old place (a write back that fails too is logged; the
  // first failure is the one returned). missingSession when `at` holds no readable record.
  static std::expected<std::filesystem::path, ShootingCopyError> replaceContainerIdentity(
      const std::filesystem::path& at, const std::filesystem::path& libraryRoot,
      const LiveShootingSession& rewritten);

  // Best effort: copies every entry of `from` into `to`, replacing entries of the same name; links are
  // skipped. Nothing when `from` does not exist.
  static void mirrorThumbnails(const std::filesystem::path& from, const std::filesystem::path& to);

  // Removes a staging folder; true when it is gone afterwards. False when its parent is not a folder.
  static bool removeTransferStaging(const std::filesystem::path& at);

  // A short label of a place: "Pictures · Shoot" for /home/a/Pictures/Shoot; on a mounted volume
  // (/Volumes, /mnt, /media/<user>, /run/media/<user>) the volume's name and the parent folder.
  static std::string compactLabel(const std::optional<std::string>& path);
};

}  // namespace kelmora
