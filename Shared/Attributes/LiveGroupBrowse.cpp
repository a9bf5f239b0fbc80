/*
 * Decides whether one photo passes the legacy group filter, testing participation before the
 * filter.
 */
#include "Shared/Attributes/LiveGroupBrowse.hpp"

namespace kelmora::LiveGroupBrowse {

bool includes(const std::optional<UUID>& photoGroupID, bool participates,
              const LiveGroupBrowseFilter& filter) {
  if (!participates) return true;
  switch (filter.kind) {
    case LiveGroupBrowseFilter::Kind::all:
      return true;
    case LiveGroupBrowseFilter::Kind::unassigned:
      return !photoGroupID.has_value();
    case LiveGroupBrowseFilter::Kind::group:
      // An absent group ID never equals a present one, so a photo without a group fails here.
      return photoGroupID == filter.groupID;
  }
  return false;
}

}  // namespace kelmora::LiveGroupBrowse
