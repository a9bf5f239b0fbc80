#pragma once

// Compact text forms of cursors and marks, so that a scenario step states its whole expected state in
// one line and a failure shows what differs.

#include "Shared/Selection/PhotoSelectionEngine.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace kelmora::selection_test {

inline const Date kT0 = Date::fromSecondsSince1970(1'700'000'000);

inline Date at(int step) {
  return kT0.addingSeconds(step);
}

inline std::vector<std::string> ids(const std::string& letters) {
  std::vector<std::string> out;
  for (char c : letters) {
    if (c != ' ' && c != ',') out.emplace_back(1, c);
  }
  return out;
}

inline std::string list(const std::vector<std::string>& ids) {
  return fmt::format("{}", fmt::join(ids, ""));
}

inline std::string phaseText(PhotoSelectionPhase phase) {
  switch (phase) {
    case PhotoSelectionPhase::running:
      return "running";
    case PhotoSelectionPhase::roundCompleted:
      return "roundCompleted";
    case PhotoSelectionPhase::completed:
      return "completed";
  }
  return "?";
}

// "r1 running fav=A q=BCD c=A e= n=4 d=0" or "none".
inline std::string describeCursor(const PhotoSelectionWorkspace& workspace, const std::string& key) {
  const PhotoSelectionCursor* c = workspace.cursor(key);
  if (c == nullptr) return "none";
  return fmt::format("r{} {} fav={} q={} c={} e={} n={} d={}", c->round, phaseText(c->phase),
                     c->favoriteID.value_or("-"), list(c->queue), list(c->contenders), list(c->eliminated),
                     c->roundSize, c->decisions.size());
}

// "A:s1 B:r0 C:-" over `photos`; "-" is a photo without an entry.
inline std::string describeMarks(const PhotoSelectionWorkspace& workspace,
                                 const std::vector<std::string>& photos) {
  std::vector<std::string> parts;
  for (const auto& id : photos) {
    const auto it = workspace.selections.find(id);
    if (it == workspace.selections.end()) {
      parts.push_back(id + ":-");
      continue;
    }
    const char state = it->second.state == PhotoSelectionState::selected   ? 's'
                       : it->second.state == PhotoSelectionState::rejected ? 'r'
                                                                           : 'u';
    parts.push_back(fmt::format("{}:{}{}", id, state, it->second.level));
  }
  return fmt::format("{}", fmt::join(parts, " "));
}

}  // namespace kelmora::selection_test
