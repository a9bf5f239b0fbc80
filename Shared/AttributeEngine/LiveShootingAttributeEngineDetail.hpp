#pragma once

// Helpers shared by the engine's source files; not part of its interface.

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora::attribute_detail {

// First attribute with that ID in stored order, or null. An absent catalog finds nothing.
LiveShootingAttribute* findAttribute(LiveShootingSession& session, const UUID& attributeID);
const LiveShootingAttribute* findAttribute(const std::vector<LiveShootingAttribute>& catalog,
                                           const UUID& attributeID);

// Sets (or, with no value, clears) one photo's value without checking that photo, attribute or value
// exist: the caller has. A photo map left empty is removed, and the whole field when nothing is left.
void setAssignment(LiveShootingSession& session, const std::string& photoID, const UUID& attributeID,
                   const std::optional<UUID>& valueID);

// Trimmed, lower-cased (root locale) and composed, so canonically equivalent names compare equal.
std::string nameComparisonKey(std::string_view name);

// One above the largest `sortOrder` (saturating), 0 for an empty list.
template <class Record>
std::int64_t nextSortOrder(const std::vector<Record>& records) {
  if (records.empty()) return 0;
  std::int64_t largest = records.front().sortOrder;
  for (const auto& r : records) largest = std::max(largest, r.sortOrder);
  return saturatingIncrement(largest);
}

// Catalog order, then each `sortOrder` set to its position from 0.
template <class Record>
void renumberInCatalogOrder(std::vector<Record>& records) {
  records = inCatalogOrder(std::move(records));
  for (std::size_t i = 0; i < records.size(); ++i) records[i].sortOrder = static_cast<std::int64_t>(i);
}

// Removes empty photo maps, and the whole field when nothing is left.
void dropEmptyPhotoMaps(LiveShootingSession& session);

}  // namespace kelmora::attribute_detail
