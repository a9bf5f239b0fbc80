#pragma once
// A user-chosen folder kept usable across restarts. On Linux no sandbox scope exists: the folder is kept
// by its path, and availability says whether it can be written now. The bookmark bytes are carried
// opaquely for stores that keep them. Main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

class SecurityScopedFolderAccess {
 public:
  enum class Availability { available, temporarilyUnavailable, needsReselection };

  // Restores access at once; never fails (an unreachable folder leaves availability other than available).
  SecurityScopedFolderAccess(std::string path, std::optional<std::vector<std::uint8_t>> bookmarkData);

  const std::string& displayPath() const { return displayPath_; }
  const std::optional<std::vector<std::uint8_t>>& bookmarkData() const { return bookmarkData_; }
  Availability availability() const { return availability_; }
  // "" when available, else "mac.folder.unavailable" (missing, perhaps an unmounted volume) or
  // "mac.folder.needs_reselection" (not a folder, or not writable).
  const std::string& statusText() const { return statusText_; }

  // Checks the folder again and returns the new availability.
  Availability refresh();
  // Adopts a folder the user just chose; true unless it needs choosing again.
  bool adoptUserSelected(const std::filesystem::path& folder);
  // The folder to write into, or nothing when it is not available now.
  std::optional<std::filesystem::path> urlForWriting();

 private:
  std::string displayPath_;
  std::optional<std::vector<std::uint8_t>> bookmarkData_;
  Availability availability_ = Availability::temporarilyUnavailable;
  std::string statusText_;
};

}  // namespace kelmora
