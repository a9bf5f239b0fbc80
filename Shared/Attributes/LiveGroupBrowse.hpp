#pragma once

#include "Shared/Foundation/UUID.hpp"

#include <optional>

namespace kelmora {

// The filter of photos by legacy group: one group, every photo, or the photos without a group.
struct LiveGroupBrowseFilter {
  enum class Kind { group, all, unassigned };

  Kind kind = Kind::all;
  UUID groupID;  // meaningful only for `group`

  static LiveGroupBrowseFilter group(const UUID& id) { return {Kind::group, id}; }
  static LiveGroupBrowseFilter all() { return {Kind::all, {}}; }
  static LiveGroupBrowseFilter unassigned() { return {Kind::unassigned, {}}; }

  friend bool operator==(const LiveGroupBrowseFilter& a, const LiveGroupBrowseFilter& b) {
    return a.kind == b.kind && (a.kind != Kind::group || a.groupID == b.groupID);
  }
};

namespace LiveGroupBrowse {

// Whether a photo passes the legacy filter. A photo that takes no part in legacy grouping passes
// every filter.
bool includes(const std::optional<UUID>& photoGroupID, bool participates,
              const LiveGroupBrowseFilter& filter);

}  // namespace LiveGroupBrowse

}  // namespace kelmora
