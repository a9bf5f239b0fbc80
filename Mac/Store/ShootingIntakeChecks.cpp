// The comparisons and file checks that more than one of the intake's steps makes.
#include "Mac/Store/ShootingIntakeChecks.hpp"

#include <sys/stat.h>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::intake_detail {

namespace fs = std::filesystem;

std::string trimmed(const std::optional<std::string>& text) {
  return text ? trimmingWhitespaceAndNewlines(*text) : std::string();
}

bool sameCapture(std::string_view deviceA, const std::optional<std::string>& identityA,
                 std::string_view deviceB, const std::optional<std::string>& identityB) {
  return trimmingWhitespaceAndNewlines(deviceA) == trimmingWhitespaceAndNewlines(deviceB) &&
         trimmed(identityA) == trimmed(identityB);
}

bool sameCaptureAsRequest(const LiveShootingPhoto& photo, const ShootingIntakeRequest& request) {
  return sameCapture(photo.sourceDeviceID, photo.receiptIdentity, request.sourceDeviceID,
                     request.receiptIdentity);
}

ShootingIntakeOutcome duplicateOutcome(const LiveShootingPhoto& photo) {
  using Outcome = ShootingIntakeOutcome;
  return Outcome{Outcome::Kind::duplicate, photo, photo.photoID, photo.committedName};
}

bool beginsWithFileScheme(const std::optional<std::string>& identity) {
  return trimmed(identity).starts_with("file:");
}

std::set<std::string> namedOriginals(const LiveShootingSession& session) {
  std::set<std::string> names;
  for (const auto& photo : session.photos) {
    names.insert(normalizedNFC(photo.committedName));
    if (photo.pairedCommittedName && !photo.pairedCommittedName->empty())
      names.insert(normalizedNFC(*photo.pairedCommittedName));
  }
  return names;
}

std::optional<std::uint64_t> regularFileSize(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool pathTaken(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// For files the store made that no record names (a failed install's copy, a failed pair's still), whose
// outcome was answered already: one that stays is counted and named at the next start as belonging to no
// photo, so its failure is shown there rather than lost.
void removeQuietly(const fs::path& path) {
  // Its failure shows at the next start, as said above.
  (void)FileSystem::remove(path);
}

}  // namespace kelmora::intake_detail
