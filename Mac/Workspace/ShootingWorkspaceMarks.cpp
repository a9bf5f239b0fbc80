#include "Mac/Workspace/ShootingWorkspaceMarks.hpp"

#include <algorithm>
#include <memory_resource>
#include <string_view>
#include <unordered_set>

#include "Mac/Workspace/ShootingReviewFlagsAccess.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilters.hpp"
#include "Mac/Workspace/ShootingWorkspaceModelValues.hpp"
#include "Mac/Workspace/ShootingWorkspaceSelection.hpp"

namespace kelmora {

void ShootingWorkspaceMarks::applyPick(const std::set<std::string>& ids) {
  applyMark(ids, false);
}

void ShootingWorkspaceMarks::applyReject(const std::set<std::string>& ids) {
  applyMark(ids, true);
}

void ShootingWorkspaceMarks::applyMark(const std::set<std::string>& ids, bool reject) {
  // One visible order before the change serves the targets and the navigation after it: each order
  // filters and sorts the whole strip.
  std::vector<std::string> previousVisible;
  std::vector<ShootingFilmstripItem> targets;
  {
    const auto visible = view_.filters.visibleFilmstripOrder();
    targets = view_.selection.selectionTargets(ids, visible);
    if (targets.empty()) return;
    previousVisible.reserve(visible.items.size());
    for (const auto* entry : visible.items) previousVisible.push_back(entry->id);
  }
  std::set<std::string> targetIDs;
  for (const auto& target : targets) targetIDs.insert(target.id);
  auto before = reviewUndoStates(targetIDs);
  const bool allMarked = std::all_of(targets.begin(), targets.end(), [&](const auto& target) {
    return reject ? target.reject : target.pick;
  });
  const bool value = !allMarked;
  const auto& flags = view_.reviewFlags;
  for (const auto& target : targets) {
    const auto keys = view_.host.reviewAliases(target.id, target.path);
    reject ? flags.setReject(keys, value) : flags.setPick(keys, value);
  }
  view_.host.refreshReviews(targetIDs, Date::now());
  view_.host.registerReviewUndo(reject ? "undo.reject" : "undo.pick", std::move(before), targetIDs);
  finishReviewNavigation(previousVisible, targetIDs, view_.model.advanceAfterRating.value());
}

std::vector<ShootingWorkspaceMarks::ReviewUndoState> ShootingWorkspaceMarks::reviewUndoStates(
    const std::set<std::string>& ids) const {
  std::vector<ReviewUndoState> states;
  for (const auto& entry : view_.selection.filmstripItems.value()) {
    if (ids.contains(entry.id)) {
      states.push_back({entry.id, entry.path, entry.pick, entry.reject, entry.rating, entry.colorTag});
    }
  }
  return states;
}

void ShootingWorkspaceMarks::restoreReviewUndoStates(const std::vector<ReviewUndoState>& states) {
  if (states.empty()) return;
  const auto& flags = view_.reviewFlags;
  std::set<std::string> ids;
  for (const auto& state : states) {
    ids.insert(state.id);
    const auto keys = view_.host.reviewAliases(state.id, state.path);
    // Clearing before setting keeps the result independent of the store's pick/reject exclusion.
    if (!state.pick) flags.setPick(keys, false);
    if (!state.reject) flags.setReject(keys, false);
    if (state.pick) flags.setPick(keys, true);
    if (state.reject) flags.setReject(keys, true);
    flags.setRating(keys, std::clamp<std::int64_t>(state.rating, 0, 5));
    flags.setColor(keys, state.color);
  }
  view_.host.refreshReviews(ids, Date::now());
}

void ShootingWorkspaceMarks::noteContentModified(const std::set<std::string>& ids, Date at) {
  if (ids.empty() || view_.selection.filmstripItems->empty()) return;
  auto items = view_.selection.filmstripItems.value();
  bool matched = false;
  for (auto& entry : items) {
    if (ids.contains(entry.id)) {
      entry.contentModifiedAt = at;
      matched = true;
    }
  }
  if (matched) view_.selection.showItems(std::move(items));
}

namespace {

// The rule of selectionAfterRange over any test of "still visible".
template <class StillVisible>
std::optional<std::string> nextAfterRange(const std::vector<std::string>& previousVisible,
                                          const std::set<std::string>& acted,
                                          const StillVisible& stillVisible) {
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < previousVisible.size(); ++i) {
    if (acted.contains(previousVisible[i])) {
      if (!first) first = i;
      last = i;
    }
  }
  if (!first) return std::nullopt;
  auto eligible = [&](const std::string& id) { return stillVisible(id) && !acted.contains(id); };
  for (std::size_t i = *last + 1; i < previousVisible.size(); ++i) {
    if (eligible(previousVisible[i])) return previousVisible[i];
  }
  for (std::size_t i = *first; i-- > 0;) {
    if (eligible(previousVisible[i])) return previousVisible[i];
  }
  for (std::size_t i = previousVisible.size(); i-- > 0;) {
    if (acted.contains(previousVisible[i]) && stillVisible(previousVisible[i])) return previousVisible[i];
  }
  return std::nullopt;
}

}  // namespace

