#pragma once

#include "Shared/Foundation/UUID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>

namespace kelmora {

// What a photo must carry for one attribute to pass a browse filter: one value of the attribute, or
// no value at all ("unassigned"). Ordered: `unassigned` first, then values by their upper-case UUID
// text (the byte order of UUID gives exactly that), so the smallest choice of a set is unique.
struct LiveShootingAttributeFilterChoice {
  // None means `unassigned`.
  std::optional<UUID> valueID;

  static LiveShootingAttributeFilterChoice value(const UUID& id) { return {id}; }
  static LiveShootingAttributeFilterChoice unassigned() { return {}; }

  bool isUnassigned() const { return !valueID.has_value(); }

  friend bool operator==(const LiveShootingAttributeFilterChoice&,
                         const LiveShootingAttributeFilterChoice&) = default;
  friend std::strong_ordering operator<=>(const LiveShootingAttributeFilterChoice&,
                                          const LiveShootingAttributeFilterChoice&) = default;
};

// Stored form, kept inside the comparison records of the photo selection engine:
// {"value": "UUID"} or {"unassigned": true}. Reading takes "unassigned" whatever it holds (true,
// false, null) and prefers it over "value"; an object with neither, or with a null "value", fails
// with invalidValue "Unknown filter choice"; a "value" that is no UUID fails as UUIDs do.
void to_json(nlohmann::json& j, const LiveShootingAttributeFilterChoice& choice);
void from_json(const nlohmann::json& j, LiveShootingAttributeFilterChoice& choice);

}  // namespace kelmora

template <>
struct std::hash<kelmora::LiveShootingAttributeFilterChoice> {
  std::size_t operator()(const kelmora::LiveShootingAttributeFilterChoice& choice) const noexcept {
    return choice.valueID ? std::hash<kelmora::UUID>{}(*choice.valueID) : 0x5bd1e995u;
  }
};
