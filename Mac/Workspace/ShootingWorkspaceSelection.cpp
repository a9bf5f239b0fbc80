/*
 * Keeps the filmstrip selection as three values that belong together: the selected set, the
 * primary photo shown in the viewer, and the anchor from which ranges are measured. Single, toggle
 * and range selection compute a ShootingFilmstripSelection and store it through
 * applyFilmstripSelection; steps and follow-latest adopt one photo directly, and a new primary
 * reaches the viewer through beginViewerSelection. When visible photos disappear,
 * applyRemovalSelection and reconcileSelection work out what remains from the order before the
 * change. The viewport methods record which rows are on screen, and this range steers thumbnails,
 * prefetching, scrolling and the white balance queue.
 */
#include "Mac/Workspace/ShootingWorkspaceSelection.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "Mac/Workspace/ShootingWorkspaceComponents.hpp"
#include "Mac/Workspace/ShootingWorkspaceIntake.hpp"
#include "Mac/Workspace/ShootingWorkspaceParts.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"

namespace kelmora {

namespace {

constexpr double kThumbReconcileDelaySeconds = 0.05;

// Empty both for a missing ID and for one that is not in the list, so callers can pass the
// optional primary or anchor without checking it first.
std::optional<std::size_t> indexOf(const std::vector<std::string>& ids,
                                   const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  auto it = std::find(ids.begin(), ids.end(), *id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids.begin());
}

}  // namespace

// Changes the primary only. The selected set and the anchor are up to the caller, which is why the
// adopting methods set them before they call this.
void ShootingWorkspaceSelection::beginViewerSelection(const std::string& id, const std::string& path) {
  // Set before the viewer starts, so the selection operations can rely on it once this returns.
  selectedPhotoID = id;
  view_.parts->beginViewerSelection(id, path);
}

// Makes one photo the whole selection. The path comes from the caller, so this works without
// looking the photo up in the filters.
void ShootingWorkspaceSelection::adoptPhoto(const std::string& id, const std::string& path) {
  selectedPhotoIDs = std::set<std::string>{id};
  selectionAnchorID_ = id;
  beginViewerSelection(id, path);
}

// Like adoptPhoto, but the path is looked up by focusPrimary, which does nothing for an unknown
// ID. The ID must therefore be known to the filters, or the set and the primary would disagree.
void ShootingWorkspaceSelection::adoptVisiblePhoto(const std::string& id) {
  selectedPhotoIDs = std::set<std::string>{id};
  selectionAnchorID_ = id;
  focusPrimary(id);
}

// Replaces the set alone; the caller must make sure that primary and anchor still fit it.
void ShootingWorkspaceSelection::keepSelected(std::set<std::string> ids) {
  selectedPhotoIDs = std::move(ids);
}

// Records the primary without starting the viewer, unlike beginViewerSelection.
void ShootingWorkspaceSelection::notePrimaryShown(const std::string& id) {
  selectedPhotoID = id;
}

void ShootingWorkspaceSelection::dropPrimary() {
  selectedPhotoID = std::nullopt;
}

void ShootingWorkspaceSelection::dropSelected() {
  selectedPhotoIDs = std::set<std::string>{};
}

void ShootingWorkspaceSelection::dropAnchor() {
  selectionAnchorID_.reset();
}

void ShootingWorkspaceSelection::setFollowLatest(bool follow) {
  followLatest = follow;
}

// Empties the strip and the selection values but does not tell the viewer, which
// clearPhotoSelection does.
void ShootingWorkspaceSelection::emptyStrip() {
  showFiles({});
  showItems({});
  dropPrimary();
  dropSelected();
  dropAnchor();
}

// A snapshot to compute on: clicks change this copy, and nothing is visible until
// applyFilmstripSelection stores it.
ShootingFilmstripSelection ShootingWorkspaceSelection::currentSelection() const {
  return {selectedPhotoIDs.value(), selectedPhotoID.value(), selectionAnchorID_};
}

// Each selection gets a new generation, and the pending value says whether that one wants to be
// scrolled into view. From generation 4, a keyboard step gives 5 with 5 pending; a toggle after it
// gives 6 with nothing pending, which withdraws the earlier request.
void ShootingWorkspaceSelection::selectionPrologue(FilmstripSelectionOrigin origin, bool ensureVisible) {
  filmstripSelectionOrigin_ = origin;
  ++filmstripEnsureVisibleGeneration_;
  filmstripEnsureVisiblePendingGeneration_ =
      ensureVisible ? std::optional(filmstripEnsureVisibleGeneration_) : std::nullopt;
}

void ShootingWorkspaceSelection::selectOnlyPhoto(const std::string& id, FilmstripSelectionOrigin origin,
                                                 std::optional<bool> ensureVisible) {
  // Checked before the prologue, so an unknown ID neither raises the generation nor cancels a
  // pending scroll.
  if (!view_.filters.item(id)) return;
  // Without an explicit wish from the caller, the origin decides whether to scroll.
  selectionPrologue(origin, ensureVisible.value_or(requestsEnsureVisible(origin)));
  applyFilmstripSelection(ShootingFilmstripSelection::only(id));
}

void ShootingWorkspaceSelection::togglePhotoSelection(const std::string& id,
                                                      FilmstripSelectionOrigin origin) {
  if (!view_.filters.item(id)) return;
  selectionPrologue(origin, false);
  auto selection = currentSelection();
  selection.commandClick(id, view_.filters.visiblePhotoIDs());
  applyFilmstripSelection(selection);
}

void ShootingWorkspaceSelection::selectPhotoRange(const std::string& id, bool adding,
                                                  FilmstripSelectionOrigin origin) {
  const auto visible = view_.filters.visiblePhotoIDs();
  // A range runs through the visible order, so its end must be visible; toggling only asks that
  // the filters know the photo.
  if (!indexOf(visible, id)) return;
  selectionPrologue(origin, false);
  auto selection = currentSelection();
  selection.shiftClick(id, visible, adding);
  applyFilmstripSelection(selection);
}

void ShootingWorkspaceSelection::prepareContextSelection(const std::string& id) {
  // A photo that is already selected keeps the whole selection, so a context action can apply to
  // several photos. One outside it becomes the only selected photo.
  if (!view_.filters.item(id) || selectedPhotoIDs->contains(id)) return;
  applyFilmstripSelection(ShootingFilmstripSelection::only(id));
}

// Moves the primary by step while the anchor stays, and selects everything between them. With
// primary and anchor at index 4, a step of +1 selects 4 to 5; a step of -2 from there moves the
// primary to 3 and selects 3 to 4, so the range turns around at the anchor.
void ShootingWorkspaceSelection::extendVisibleSelection(std::int64_t step) {
  const auto visible = view_.filters.visiblePhotoIDs();
  if (visible.empty()) return;
  selectionPrologue(FilmstripSelectionOrigin::keyboardNavigation, true);
  // Set only if there is none, so that repeated extensions are measured from the same photo.
  if (!selectionAnchorID_) selectionAnchorID_ = selectedPhotoID.value().value_or(visible.front());
  const auto last = static_cast<std::int64_t>(visible.size()) - 1;
  const std::int64_t current =
      static_cast<std::int64_t>(indexOf(visible, selectedPhotoID.value()).value_or(0));
  const std::int64_t target = std::clamp<std::int64_t>(current + step, 0, last);
  // If the anchor is not visible, the range starts at the current photo instead; the stored anchor
  // is not changed.
  const std::int64_t anchor =
      static_cast<std::int64_t>(indexOf(visible, selectionAnchorID_).value_or(current));
  const auto [low, high] = std::minmax(target, anchor);
  // The end iterator is exclusive, hence the + 1 that brings the upper photo into the set.
  selectedPhotoIDs = std::set<std::string>(visible.begin() + low, visible.begin() + high + 1);
  focusPrimary(visible[static_cast<std::size_t>(target)]);
}

void ShootingWorkspaceSelection::selectAllVisiblePhotos() {
  const auto visible = view_.filters.visiblePhotoIDs();
  if (visible.empty()) return;
  selectedPhotoIDs = std::set<std::string>(visible.begin(), visible.end());
  // A visible primary stays in the viewer and the anchor is kept; only otherwise do both move to
  // the first photo.
  if (indexOf(visible, selectedPhotoID.value())) return;
  selectionAnchorID_ = visible.front();
  focusPrimary(visible.front());
}

void ShootingWorkspaceSelection::clearPhotoSelection() {
  selectedPhotoIDs = std::set<std::string>{};
  selectionAnchorID_.reset();
  selectedPhotoID = std::nullopt;
  view_.parts->clearViewerSelection();
}

void ShootingWorkspaceSelection::focusPrimary(const std::string& id) {
  const auto* entry = view_.filters.item(id);
  if (!entry) return;
  // The entry is a pointer into data owned elsewhere. With the path copied first, starting the
  // viewer does not depend on that pointer staying valid.
  const std::string path = entry->path;
  beginViewerSelection(id, path);
}

// Selects a single photo and starts the viewer even if it is already the primary, which
// applyFilmstripSelection would skip. Whether to scroll depends on the origin alone.
void ShootingWorkspaceSelection::inspectFilmstrip(const std::string& id, const std::string& path,
                                                  FilmstripSelectionOrigin origin) {
  filmstripSelectionOrigin_ = origin;
  ++filmstripEnsureVisibleGeneration_;
  filmstripEnsureVisiblePendingGeneration_ =
      requestsEnsureVisible(origin) ? std::optional(filmstripEnsureVisibleGeneration_) : std::nullopt;
  adoptPhoto(id, path);
  view_.icbgLog.info("SHOOT live selected id=" + id);
}

void ShootingWorkspaceSelection::applyFilmstripSelection(const ShootingFilmstripSelection& selection) {
  if (selection.selected.empty()) {
    clearPhotoSelection();
    return;
  }
  selectedPhotoIDs = selection.selected;
  selectionAnchorID_ = selection.anchor;
  // The viewer is started only for a different primary, so adding photos around the same one does
  // not reload it. A selection without a primary leaves the current one in place.
  if (selection.primary && selection.primary != selectedPhotoID.value()) focusPrimary(*selection.primary);
}

// previousVisible must be the order from before the removal, since the removed photos' places can
// no longer be found in the new one. If no primary results, the whole selection is cleared, viewer
// included.
void ShootingWorkspaceSelection::applyRemovalSelection(const std::vector<std::string>& previousVisible,
                                                       const std::set<std::string>& removed) {
  const auto result = currentSelection().removing(removed, previousVisible);
  selectedPhotoIDs = result.selected;
  selectionAnchorID_ = result.anchor;
  if (!result.primary) {
    clearPhotoSelection();
  } else if (result.primary != selectedPhotoID.value()) {
    focusPrimary(*result.primary);
  }
}

// Fits the selection to what is visible after a change; previous is the visible order before it. A
// primary that is still visible stays, and the viewer is not restarted. Otherwise a successor is
// sought, and the selected photos that are still visible take precedence over it.
void ShootingWorkspaceSelection::reconcileSelection(const std::vector<std::string>& previous) {
  const auto visible = view_.filters.visiblePhotoIDs();
  const std::set<std::string> visibleSet(visible.begin(), visible.end());
  std::set<std::string> kept;
  for (const auto& id : selectedPhotoIDs.value()) {
    if (visibleSet.contains(id)) kept.insert(id);
  }
  const auto& primary = selectedPhotoID.value();
  if (primary && visibleSet.contains(*primary)) {
    // The primary must be in the set, so it becomes the set when none of the selected photos is
    // left.
    selectedPhotoIDs = kept.empty() ? std::set<std::string>{*primary} : kept;
    return;
  }
  std::set<std::string> removed;
  for (const auto& id : previous) {
    if (!visibleSet.contains(id)) removed.insert(id);
  }
  const auto successor = ShootingFilmstripSelection::nextPhoto(previous, removed);
  if (kept.empty()) {
    if (!successor) {
      clearPhotoSelection();
      return;
    }
    // Nothing selected survived, so set and anchor start afresh at the successor. In the branches
    // below, the surviving set stays and the anchor is not touched.
    adoptVisiblePhoto(*successor);
    return;
  }
  selectedPhotoIDs = kept;
  if (successor && kept.contains(*successor)) {
    focusPrimary(*successor);
    return;
  }
  // The successor is not selected, so the first surviving photo in strip order becomes the
  // primary: with C, D, E visible, C and E kept and D as successor, it is C.
  for (const auto& id : visible) {
    if (kept.contains(id)) {
      focusPrimary(id);
      return;
    }
  }
}

std::vector<ShootingFilmstripItem> ShootingWorkspaceSelection::selectionTargets(
    const std::set<std::string>& ids) const {
  return selectionTargets(ids, view_.filters.visibleFilmstripOrder());
}

// Returns copies in strip order, not in the order of the ID set. An empty set means the primary
// photo, and without a primary the result is empty.
std::vector<ShootingFilmstripItem> ShootingWorkspaceSelection::selectionTargets(
    const std::set<std::string>& ids, const ShootingWorkspaceFilters::VisibleOrder& visible) const {
  std::set<std::string> wanted = ids;
  if (wanted.empty()) {
    if (!selectedPhotoID.value()) return {};
    wanted.insert(*selectedPhotoID.value());
  }
  std::vector<ShootingFilmstripItem> targets;
  for (const auto* entry : visible.items) {
    if (wanted.contains(entry->id)) targets.push_back(*entry);
  }
  if (!targets.empty()) return targets;
  // Reached only if none of the wanted photos is visible. With A visible and B hidden the result
  // is A alone; with both hidden, both are taken from the full list.
  for (const auto& entry : filmstripItems.value()) {
    if (wanted.contains(entry.id)) targets.push_back(entry);
  }
  return targets;
}

// Estimates the viewport from the selection, before a scroll position has been measured. Without a
// visible primary the last photo counts, so 20 photos give index 19. The range is marked as
// untrusted because it is computed and not read from the strip.
void ShootingWorkspaceSelection::noteFilmstripViewportAroundSelection(std::int64_t visibleCount) {
  const auto visible = view_.filters.visiblePhotoIDs();
  const auto itemCount = static_cast<long long>(visible.size());
  const long long selected = static_cast<long long>(
      indexOf(visible, selectedPhotoID.value()).value_or(visible.empty() ? 0 : visible.size() - 1));
  const long long first = FilmstripViewportWindow::openSeedFirstIndex(selected, visibleCount, itemCount);
  filmstripScrollViewportTrusted_ = false;
  const std::int64_t count = std::max<std::int64_t>(1, visibleCount);
  // Compared before the fields are overwritten. Thumbnails are reconciled either way, but
  // prefetching is started only for a new range.
  const bool unchanged = first == viewportFirst_ && count == viewportCount_;
  viewportFirst_ = first;
  viewportCount_ = count;
  view_.parts->scheduleThumbReconcile(kThumbReconcileDelaySeconds);
  if (!unchanged) view_.parts->pumpFitPrefetch();
}

void ShootingWorkspaceSelection::noteFilmstripViewport(std::int64_t firstIndex, std::int64_t visibleCount,
                                                       bool fromScrollProbe) {
  const std::int64_t count = visibleCount < 2 ? 1 : visibleCount;
  const bool changed = firstIndex != viewportFirst_ || count != viewportCount_;
  viewportFirst_ = firstIndex;
  viewportCount_ = count;
  // A report from elsewhere does not withdraw the trust; only the estimate around the selection
  // does.
  if (fromScrollProbe) filmstripScrollViewportTrusted_ = true;
  view_.parts->scheduleThumbReconcile(kThumbReconcileDelaySeconds);
  if (changed) view_.parts->pumpFitPrefetch();
}

void ShootingWorkspaceSelection::syncFilmstripViewportFromScrollOffset() {
  if (!view_.components.readScrollProbe) return;
  const auto probe = view_.components.readScrollProbe();
  if (!probe) return;
  const auto itemCount = static_cast<long long>(view_.filters.visiblePhotoIDs().size());
  // The lower limits keep an empty strip or a row stride of 0 out of the index calculation. The
  // probe gives only the first index, so the visible count is carried over from the last report.
  const long long first = FilmstripViewportWindow::firstIndex(probe->offset, std::max(1LL, itemCount),
                                                              std::max(1.0, probe->rowStride));
  noteFilmstripViewport(first, std::max<std::int64_t>(1, viewportCount_), true);
}

FilmstripMinimalScrollPolicy::Decision ShootingWorkspaceSelection::filmstripMinimalScrollDecision(
    const std::string& photoID) const {
  const auto visible = view_.filters.visiblePhotoIDs();
  const auto index = indexOf(visible, photoID);
  // A photo that is not visible has no place to scroll to.
  if (!index) return FilmstripMinimalScrollPolicy::Decision::none;
  return FilmstripMinimalScrollPolicy::decide(static_cast<long long>(*index),
                                              static_cast<long long>(visible.size()), viewportFirst_,
                                              viewportCount_, filmstripScrollViewportTrusted_);
}

// Moves by step within the visible photos and stops at the ends: with 5 photos, +1 from index 4
// stays at 4. A primary that is no longer in the strip counts as index 0, so the place remembered
// for a hidden photo has to be tried first.
void ShootingWorkspaceSelection::selectRelative(std::int64_t step) {
  const auto layout = view_.filters.visibleFilmstripOrder();
  if (layout.items.empty()) return;
  if (const auto target = stepFromHiddenMarkPlace(layout, step)) {
    lastFilmstripNavDelta_ = step;
    inspectFilmstrip(target->id, target->path, FilmstripSelectionOrigin::keyboardNavigation);
    return;
  }
  std::int64_t current = 0;
  if (const auto& primary = selectedPhotoID.value()) {
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
      if (layout.items[i]->id == *primary) {
        current = static_cast<std::int64_t>(i);
        break;
      }
    }
  }
  const auto last = static_cast<std::int64_t>(layout.items.size()) - 1;
  // Copied, because the layout holds only pointers to items and selecting the photo starts the
  // viewer.
  const ShootingFilmstripItem target =
      *layout.items[static_cast<std::size_t>(std::clamp<std::int64_t>(current + step, 0, last))];
  lastFilmstripNavDelta_ = step;
  inspectFilmstrip(target.id, target.path, FilmstripSelectionOrigin::keyboardNavigation);
}

