#pragma once

#include "Mac/CatalogEditor/ShootingAttributeCatalogAccess.hpp"

namespace kelmora {

class LiveShootingStore;

// The shootings' store as the attribute editor sheet reads and saves it: the stored shooting, the photos
// that carry an attribute (photosCarryingAttribute) and the store's save of an edited catalog. Holds a
// reference to the store, which must outlive it. Thread-safety as the store's.
class LiveShootingStoreAttributeCatalog final : public ShootingAttributeCatalogAccess {
 public:
  explicit LiveShootingStoreAttributeCatalog(LiveShootingStore& store) : store_(store) {}

  std::optional<LiveShootingSession> session(const UUID& sessionID) const override;
  std::int64_t photosCarryingAttribute(const UUID& sessionID, const UUID& attributeID,
                                       const std::optional<UUID>& valueID) const override;
  EditableAttributesSaveResult replaceEditableAttributes(
      const UUID& sessionID, const std::vector<LiveShootingAttribute>& original,
      const std::vector<LiveShootingAttribute>& edited) override;

 private:
  LiveShootingStore& store_;
};

}  // namespace kelmora
