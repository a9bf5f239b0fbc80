#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Mac/Store/EditableAttributesSave.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// What the attribute editor sheet reads and saves of a stored shooting's catalog, so that the sheet
// edits through the part that owns the shootings' store and never holds the store itself.
// `LiveShootingStoreAttributeCatalog` implements it over the store; the receiver's live side and the
// workspace assembly each hand one out. Any thread (the store locks itself).
class ShootingAttributeCatalogAccess {
 public:
  virtual ~ShootingAttributeCatalogAccess() = default;

  // The stored shooting as it is now (the sheet opens on its name and catalog); none when it is not
  // loaded.
  virtual std::optional<LiveShootingSession> session(const UUID& sessionID) const = 0;
  // How many photos of the stored shooting carry the attribute (with `valueID`: that value of it) at the
  // moment of asking; 0 when the shooting is no longer loaded.
  virtual std::int64_t photosCarryingAttribute(const UUID& sessionID, const UUID& attributeID,
                                               const std::optional<UUID>& valueID) const = 0;
  // Saves the editor's result `edited`, made from `original` (the catalog the editor opened with), as an
  // edit of the stored catalog; after any failure the stored shooting is as it was.
  virtual EditableAttributesSaveResult replaceEditableAttributes(
      const UUID& sessionID, const std::vector<LiveShootingAttribute>& original,
      const std::vector<LiveShootingAttribute>& edited) = 0;
};

}  // namespace kelmora