void ShootingWorkspaceMarks::finishReviewNavigation(const std::vector<std::string>& previousVisible,
                                                    const std::set<std::string>& acted, bool advance) {
  // Views into the items of the visible order, hashed: an ordered set of 10,000 copied IDs cost more on
  // every mark than the rest of the navigation. The nodes come from one arena, not one allocation each.
  const auto order = view_.filters.visibleFilmstripOrder();
  std::pmr::monotonic_buffer_resource arena(order.items.size() * 48 + 1024);
  std::pmr::unordered_set<std::string_view> visibleIDs(&arena);
  visibleIDs.reserve(order.items.size());
  for (const auto* entry : order.items) visibleIDs.insert(entry->id);
  const auto stillVisible = [&](const std::string& id) { return visibleIDs.contains(id); };
  if (advance) {
    if (auto next = nextAfterRange(previousVisible, acted, stillVisible)) {
      const std::string id = *next;
      view_.selection.adoptVisiblePhoto(id);
    } else {
      view_.selection.clearPhotoSelection();
    }
    return;
  }
  if (std::any_of(acted.begin(), acted.end(), [&](const auto& id) { return !stillVisible(id); })) {
    // Without advance the photographer moves on by hand: a marked photo that left the strip stays in
    // the viewer, and the next arrow goes to its neighbour. Moving to the neighbour here already would
    // make that arrow skip it.
    const auto& primary = view_.selection.selectedPhotoID.value();
    if (primary && acted.contains(*primary) && !stillVisible(*primary)) {
      view_.selection.noteHiddenMarkPlace(*primary, previousVisible);
      return;
    }
    view_.selection.reconcileSelection(previousVisible);
    return;
  }
  std::set<std::string> kept;
  for (const auto& id : view_.selection.selectedPhotoIDs.value()) {
    if (stillVisible(id)) kept.insert(id);
  }
  // Taken before anything is published: the views above point into the items as they are now.
  std::optional<std::string> firstKept;
  for (const auto* entry : order.items) {
    if (kept.contains(entry->id)) {
      firstKept = entry->id;
      break;
    }
  }
  // A selection that stays as it was is not published again: each of its observers would redo its work
  // over the whole strip for the same photos.
  if (kept != view_.selection.selectedPhotoIDs.value()) view_.selection.keepSelected(kept);
  if (kept.empty()) {
    view_.selection.clearPhotoSelection();
    return;
  }
  const auto& primary = view_.selection.selectedPhotoID.value();
  if (!primary || kept.contains(*primary)) return;
  if (firstKept) view_.selection.focusPrimary(*firstKept);
}

std::optional<std::string> ShootingWorkspaceMarks::selectionAfterRange(
    const std::vector<std::string>& previousVisible, const std::set<std::string>& acted,
    const std::set<std::string>& stillVisible) {
  return nextAfterRange(previousVisible, acted,
                        [&](const std::string& id) { return stillVisible.contains(id); });
}

}  // namespace kelmora
