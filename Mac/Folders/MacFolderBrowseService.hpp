#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Folders/HeldWriteURL.hpp"
#include "Mac/Folders/MacFolderBrowseReason.hpp"
#include "Mac/Folders/MacSessionBrowseRegistry.hpp"
#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/FolderBrowsePayloads.hpp"

namespace kelmora {

class MacTransferLocationStore;
class MacPersistentDestinationStore;

// What a phone may see and choose of the Mac's folders: the transfer locations it is allowed (roots),
// their subfolders (never leaving a root: links, hidden folders and names that could climb out are
// refused, and every result is checked for containment after resolving links), destinations made from
// browsed folders, and the held write folder of a destination. Stateless; thread-safe as its stores are.
class MacFolderBrowseService {
 public:
  using Result = std::expected<HeldWriteURL, MacFolderFailure>;

  MacFolderBrowseService(MacTransferLocationStore& locations, MacPersistentDestinationStore& destinations);

  FolderListResponsePayload listRoots(MacSessionBrowseRegistry& registry,
                                      SecurityScopedFolderAccess& primaryAccess,
                                      const std::set<UUID>& allowedRootIDs);
  // At most maxFolderListEntries subfolders, ordered by name (numbers by value); `truncated` past that.
  FolderListResponsePayload listChildren(MacSessionBrowseRegistry& registry, const UUID& parentBrowseID,
                                         SecurityScopedFolderAccess& primaryAccess,
                                         const std::set<UUID>& allowedRootIDs);
  FolderResolveResponsePayload resolve(MacSessionBrowseRegistry& registry, const UUID& browseID,
                                       SecurityScopedFolderAccess& primaryAccess,
                                       const std::set<UUID>& allowedRootIDs);
  FolderResolveResponsePayload resolvePersistent(const UUID& destinationID,
                                                 SecurityScopedFolderAccess& primaryAccess,
                                                 const std::set<UUID>& allowedRootIDs);
  // The folder to write a destination's files into, held until the HeldWriteURL is released or dropped.
  Result acquireWriteURL(const UUID& destinationID, SecurityScopedFolderAccess& primaryAccess,
                         const std::set<UUID>& allowedRootIDs);

  // Writes `line` to the folder-browse log when it names a reason or a failure.
  static void logBrowse(std::string_view line);

  // Path rules.
  static bool isSafeRelativeComponent(std::string_view name);
  static bool isContained(const std::filesystem::path& url, const std::filesystem::path& root);
  static std::optional<std::filesystem::path> walk(const std::vector<std::string>& relative,
                                                   const std::filesystem::path& root);

 private:
  MacTransferLocationStore& locations_;
  MacPersistentDestinationStore& destinations_;
};

}  // namespace kelmora
