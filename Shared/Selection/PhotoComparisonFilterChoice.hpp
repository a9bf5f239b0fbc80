#pragma once

#include "Shared/Foundation/UUID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace kelmora {

// One choice of an attribute filter: a value of the attribute, or "no value" (`unassigned`). This is
// the choice the shooting's attribute browse filter offers; its JSON form is the one that filter
// writes, so a comparison's constraints and a browse filter read each other's choices.
struct PhotoComparisonFilterChoice {
  std::optional<UUID> valueID;  // absent: unassigned

  static PhotoComparisonFilterChoice unassigned() { return {}; }
  static PhotoComparisonFilterChoice value(const UUID& id) { return {id}; }
  bool isUnassigned() const { return !valueID.has_value(); }

  // Choice order: `unassigned` before every value; values by ascending UUID text.
  friend bool operator<(const PhotoComparisonFilterChoice& a, const PhotoComparisonFilterChoice& b) {
    if (!a.valueID || !b.valueID) return !a.valueID && b.valueID;
    return a.valueID->string() < b.valueID->string();
  }
  friend bool operator==(const PhotoComparisonFilterChoice&, const PhotoComparisonFilterChoice&) = default;
};

// JSON: {"value": "<UUID>"} or {"unassigned": true}. On decode the presence of "unassigned" gives
// unassigned; otherwise "value" is required (invalidValue "Unknown filter choice" when missing).
void to_json(nlohmann::json& j, const PhotoComparisonFilterChoice& choice);
void from_json(const nlohmann::json& j, PhotoComparisonFilterChoice& choice);

}  // namespace kelmora
