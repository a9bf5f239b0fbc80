#pragma once

#include <cstdint>
#include <optional>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class LiveShootingStore;

// How many photos of the stored shooting carry the attribute (with `valueID`: that value of it) at the
// moment of asking, so a delete confirmation also counts photos that received it after the editor opened.
// 0 when the shooting is no longer loaded.
std::int64_t photosCarryingAttribute(const LiveShootingStore& store, const UUID& sessionID,
                                     const UUID& attributeID, const std::optional<UUID>& valueID = {});

}  // namespace kelmora
