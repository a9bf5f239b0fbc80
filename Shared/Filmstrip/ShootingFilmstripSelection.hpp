#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

// The kinds of filmstrip click; Command is Ctrl here. The raw position is 2 x shift + command.
enum class FilmstripClickModifiers { plain, command, shift, commandShift };
FilmstripClickModifiers filmstripClickModifiers(bool command, bool shift);

// The filmstrip's multi-selection as a value: the selected photo IDs, the primary photo (the one the
// viewer shows) and the anchor of range selections. The members are the pure rules of clicks and
// removals; the workspace model feeds them its state and applies the result.
struct ShootingFilmstripSelection {
  std::set<std::string> selected;
  std::optional<std::string> primary;
  std::optional<std::string> anchor;

  static ShootingFilmstripSelection only(const std::string& id) { return {{id}, id, id}; }

  // Toggles `id`: an unselected photo joins and becomes primary and anchor; a selected one leaves, and
  // when it was primary the last still-selected photo of `visible` becomes primary (anchor kept), or
  // primary and anchor are cleared when no visible selected photo remains.
  void commandClick(const std::string& id, const std::vector<std::string>& visible);

  // Range from the anchor (else the primary, else `id`) to `id` over `visible`, replacing the selection
  // or, with `adding`, joining it; `id` becomes primary. Nothing when `id` is not visible; a start that
  // is not visible selects `id` alone as primary and anchor.
  void shiftClick(const std::string& id, const std::vector<std::string>& visible, bool adding);

  // The selection after `removed` went away, judged over the visible order before the removal. A removed
  // photo is never left as primary or anchor: with no survivor to take its place the field is cleared.
  ShootingFilmstripSelection removing(const std::set<std::string>& removed,
                                      const std::vector<std::string>& previousVisible) const;

  // The photo to show after `removed` went away: the first survivor after the last removed position,
  // else the nearest survivor before the first removed position; the first survivor when no removed
  // photo was in the order; none when nothing survives.
  static std::optional<std::string> nextPhoto(const std::vector<std::string>& previousVisible,
                                              const std::set<std::string>& removed);

  // The photos an action on `id` concerns: the selected photos of `visible` in visible order when `id`
  // is selected and one of them is visible, else `id` alone.
  std::vector<std::string> contextIDs(const std::string& id, const std::vector<std::string>& visible) const;

  friend bool operator==(const ShootingFilmstripSelection&, const ShootingFilmstripSelection&) = default;
};

}  // namespace kelmora
