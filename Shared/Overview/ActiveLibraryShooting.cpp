/*
 * Decides whether a shooting file is the active library's own record for a session, and filters
 * session IDs by such a test. The check compares IDs first, then compares the resolved file path
 * with the path the library would use.
 */
#include "Shared/Overview/ActiveLibraryShooting.hpp"

#include <set>
#include <string>
#include <system_error>

namespace kelmora {
namespace {

// weakly_canonical accepts a path whose tail does not exist. If resolving fails, the purely
// lexical form is used, so the function does not throw for a file system error.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path result = std::filesystem::weakly_canonical(path.lexically_normal(), error);
  return error ? path.lexically_normal() : result;
}

}  // namespace

bool ActiveLibraryShooting::isBackedByActiveLibrary(const std::filesystem::path& libraryRoot,
                                                    const UUID& sessionID,
                                                    const std::filesystem::path& shootingFile,
                                                    const std::optional<UUID>& readableSessionID,
                                                    std::string_view shootingsDirectoryName,
                                                    std::string_view shootingFileName) {
  if (!readableSessionID || *readableSessionID != sessionID) return false;
  const std::filesystem::path actual = resolved(shootingFile);
  // Resolved again after joining, because the folders below the root may themselves be links.
  const std::filesystem::path expected =
      resolved(resolved(libraryRoot) / std::string(shootingsDirectoryName) / sessionID.string() /
               std::string(shootingFileName));
  return actual.string() == expected.string();
}

std::vector<UUID> ActiveLibraryShooting::visibleSessionIDs(const std::vector<UUID>& candidates,
                                                           const std::function<bool(const UUID&)>& isBacked) {
  std::vector<UUID> visible;
  std::set<UUID> kept;
  for (const UUID& id : candidates) {
    // The order of the two tests matters: an ID is recorded as kept only once it is backed, so a
    // refused occurrence does not block a later accepted one.
    if (isBacked(id) && kept.insert(id).second) visible.push_back(id);
  }
  return visible;
}

}  // namespace kelmora
