#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

enum class ShootingCopyError {
  verificationFailed,  // a copied file's size differs from its source, or the photo count differs
  destinationFailed,   // creating, copying, writing or moving in the destination failed
  manifestRejected,    // the copied shooting.json does not decode, names another shooting or is too new
};

// Copies shooting containers between libraries. Never follows a symbolic link: originals that are links
// are not copied, and links inside the managed folders are skipped. Names read from shooting.json join
// a path only when they are one safe component. Blocking; any thread; no lock.
struct ShootingContainerCopy {
  // committedName, then a Live Photo's non-empty paired name, per photo in record order; unsafe names
  // are left out (treated as missing files).
  static std::vector<std::string> originalNames(const LiveShootingSession& session);

  // Creates the managed folders in `to`, copies the listed originals (an existing destination file is
  // kept but must verify) and the files of Thumbnails, OverviewThumbnails (into Thumbnails), Edits,
  // Versions and Trash at any depth. A failure leaves a partly filled `to`; removing it is the caller's.
  static std::expected<void, ShootingCopyError> copyContainerContents(const std::filesystem::path& from,
                                                                      const std::filesystem::path& to,
                                                                      const std::vector<std::string>& names);

  // True when `destination` is a regular file (not a link) of the size of `source`.
  static bool verifyCopy(const std::filesystem::path& source, const std::filesystem::path& destination);

  // Copies `sourceContainer` into <libraryRoot>/Shootings/<UUID> through ".migrating-<UUID>", writes the
  // record there with library storage, verifies it, and swaps it in keeping the old container as
  // ".previous-<UUID>" until the new one verifies. On failure the old container is back in place and
  // the staging folder is gone. Returns the new container.
  static std::expected<std::filesystem::path, ShootingCopyError> stageLibraryContainer(
      const LiveShootingSession& session, const std::filesystem::path& sourceContainer,
      const std::filesystem::path& libraryRoot);
};

}  // namespace kelmora
