#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mac/Receiver/ReceivedTransferRecord.hpp"

namespace kelmora {

// The received items of one destination folder, newest first: the folder's path as `id`, or "unknown"
// (no folder path, empty display name) for records without a usable folder. Holds any day's items, not
// only today's.
struct TodayDestinationGroup {
  std::string id;
  std::optional<std::string> folderPath;
  std::string displayName;
  std::vector<ReceivedTransferRecord> items;

  // The newest `receivedAt` of the items; the distant past when there is none.
  Date latestReceive() const;

  friend bool operator==(const TodayDestinationGroup&, const TodayDestinationGroup&) = default;
};

}  // namespace kelmora
