#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Crop/StandardizationReference.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The outcome of copying one reference folder into another library.
enum class StandardizationReferenceCopy { copied, alreadyPresent, keptExisting, missingSource, failed };

// The "References" folder of one library: one folder per reference, named by its upper-case UUID, holding
// reference.json. References marked in the crop editor are written here too. Keeps no state; every call reads
// the disk. Blocking; any thread.
class StandardizationReferenceLibrary {
 public:
  explicit StandardizationReferenceLibrary(std::filesystem::path root) : root_(std::move(root)) {}

  std::filesystem::path referencesFolder() const { return root_ / "References"; }
  std::filesystem::path folder(const UUID& id) const { return referencesFolder() / id.string(); }
  // Where the reference's preview image lies, or none when the name the file gives is not one plain
  // path component ("../x", "/etc/x", "a/b"): the name comes from a file that may have been made
  // anywhere, so it never reaches the file system unchecked.
  std::optional<std::filesystem::path> previewPath(const StandardizationReference& reference) const;

  // The readable references whose id, upper-case, is their folder's name, sorted by name in the file
  // manager's order. Empty when the folder is missing or unreadable.
  std::vector<StandardizationReference> list() const;
  // The same, but none when the folder exists and cannot be read, so that a caller never takes a read
  // failure for "every reference was deleted". An empty list when there is no folder.
  std::optional<std::vector<StandardizationReference>> listIfReadable() const;

  // Writes `reference` as its folder's reference.json, atomically, making the folders when missing. A
  // reference.json there that cannot be read is kept aside first, never replaced. False on failure.
  bool save(const StandardizationReference& reference) const;
  // Moves the reference's folder to the Trash. False when it cannot (a missing folder included).
  bool moveToTrash(const UUID& id) const;

  // Copies the reference folders of `ids` (each once) from one library to another. An existing
  // destination folder is never replaced or merged. Symbolic links inside a folder are not copied.
  static std::map<UUID, StandardizationReferenceCopy> ensureCopies(const std::vector<UUID>& ids,
                                                                   const std::filesystem::path& from,
                                                                   const std::filesystem::path& to);

 private:
  std::filesystem::path root_;
};

}  // namespace kelmora