// Steps from where the primary stood before its mark hid it. If C is hidden from A B C D E, +1
// leads to D and -1 to B, whereas counting from index 0 would make +1 lead to B.
std::optional<ShootingFilmstripItem> ShootingWorkspaceSelection::stepFromHiddenMarkPlace(
    const ShootingWorkspaceFilters::VisibleOrder& layout, std::int64_t step) {
  auto place = std::move(hiddenMarkPlace_);
  // Moving out of an optional leaves it engaged, so it needs the reset. The place is used up by
  // this one step, even if the checks below reject it.
  hiddenMarkPlace_.reset();
  const auto& primary = selectedPhotoID.value();
  if (!place || step == 0 || !primary || place->id != *primary) return std::nullopt;
  // The keys are views of the items' own IDs, so the map must not outlive the layout.
  std::unordered_map<std::string_view, const ShootingFilmstripItem*> visible;
  for (const auto* entry : layout.items) visible.emplace(entry->id, entry);
  if (visible.contains(*primary)) return std::nullopt;  // back in the strip (an undo): step as usual
  const auto& before = place->previousVisible;
  const auto at = std::find(before.begin(), before.end(), place->id);
  if (at == before.end()) return std::nullopt;
  // The still-visible photos on the step's side of the place, nearest first; the step counts them.
  std::vector<const ShootingFilmstripItem*> side;
  const auto collect = [&](auto first, auto last) {
    for (auto it = first; it != last; ++it) {
      if (const auto found = visible.find(*it); found != visible.end()) side.push_back(found->second);
    }
  };
  const auto forward = [&] { collect(at + 1, before.end()); };
  // A reverse iterator made from at refers to the element before it, so the hidden photo itself is
  // left out here just as at + 1 leaves it out going forward.
  const auto backward = [&] { collect(std::make_reverse_iterator(at), before.rend()); };
  step > 0 ? forward() : backward();
  if (side.empty()) {
    // Nothing on that side: the nearest photo on the other, as a step past the edge stays at the edge.
    step > 0 ? backward() : forward();
    if (side.empty()) return std::nullopt;
    return *side.front();
  }
  const auto count = static_cast<std::int64_t>(side.size());
  // The list starts with the nearest photo, so a step of 1 is index 0. A step of 5 with 2 photos
  // on that side is limited to 2 and gives index 1, the outermost one.
  const std::int64_t index = std::min<std::int64_t>(step > 0 ? step : -step, count) - 1;
  return *side[static_cast<std::size_t>(index)];
}

