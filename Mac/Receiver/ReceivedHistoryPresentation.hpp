#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Mac/Receiver/ReceivedTransferRecord.hpp"
#include "Mac/Receiver/TodayDestinationGroup.hpp"

namespace kelmora {

// The orders and groupings in which the received history is shown: logical items (the still and the video
// of one Live Photo count once), folder groups, display kinds and folder breadcrumbs. Stable sorts; pure
// but for the catalog text of an unknown folder. Any thread.
namespace ReceivedHistoryPresentation {

// Ascending `receivedAt`; equal dates by the id's upper-case text.
std::vector<ReceivedTransferRecord> oldestFirst(std::vector<ReceivedTransferRecord> records);
// Descending `receivedAt`; equal dates keep their input order.
std::vector<ReceivedTransferRecord> newestFirst(std::vector<ReceivedTransferRecord> records);

// The records of all devices (in device order), newest first, at most `limit`.
std::vector<ReceivedTransferRecord> allRecentTransfers(const ReceivedTransferHistory& history,
                                                       std::size_t limit);

// Singles plus one representative per Live Photo bucket (same device, trimmed pair identifier and
// folder), newest first; equal times keep singles first, then buckets in first-appearance order.
std::vector<ReceivedTransferRecord> logicalItems(const std::vector<ReceivedTransferRecord>& records);
// The logical items grouped by folder, the group with the newest item first.
std::vector<TodayDestinationGroup> destinationGroups(const std::vector<ReceivedTransferRecord>& records);
// Whether two dates fall on the same day of the local calendar (the process's time zone).
bool isSameLocalDay(Date a, Date b);
// destinationGroups of the records received on the local day of `now`.
std::vector<TodayDestinationGroup> todayDestinationGroups(const std::vector<ReceivedTransferRecord>& records,
                                                          Date now);
// The record's kind; else livePhoto for a pair identifier; else by the file name's extension.
MediaKind displayKind(const ReceivedTransferRecord& record);
// The display breadcrumb of the folder the record went to (volume name first, system folders and
// mount points left out), or the text of "mac.receive.unknown_destination".
std::string historicalDestinationBreadcrumb(const ReceivedTransferRecord& record);
// The number of logical items in `history` (one device's or all), of today only when `todayOnly`.
std::int64_t logicalMediaCount(const ReceivedTransferHistory& history,
                               const std::optional<std::string>& deviceID, bool todayOnly, Date now);

}  // namespace ReceivedHistoryPresentation

}  // namespace kelmora
