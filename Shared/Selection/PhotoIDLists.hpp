#pragma once

// List helpers of the selection engine (internal to Shared/Selection). Cursor lists are short, so
// membership is a scan; long caller lists are tested through a hash set instead.

#include <algorithm>
#include <string>
#include <vector>

namespace kelmora::selection_detail {

inline bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

inline void appendUnlessPresent(std::vector<std::string>& list, const std::string& id) {
  if (!contains(list, id)) list.push_back(id);
}

// Removes every occurrence; the rest keep their order.
inline void removeAll(std::vector<std::string>& list, const std::string& id) {
  list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

template <typename Keep>
std::vector<std::string> filtered(const std::vector<std::string>& list, Keep keep) {
  std::vector<std::string> out;
  for (const auto& id : list) {
    if (keep(id)) out.push_back(id);
  }
  return out;
}

}  // namespace kelmora::selection_detail
