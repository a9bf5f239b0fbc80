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

  // Writes `reference` as its folder's reference.json, atomically. A new reference's folder is made
  // whole beside the others under a hidden name and moved into place, so a failed or cut-off save leaves
  // no folder that a later listing or save takes for it. A reference.json there that cannot be read is
  // kept aside first, never replaced. False on failure.
  bool save(const StandardizationReference& reference) const;
  // Moves the reference's folder to the Trash and returns where it lies there; none when it cannot (a
  // missing folder included).
  std::optional<std::filesystem::path> moveToTrash(const UUID& id) const;
  // Takes the folder moveToTrash put at `inTrash` back into the library, with everything it held.
  // False when it is no longer there or the library holds that reference again.
  bool takeBackFromTrash(const UUID& id, const std::filesystem::path& inTrash) const;

  // Copies the reference folders of `ids` (each once) from one library to another. An existing
  // destination folder is never replaced or merged. Symbolic links inside a folder are not copied.
  static std::map<UUID, StandardizationReferenceCopy> ensureCopies(const std::vector<UUID>& ids,
                                                                   const std::filesystem::path& from,
                                                                   const std::filesystem::path& to);

 private:
  std::filesystem::path root_;
};

}  // namespace kelmora
