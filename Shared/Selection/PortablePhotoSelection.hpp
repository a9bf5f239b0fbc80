#pragma once

#include "Shared/Selection/PhotoSelectionEnumerations.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace kelmora {

// The culling mark of one photo. A shooting holds one mark per photo, shared by all of its cullings
// (groups and comparisons alike): whichever culling judged the photo last sets it.
struct PortablePhotoSelection {
  PhotoSelectionState state = PhotoSelectionState::unreviewed;
  // The highest round in which the photo was kept (0: never kept). Unbounded; an eliminated photo
  // keeps the level it had.
  std::int64_t level = 0;

  // The mark of a photo without an entry in the selections map: {unreviewed, 0}. Undo removes an
  // entry rather than storing this value.
  static constexpr PortablePhotoSelection untouched() { return {}; }

  bool isSelectedAtLeast(std::int64_t minimumLevel) const {
    return state == PhotoSelectionState::selected && level >= minimumLevel;
  }

  friend bool operator==(const PortablePhotoSelection&, const PortablePhotoSelection&) = default;
};

// Marks by photo ID.
using PhotoSelectionMap = std::map<std::string, PortablePhotoSelection>;

// JSON: {"level": n, "state": "..."}; both keys required and always written.
void to_json(nlohmann::json& j, const PortablePhotoSelection& selection);
void from_json(const nlohmann::json& j, PortablePhotoSelection& selection);

}  // namespace kelmora