void ShootingWorkspaceSelection::reprioritizeWhiteBalanceQueue(const std::vector<std::string>& orderedIDs) {
  std::vector<std::string> onScreen;
  if (auto range = FilmstripViewportWindow::indices(viewportFirst_, viewportCount_,
                                                    static_cast<long long>(orderedIDs.size()))) {
    // The range includes its last index, hence the + 1. Without a range the on-screen list stays
    // empty and only the overall order is passed on.
    onScreen.assign(orderedIDs.begin() + range->first, orderedIDs.begin() + range->second + 1);
  }
  view_.parts->reprioritizeWhiteBalanceQueue(onScreen, orderedIDs);
}

// Switches following on even if there is nothing to show yet. The latest received photo is the
// target if it is visible, otherwise the last one in the strip.
void ShootingWorkspaceSelection::resumeFollowLatest() {
  followLatest = true;
  const auto visible = view_.filters.visiblePhotoIDs();
  std::optional<std::string> target;
  if (const auto& latest = view_.intake.latestReceivedPhotoID.value(); latest && indexOf(visible, latest)) {
    target = latest;
  } else if (!visible.empty()) {
    target = visible.back();
  }
  const auto* entry = target ? view_.filters.item(*target) : nullptr;
  if (!entry) {
    // With no target the set and the anchor are cleared, while the primary and the viewer stay as
    // they are.
    selectedPhotoIDs = std::set<std::string>{};
    selectionAnchorID_.reset();
    return;
  }
  const std::string id = entry->id;
  const std::string path = entry->path;
  adoptPhoto(id, path);
  view_.log.info("SHOOT live selected id=" + id);
}

// previousVisible must be the order in which the photo was still present, or its place cannot be
// found later. A newer call replaces an older place, and the next selectRelative on a non-empty
// strip uses it up.
void ShootingWorkspaceSelection::noteHiddenMarkPlace(const std::string& id,
                                                     const std::vector<std::string>& previousVisible) {
  hiddenMarkPlace_ = HiddenMarkPlace{id, previousVisible};
}

}  // namespace kelmora
