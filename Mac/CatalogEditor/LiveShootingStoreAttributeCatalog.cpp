/*
 * Hands the attribute editor sheet's requests straight to the shootings' store and adds no state,
 * caching or locking of its own, so an answer is as fresh as the store's at the moment of the
 * call.
 */
#include "Mac/CatalogEditor/LiveShootingStoreAttributeCatalog.hpp"

#include "Mac/CatalogEditor/ShootingAttributePhotoCount.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"

namespace kelmora {

std::optional<LiveShootingSession> LiveShootingStoreAttributeCatalog::session(const UUID& sessionID) const {
  return store_.session(sessionID);
}

std::int64_t LiveShootingStoreAttributeCatalog::photosCarryingAttribute(
    const UUID& sessionID, const UUID& attributeID, const std::optional<UUID>& valueID) const {
  // The qualified name is needed: inside the class the plain one finds this member and hides the
  // free function.
  return kelmora::photosCarryingAttribute(store_, sessionID, attributeID, valueID);
}

EditableAttributesSaveResult LiveShootingStoreAttributeCatalog::replaceEditableAttributes(
    const UUID& sessionID, const std::vector<LiveShootingAttribute>& original,
    const std::vector<LiveShootingAttribute>& edited) {
  return store_.attributes().replaceEditableAttributes(sessionID, original, edited);
}

}  // namespace kelmora
