/*
 * Maps browse ids to folder references under one lock; lookups return copies, and registering an
 * id again keeps the first reference.
 */
#include "Mac/Folders/MacSessionBrowseRegistry.hpp"

namespace kelmora {

std::optional<MacSessionBrowseRegistry::Ref> MacSessionBrowseRegistry::lookup(const UUID& id) const {
  std::lock_guard lock(lock_);
  const auto it = refs_.find(id);
  if (it == refs_.end()) return std::nullopt;
  return it->second;
}

void MacSessionBrowseRegistry::registerRef(Ref ref) {
  std::lock_guard lock(lock_);
  const UUID id = ref.id;
  refs_.emplace(id, std::move(ref));
}

}  // namespace kelmora
