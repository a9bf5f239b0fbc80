#include "Mac/Folders/SecurityScopedFolderAccess.hpp"

#include <unistd.h>

#include <system_error>

namespace kelmora {

SecurityScopedFolderAccess::SecurityScopedFolderAccess(std::string path,
                                                       std::optional<std::vector<std::uint8_t>> bookmarkData)
    : displayPath_(std::move(path)), bookmarkData_(std::move(bookmarkData)) {
  refresh();
}

SecurityScopedFolderAccess::Availability SecurityScopedFolderAccess::refresh() {
  std::error_code ec;
  const auto status = std::filesystem::status(displayPath_, ec);
  if (displayPath_.empty() || status.type() == std::filesystem::file_type::not_found) {
    availability_ = Availability::temporarilyUnavailable;
    statusText_ = "mac.folder.unavailable";
  } else if (status.type() != std::filesystem::file_type::directory ||
             access(displayPath_.c_str(), W_OK | X_OK) != 0) {
    availability_ = Availability::needsReselection;
    statusText_ = "mac.folder.needs_reselection";
  } else {
    availability_ = Availability::available;
    statusText_.clear();
  }
  return availability_;
}

bool SecurityScopedFolderAccess::adoptUserSelected(const std::filesystem::path& folder) {
  displayPath_ = folder.lexically_normal().string();
  if (displayPath_.size() > 1 && displayPath_.back() == '/') displayPath_.pop_back();
  bookmarkData_.reset();
  return refresh() != Availability::needsReselection;
}

std::optional<std::filesystem::path> SecurityScopedFolderAccess::urlForWriting() {
  if (availability_ != Availability::available) return std::nullopt;
  if (refresh() != Availability::available) return std::nullopt;
  return std::filesystem::path(displayPath_);
}

}  // namespace kelmora
