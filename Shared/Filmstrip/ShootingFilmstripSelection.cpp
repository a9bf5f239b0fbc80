/*
 * Applies clicks and removals to a selection made of a set of photo IDs, a primary and an anchor.
 * The clicks change the object in place, while removing works on a copy and asks nextPhoto which
 * photo should take over. The set has no display order, so each question of order is answered from
 * the visible list the caller passes in.
 */
#include "Shared/Filmstrip/ShootingFilmstripSelection.hpp"

#include <algorithm>

namespace kelmora {

void ShootingFilmstripSelection::commandClick(const std::string& id,
                                              const std::vector<std::string>& visible) {
  if (!selected.contains(id)) {
    selected.insert(id);
    primary = id;
    anchor = id;
    return;
  }
  selected.erase(id);
  if (primary != id) {
    return;
  }
  // The set is sorted by ID, so "last" has to come from the visible order. With a, b, c visible
  // and b, c selected, deselecting the primary c makes b primary.
  auto last = std::find_if(visible.rbegin(), visible.rend(),
                           [&](const std::string& candidate) { return selected.contains(candidate); });
  if (last != visible.rend()) {
    primary = *last;
  } else {
    primary.reset();
    anchor.reset();
  }
}

void ShootingFilmstripSelection::shiftClick(const std::string& id, const std::vector<std::string>& visible,
                                            bool adding) {
  auto target = std::find(visible.begin(), visible.end(), id);
  if (target == visible.end()) {
    return;
  }
  const std::string start = anchor.value_or(primary.value_or(id));
  auto from = std::find(visible.begin(), visible.end(), start);
  // This drops the old selection even when `adding` is true.
  if (from == visible.end()) {
    *this = only(id);
    return;
  }
  // The clicked photo may lie before the start, so the two iterators are put in order first. With
  // a, b, c, d visible, anchor d and a click on b, low is b and high is d; high + 1 is one past d,
  // so d is included.
  auto [low, high] = std::minmax(from, target);
  if (!adding) {
    selected.clear();
  }
  selected.insert(low, high + 1);
  primary = id;
}

std::optional<std::string> ShootingFilmstripSelection::nextPhoto(
    const std::vector<std::string>& previousVisible, const std::set<std::string>& removed) {
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < previousVisible.size(); ++i) {
    if (removed.contains(previousVisible[i])) {
      if (!first) first = i;
      last = i;
    }
  }
  if (!first) {
    for (const auto& id : previousVisible) {
      return id;
    }
    return std::nullopt;
  }
  for (std::size_t i = *last + 1; i < previousVisible.size(); ++i) {
    if (!removed.contains(previousVisible[i])) return previousVisible[i];
  }
  // The index is unsigned: testing before decrementing ends the loop at 0 without wrapping, also
  // when the first removed position is 0.
  for (std::size_t i = *first; i-- > 0;) {
    if (!removed.contains(previousVisible[i])) return previousVisible[i];
  }
  return std::nullopt;
}

ShootingFilmstripSelection ShootingFilmstripSelection::removing(
    const std::set<std::string>& removed, const std::vector<std::string>& previousVisible) const {
  ShootingFilmstripSelection result = *this;
  for (const auto& id : removed) {
    result.selected.erase(id);
  }
  // A removed photo never stays primary or anchor: it would name a photo the strip no longer has.
  if (result.anchor && removed.contains(*result.anchor)) result.anchor.reset();
  if (primary && !removed.contains(*primary)) {
    return result;
  }
  result.primary.reset();
  const std::optional<std::string> next = nextPhoto(previousVisible, removed);
  if (result.selected.empty()) {
    if (next) return only(*next);
    return {};
  }
  if (next && result.selected.contains(*next)) {
    result.primary = next;
    result.anchor = next;
    return result;
  }
  // The photo from nextPhoto is not selected here, so the first selected photo in the old order
  // takes over and the multi-selection is kept.
  for (const auto& id : previousVisible) {
    if (result.selected.contains(id)) {
      result.primary = id;
      result.anchor = id;
      return result;
    }
  }
  return result;
}

std::vector<std::string> ShootingFilmstripSelection::contextIDs(
    const std::string& id, const std::vector<std::string>& visible) const {
  if (selected.contains(id)) {
    std::vector<std::string> ids;
    for (const auto& candidate : visible) {
      if (selected.contains(candidate)) ids.push_back(candidate);
    }
    if (!ids.empty()) return ids;
  }
  return {id};
}

FilmstripClickModifiers filmstripClickModifiers(bool command, bool shift) {
  // The cast depends on the order of the enumerators: both keys give 3, which is commandShift.
  return static_cast<FilmstripClickModifiers>((shift ? 2 : 0) + (command ? 1 : 0));
}

}  // namespace kelmora
