/*
 * Reduces a fresh disk listing of one library's references to their IDs, passing a read failure
 * through.
 */
#include "Mac/Store/StandardizationReferenceListing.hpp"

#include "Mac/Store/StandardizationReferenceLibrary.hpp"

namespace kelmora {

std::optional<std::set<UUID>> StandardizationReferenceListing::listIDs(
    const std::filesystem::path& libraryRoot) {
  auto references = StandardizationReferenceLibrary(libraryRoot).listIfReadable();
  if (!references) return std::nullopt;
  std::set<UUID> ids;
  // The set orders by UUID, so the listing's order by name ends here.
  for (const auto& reference : *references) ids.insert(reference.id);
  return ids;
}

}  // namespace kelmora
