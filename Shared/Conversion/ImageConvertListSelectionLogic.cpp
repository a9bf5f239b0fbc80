/*
 * Builds the queue the preview steps through and the index it starts at. Queues follow the list
 * order, because the selection is a set sorted by identifier and knows nothing of places in the
 * list.
 */
#include "Shared/Conversion/ImageConvertListSelectionLogic.hpp"

#include <algorithm>

namespace kelmora::ImageConvertListSelectionLogic {

namespace {

// A missing or unknown identifier gives 0, which is also the result for an empty list, so 0 does
// not prove that an item exists.
std::int64_t positionOf(const std::vector<std::string>& list, const std::optional<std::string>& id) {
  if (!id) return 0;
  auto it = std::find(list.begin(), list.end(), *id);
  return it == list.end() ? 0 : static_cast<std::int64_t>(it - list.begin());
}

}  // namespace

std::vector<std::string> previewQueue(const std::vector<std::string>& listOrder,
                                      const std::set<std::string>& selection) {
  std::vector<std::string> queue;
  if (selection.empty()) return queue;
  for (const auto& id : listOrder) {
    if (selection.contains(id)) queue.push_back(id);
  }
  return queue;
}

NavigationQueue navigationQueue(const std::vector<std::string>& listOrder,
                                const std::set<std::string>& selection,
                                const std::optional<std::string>& preferredID) {
  if (selection.size() > 1) {
    auto queue = previewQueue(listOrder, selection);
    const std::int64_t start = positionOf(queue, preferredID);
    // start is computed beforehand because the queue is moved out here.
    return {std::move(queue), start};
  }
  // A single selected item wins over preferredID: with a, b, c listed and b selected, the whole
  // list is returned with start 1.
  std::optional<std::string> anchor = selection.size() == 1 ? std::optional(*selection.begin()) : preferredID;
  return {listOrder, positionOf(listOrder, anchor)};
}

}  // namespace kelmora::ImageConvertListSelectionLogic
