#pragma once

#include <cstddef>
#include <vector>

#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Mac/Receiver/ReceivedTransferRecord.hpp"

namespace kelmora {

// The orders in which the received history is shown. Stable sorts; pure.
namespace ReceivedHistoryPresentation {

// Ascending `receivedAt`; equal dates by the id's upper-case text.
std::vector<ReceivedTransferRecord> oldestFirst(std::vector<ReceivedTransferRecord> records);
// Descending `receivedAt`; equal dates keep their input order.
std::vector<ReceivedTransferRecord> newestFirst(std::vector<ReceivedTransferRecord> records);

// The records of all devices (in device order), newest first, at most `limit`.
std::vector<ReceivedTransferRecord> allRecentTransfers(const ReceivedTransferHistory& history,
                                                       std::size_t limit);

}  // namespace ReceivedHistoryPresentation

}  // namespace kelmora
