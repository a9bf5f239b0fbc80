/*
 * Fetches the stored shooting once and lets the attribute engine find the photos that reference
 * the attribute, or one value of it, and answers with the size of that result.
 */
#include "Mac/CatalogEditor/ShootingAttributePhotoCount.hpp"

#include "Mac/Store/LiveShootingStore.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"

namespace kelmora {

std::int64_t photosCarryingAttribute(const LiveShootingStore& store, const UUID& sessionID,
                                     const UUID& attributeID, const std::optional<UUID>& valueID) {
  const auto session = store.session(sessionID);
  if (!session) return 0;
  // No value ID means the attribute as a whole, whatever its value.
  const auto photos = valueID
                          ? LiveShootingAttributeEngine::photosReferencing(*session, attributeID, *valueID)
                          : LiveShootingAttributeEngine::photosReferencing(*session, attributeID);
  return static_cast<std::int64_t>(photos.size());
}

}  // namespace kelmora
