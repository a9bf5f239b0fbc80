#include "Mac/Receiver/ReceivedHistoryPresentation.hpp"

#include <algorithm>

namespace kelmora::ReceivedHistoryPresentation {

std::vector<ReceivedTransferRecord> oldestFirst(std::vector<ReceivedTransferRecord> records) {
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    if (a.receivedAt != b.receivedAt) return a.receivedAt < b.receivedAt;
    return a.id.string() < b.id.string();
  });
  return records;
}

std::vector<ReceivedTransferRecord> newestFirst(std::vector<ReceivedTransferRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.receivedAt > b.receivedAt; });
  return records;
}

std::vector<ReceivedTransferRecord> allRecentTransfers(const ReceivedTransferHistory& history,
                                                       std::size_t limit) {
  std::vector<ReceivedTransferRecord> all;
  for (const auto& [deviceID, records] : history) all.insert(all.end(), records.begin(), records.end());
  all = newestFirst(std::move(all));
  if (all.size() > limit) all.resize(limit);
  return all;
}

}  // namespace kelmora::ReceivedHistoryPresentation
