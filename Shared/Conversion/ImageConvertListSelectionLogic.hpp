#pragma once
// Which listed items the conversion preview steps through, and where it starts.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

namespace ImageConvertListSelectionLogic {

// The selected identifiers in list order; empty for an empty selection.
std::vector<std::string> previewQueue(const std::vector<std::string>& listOrder,
                                      const std::set<std::string>& selection);

struct NavigationQueue {
  std::vector<std::string> queue;
  std::int64_t start = 0;
  bool operator==(const NavigationQueue&) const = default;
};

// Several selected: the selected items, starting at `preferredID` when among them. Otherwise the whole
// list, starting at the one selected item, else at `preferredID`, else at 0.
NavigationQueue navigationQueue(const std::vector<std::string>& listOrder,
                                const std::set<std::string>& selection,
                                const std::optional<std::string>& preferredID);

}  // namespace ImageConvertListSelectionLogic

}  // namespace kelmora
