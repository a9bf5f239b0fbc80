#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What a group picker shows for a set of photos: the one group they all share, no group, or a mix.
// Pure.
struct LiveGroupPickerDisplay {
  enum class Kind { unassigned, group, mixed };
  Kind kind = Kind::unassigned;
  // Set for `group` only.
  std::optional<UUID> groupID;
  std::string name;

  // No photos: unassigned. All photos share one entry: that group when `groups` lists it (first match),
  // else unassigned (no group, or one no longer listed). Mixed as soon as one entry differs from the
  // first; an absent entry differs from a present one.
  static LiveGroupPickerDisplay resolve(const std::vector<std::optional<UUID>>& photoGroupIDs,
                                        const std::vector<std::pair<UUID, std::string>>& groups);

  bool operator==(const LiveGroupPickerDisplay&) const = default;
};

}  // namespace kelmora
