/*
 * Works out the visible strip in three steps: drop the photos the filters exclude, sort the rest,
 * then let the attribute grouping rearrange them. visibleFilmstripOrder() does all three on
 * pointers, and the layout and the ID list are made from its answer. The user's filter changes
 * share one order of calls: note the visible IDs, set the published value, then pass the noted IDs
 * to the selection's reconcileSelection(). The noting has to come first, since the visible IDs are
 * computed from the very values being changed.
 */
#include "Mac/Workspace/ShootingWorkspaceFilters.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Mac/Workspace/ShootingWorkspaceDefaults.hpp"
#include "Mac/Workspace/ShootingWorkspaceHistory.hpp"
#include "Mac/Workspace/ShootingWorkspaceModelValues.hpp"
#include "Mac/Workspace/ShootingWorkspaceSelection.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Filmstrip/ShootingFilmstripOrdering.hpp"
#include "Shared/Filmstrip/ShootingReviewFilterRules.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Workspace/ShootingFavoriteBrowse.hpp"

namespace kelmora {

namespace {

// A map of texts to texts, or empty when the stored value is anything else.
std::map<std::string, std::string> groupingModesFrom(const std::optional<nlohmann::json>& stored) {
  // One value that is not a text discards the whole map, not just its own entry: {"a": "x", "b":
  // 3} gives an empty map rather than {"a": "x"}.
  std::map<std::string, std::string> modes;
  if (!stored || !stored->is_object()) return modes;
  for (const auto& [key, value] : stored->items()) {
    if (!value.is_string()) return {};
    modes.emplace(key, value.get<std::string>());
  }
  return modes;
}

// Wraps the item's assignments in the optional that the browse filter takes. The answer always
// holds a map; a photo without assignments gives an empty one, not none.
std::optional<LiveShootingPhotoAttributeMap> mapOf(const ShootingFilmstripItem& item) {
  return LiveShootingPhotoAttributeMap{item.attributeAssignments};
}

// Items in the order of `ids`; IDs without an item are skipped.
std::vector<ShootingFilmstripItem> itemsInOrder(const std::vector<ShootingFilmstripItem>& items,
                                                const std::vector<std::string>& ids) {
  std::unordered_map<std::string, const ShootingFilmstripItem*> byID;
  byID.reserve(items.size());
  // The map points into `items`, and emplace keeps the first entry, so of two items with the same
  // ID the earlier one is used.
  for (const auto& item : items) byID.emplace(item.id, &item);
  std::vector<ShootingFilmstripItem> ordered;
  ordered.reserve(ids.size());
  for (const auto& id : ids) {
    // With items A, B and IDs B, X, A the answer is B, A. An ID listed twice gives its item twice.
    if (auto it = byID.find(id); it != byID.end()) ordered.push_back(*it->second);
  }
  return ordered;
}

// The filter settings, read once for a pass over the strip rather than once for each of its items.
struct FilterSettings {
  // Good for one pass only: `browse` points into the model's published filter, so the settings
  // must not be kept after that value may have changed.
  ShootingReviewFilter review;
  const LiveShootingAttributeBrowseFilter* browse;  // none while the browse filter is inactive
  bool liveGroupBrowse;
  PhotoSelectionSlice slice;
};

// Asks isActive() once and keeps the answer as a null or set pointer, which spares passes() the
// question for each photo.
FilterSettings filterSettingsOf(const ShootingWorkspaceModelValues& model, ShootingReviewFilter review,
                                PhotoSelectionSlice slice) {
  const auto& browse = model.attributeBrowse.value();
  return {review, browse.isActive() ? &browse : nullptr, model.liveGroupBrowseEnabled.value(), slice};
}

// The one test of visibility, shared by the whole-strip pass and the single-photo question, so the
// two cannot disagree. The checks run as a chain: rejection, review filter, attributes, then the
// culling slice.
bool passes(const FilterSettings& settings, const ShootingFilmstripItem& entry,
            const std::optional<std::set<std::string>>& completedFavorites) {
  // A rejected photo shows under the `rejected` filter alone, and even `all` hides it. With A,
  // rejected B and C under `all`, B is dropped here and only A and C reach the next check.
  if (entry.reject && settings.review != ShootingReviewFilter::rejected) return false;
  if (!shootingReviewFilterIncludes(settings.review, entry.pick, entry.reject, entry.rating, entry.colorTag))
    return false;
  const bool attributesMatch = !settings.browse || settings.browse->matches(mapOf(entry));
  // With group browsing off the slice is not looked at, so the selection filter then has no effect
  // on what is visible.
  if (!settings.liveGroupBrowse) return attributesMatch;
  if (!attributesMatch) return false;
  static const std::set<std::string> none;
  // A caller that passes no set is treated as having no completed favourites. `none` is static so
  // that both branches are existing sets and nothing is copied for each photo.
  return ShootingFavoriteBrowse::includes(settings.slice, entry.pick,
                                          completedFavorites ? *completedFavorites : none, entry.id);
}

}  // namespace

// Orders pointers into the published array: a 10,000-photo strip is filtered, sorted and grouped on
// every pick, and copying its items each time cost more than all the rest of the pick.
ShootingWorkspaceFilters::VisibleOrder ShootingWorkspaceFilters::visibleFilmstripOrder() const {
  std::optional<std::set<std::string>> favourites;
  // Building this set walks the whole strip, so it is skipped while the slice is `all`; passes()
  // then works with an empty set.
  if (selectionFilter.value() != PhotoSelectionSlice::all) favourites = completedSelectionUnionIDs();
  const auto& all = view_.selection.filmstripItems.value();
  VisibleOrder order;
  order.items.reserve(all.size());
  const FilterSettings settings =
      filterSettingsOf(view_.model, reviewFilter.value(), selectionFilter.value());
  for (const auto& entry : all) {
    // Points at the element in the published array, not at a copy. The position computed for the
    // sort keys below depends on that.
    if (passes(settings, entry, favourites)) order.items.push_back(&entry);
  }
  // Rearranges the kept pointers to follow `ids`. IDs that were filtered out are skipped, and a
  // kept photo missing from `ids` would vanish from the strip, so the list given must name all
  // that should stay. The map's keys view the ID texts inside the published items, which do not
  // move during the call.
  const auto inOrder = [&order](const std::vector<std::string>& ids) {
    std::unordered_map<std::string_view, const ShootingFilmstripItem*> byID;
    byID.reserve(order.items.size());
    for (const auto* item : order.items) byID.emplace(item->id, item);
    std::vector<const ShootingFilmstripItem*> ordered;
    ordered.reserve(ids.size());
    for (const auto& id : ids) {
      if (auto it = byID.find(id); it != byID.end()) ordered.push_back(it->second);
    }
    order.items = std::move(ordered);
  };
  // Manual order is the order of the array itself, which the filter pass has kept, so there is
  // nothing to do for it.
  if (const ShootingFilmstripSort sort = filmstripSort.value(); sort != ShootingFilmstripSort::manual) {
    std::vector<ShootingFilmstripSortKey> keys;
    keys.reserve(order.items.size());
    for (const auto* entry : order.items) {
      // The distance from the start of the array is the photo's manual position in the full strip,
      // not among the visible ones: element 7 gets 7 even when only three photos before it passed
      // the filters. A photo without a capture date is sorted by the time it was added.
      keys.push_back({entry->id, static_cast<long long>(entry - all.data()),
                      entry->captureDate.value_or(entry->addedAt), entry->addedAt, entry->contentModifiedAt});
    }
    inOrder(ShootingFilmstripOrdering::orderedIDs(keys, sort));
  }
  // Runs after the sort, so the grouping receives the photos in sorted order. It is skipped unless
  // group browsing is on, the catalog has attributes and at least one photo is left.
  if (view_.model.liveGroupBrowseEnabled.value() && !view_.model.liveAttributeCatalog->empty() &&
      !order.items.empty()) {
    std::vector<FilmstripAttributeGrouping::Photo> photos;
    photos.reserve(order.items.size());
    for (const auto* entry : order.items) photos.emplace_back(entry->id, &entry->attributeAssignments);
    order.grouping =
        FilmstripAttributeGrouping::group(photos, view_.model.liveAttributeCatalog.value(),
                                          view_.model.attributeBrowse.value(), filmstripGroupingMode());
    // Without a grouping the sorted order stands. With one, the items are put in the grouping's
    // order, so that `items` and `grouping` agree.
    if (order.grouping) inOrder(order.grouping->orderedPhotoIDs());
  }
  return order;
}

// Copies the items out of the published array, so the answer survives the next change of it.
// Inside a call that only reads, visibleFilmstripOrder() saves the copies.
ShootingWorkspaceFilters::VisibleLayout ShootingWorkspaceFilters::visibleFilmstripLayout() const {
  auto order = visibleFilmstripOrder();
  VisibleLayout layout;
  layout.items.reserve(order.items.size());
  for (const auto* entry : order.items) layout.items.push_back(*entry);
  layout.grouping = std::move(order.grouping);
  return layout;
}

// The IDs are copies, so the list still tells what was visible after a filter or the strip has
// changed. The filter updates below rely on this.
std::vector<std::string> ShootingWorkspaceFilters::visiblePhotoIDs() const {
  const auto order = visibleFilmstripOrder();
  std::vector<std::string> ids;
  ids.reserve(order.items.size());
  for (const auto* entry : order.items) ids.push_back(entry->id);
  return ids;
}

// False for a null item, so the answer of item() can be passed in untested. The caller supplies
// the completed favourites, which lets it compute them once for several photos.
bool ShootingWorkspaceFilters::passesFilmstripFilters(
    const ShootingFilmstripItem* entry,
    const std::optional<std::set<std::string>>& completedFavorites) const {
  return entry && passes(filterSettingsOf(view_.model, reviewFilter.value(), selectionFilter.value()), *entry,
                         completedFavorites);
}

// Sorts any list of items and applies no filter. Under the manual sort the list comes back as
// given; it is not put into the strip's order.
std::vector<ShootingFilmstripItem> ShootingWorkspaceFilters::sortedFilmstripItems(
    const std::vector<ShootingFilmstripItem>& items) const {
  const ShootingFilmstripSort sort = filmstripSort.value();
  if (sort == ShootingFilmstripSort::manual) return items;
  std::unordered_map<std::string, long long> manualIndex;
  const auto& all = view_.selection.filmstripItems.value();
  manualIndex.reserve(all.size());
  // Positions come from the whole strip, so that a partial list gets the same manual positions as
  // the full one.
  for (std::size_t i = 0; i < all.size(); ++i) manualIndex.emplace(all[i].id, static_cast<long long>(i));
  std::vector<ShootingFilmstripSortKey> keys;
  keys.reserve(items.size());
  for (const auto& entry : items) {
    auto index = manualIndex.find(entry.id);
    // An item that is not in the strip gets position 0, the same as the strip's first photo.
    keys.push_back({entry.id, index == manualIndex.end() ? 0 : index->second,
                    entry.captureDate.value_or(entry.addedAt), entry.addedAt, entry.contentModifiedAt});
  }
  return itemsInOrder(items, ShootingFilmstripOrdering::orderedIDs(keys, sort));
}

// Names every photo of the strip, including those the filters hide; visiblePhotoIDs() is the
// filtered counterpart.
std::vector<std::string> ShootingWorkspaceFilters::sortedFilmstripIDs() const {
  std::vector<std::string> ids;
  for (const auto& entry : sortedFilmstripItems(view_.selection.filmstripItems.value()))
    ids.push_back(entry.id);
  return ids;
}

// Gives the engine the IDs now in the strip along with the saved selections, which may name other
// photos too. The set is local, so its address is lent for this call only.
std::set<std::string> ShootingWorkspaceFilters::completedSelectionUnionIDs() const {
  std::set<std::string> existing;
  for (const auto& entry : view_.selection.filmstripItems.value()) existing.insert(entry.id);
  return PhotoSelectionEngine::completedSelectionUnion(liveSelectionWorkspace(), &existing);
}

// Groups a list the caller already has, under the same three conditions as
// visibleFilmstripOrder(). Change them in both places, or the strip's order and this grouping
// drift apart.
std::optional<FilmstripAttributeGroupingResult> ShootingWorkspaceFilters::filmstripGrouping(
    const std::vector<ShootingFilmstripItem>& items) const {
  if (!view_.model.liveGroupBrowseEnabled.value() || view_.model.liveAttributeCatalog->empty() ||
      items.empty())
    return std::nullopt;
  std::vector<FilmstripAttributeGrouping::Photo> photos;
  photos.reserve(items.size());
  for (const auto& entry : items) photos.emplace_back(entry.id, &entry.attributeAssignments);
  return FilmstripAttributeGrouping::group(photos, view_.model.liveAttributeCatalog.value(),
                                           view_.model.attributeBrowse.value(), filmstripGroupingMode());
}

// Automatic both when no library shooting is shown and when the shown one has no entry, so a
// missing entry is a normal state and not an error.
FilmstripGroupingMode ShootingWorkspaceFilters::filmstripGroupingMode() const {
  const auto& shown = view_.history.reviewingLiveSessionID.value();
  if (!shown) return FilmstripGroupingMode::automatic();
  const auto& modes = filmstripGroupingModes.value();
  auto entry = modes.find(shown->string());
  if (entry == modes.end()) return FilmstripGroupingMode::automatic();
  return FilmstripGroupingMode::fromStorageValue(entry->second);
}

void ShootingWorkspaceFilters::setFilmstripGroupingMode(const FilmstripGroupingMode& mode) {
  const auto& shown = view_.history.reviewingLiveSessionID.value();
  if (!shown) return;
  // Edits a copy and assigns it whole, so observers see one change with the finished map. The same
  // map is then stored, which keeps the modes of the other shootings in the defaults.
  auto modes = filmstripGroupingModes.value();
  modes[shown->string()] = mode.storageValue();
  filmstripGroupingModes = modes;
  view_.defaults->setDictionary(WorkspaceDefaults::groupingModes.name, nlohmann::json(modes));
}

// Stored data of another shape reads as an empty map, which leaves each shooting on automatic
// grouping.
void ShootingWorkspaceFilters::restoreGroupingModes() {
  filmstripGroupingModes.set(
      groupingModesFrom(view_.defaults->dictionary(WorkspaceDefaults::groupingModes.name)));
}

// Takes the workspace by value and moves its parts out, so a caller that is done with it can move
// it in. Unlike replaceLiveSelectionWorkspace(), it publishes without comparing with the present
// values.
void ShootingWorkspaceFilters::showSelectionWorkspace(PhotoSelectionWorkspace workspace) {
  liveSelections = std::move(workspace.selections);
  liveSelectionCursors = std::move(workspace.cursors);
  liveSelectionComparisons = std::move(workspace.comparisons);
}

void ShootingWorkspaceFilters::updateReviewFilter(ShootingReviewFilter filter) {
  const auto previous = visiblePhotoIDs();
  // What gets set is the answer of toggled(), given the current filter, the chosen one and `all`;
  // it need not be the filter asked for.
  const ShootingReviewFilter next =
      ShootingReviewFilterToggle::toggled(reviewFilter.value(), filter, ShootingReviewFilter::all);
  // An unchanged filter is neither published nor reconciled, so the selection stays as it is.
  if (next == reviewFilter.value()) return;
  reviewFilter = next;
  view_.selection.reconcileSelection(previous);
}

// The counterpart of updateReviewFilter() for the slice. The value is published and the selection
// reconciled even while group browsing is off, when the slice hides nothing.
void ShootingWorkspaceFilters::updateSelectionFilter(PhotoSelectionSlice slice) {
  const auto previous = visiblePhotoIDs();
  const PhotoSelectionSlice next =
      ShootingReviewFilterToggle::toggled(selectionFilter.value(), slice, PhotoSelectionSlice::all);
  if (next == selectionFilter.value()) return;
  selectionFilter = next;
  view_.selection.reconcileSelection(previous);
}

void ShootingWorkspaceFilters::clearReviewAndSelectionFilters() {
  const auto previous = visiblePhotoIDs();
  if (reviewFilter.value() == ShootingReviewFilter::all &&
      selectionFilter.value() == PhotoSelectionSlice::all) {
    return;
  }
  // Both filters are reset before the one reconcile, so the selection is compared with the final
  // strip and not with one that still has half its filters on.
  reviewFilter = ShootingReviewFilter::all;
  selectionFilter = PhotoSelectionSlice::all;
  view_.selection.reconcileSelection(previous);
}

void ShootingWorkspaceFilters::replaceLiveSelectionWorkspace(const PhotoSelectionWorkspace& workspace) {
  // Has to precede the assignments: under a slice other than `all`, visibility depends on the
  // completed selections, which are computed from `liveSelections`.
  const auto previous = visiblePhotoIDs();
  if (liveSelections.value() == workspace.selections && liveSelectionCursors.value() == workspace.cursors &&
      liveSelectionComparisons.value() == workspace.comparisons) {
    return;
  }
  liveSelections = workspace.selections;
  liveSelectionCursors = workspace.cursors;
  liveSelectionComparisons = workspace.comparisons;
  // Under `all` the completed selections play no part in what is visible, so the strip is the same
  // as before and the selection needs no second look.
  if (selectionFilter.value() != PhotoSelectionSlice::all) view_.selection.reconcileSelection(previous);
}

// Takes every picked photo of the strip, whatever the filters, the group scope or a reject mark
// say.
std::set<std::string> ShootingWorkspaceFilters::favoritePhotoIDs() const {
  std::set<std::string> ids;
  for (const auto& entry : view_.selection.filmstripItems.value()) {
    if (entry.pick) ids.insert(entry.id);
  }
  return ids;
}

// Applies the group scope alone: rejected photos and those the attribute filter hides are still in
// the answer. With group browsing off it is a copy of the whole strip.
std::vector<ShootingFilmstripItem> ShootingWorkspaceFilters::groupScopedFilmstripItems() const {
  if (!view_.model.liveGroupBrowseEnabled.value()) return view_.selection.filmstripItems.value();
  std::vector<ShootingFilmstripItem> scoped;
  for (const auto& entry : view_.selection.filmstripItems.value()) {
    if (LiveGroupBrowse::includes(entry.liveGroupID, entry.participatesInLiveGroup,
                                  view_.model.liveGroupBrowse.value())) {
      scoped.push_back(entry);
    }
  }
  return scoped;
}

// Counts for the slice asked about, not the one showing, and leaves the review filter out. Slices
// other than `all` and `final` count 0 without a walk.
std::int64_t ShootingWorkspaceFilters::selectionCount(PhotoSelectionSlice slice) const {
  if (slice != PhotoSelectionSlice::all && slice != PhotoSelectionSlice::final) return 0;
  // The favourites are the picked photos, which the pick of each item already tells: collecting them
  // into a set cost most of the count, and the switch counts after every mark.
  static const std::set<std::string> favourites;
  const auto& browse = view_.model.attributeBrowse.value();
  std::int64_t count = 0;
  // Counted in place: the selection switch asks on every selection change, and copying a strip of many
  // thousands of items each time cost more than a frame.
  const bool scoped = view_.model.liveGroupBrowseEnabled.value();
  for (const auto& entry : view_.selection.filmstripItems.value()) {
    // Rejected photos count in no slice, even while the review filter shows them, so the number
    // can differ from the length of the visible strip.
    if (entry.reject) continue;
    // Must stay the same test as in groupScopedFilmstripItems(), which is not called here because
    // it copies the items.
    if (scoped && !LiveGroupBrowse::includes(entry.liveGroupID, entry.participatesInLiveGroup,
                                             view_.model.liveGroupBrowse.value()))
      continue;
    if (browse.isActive() && !browse.matches(mapOf(entry))) continue;
    if (!ShootingFavoriteBrowse::includes(slice, entry.pick, favourites, entry.id)) continue;
    ++count;
  }
  return count;
}

// A snapshot by value: later changes of the three published parts do not reach it, and changing it
// does not publish anything.
PhotoSelectionWorkspace ShootingWorkspaceFilters::liveSelectionWorkspace() const {
  return {liveSelections.value(), liveSelectionCursors.value(), liveSelectionComparisons.value()};
}

// Walks the strip from the front, so a lookup costs up to its full length. For many IDs in one go,
// build a map as the sorting above does.
const ShootingFilmstripItem* ShootingWorkspaceFilters::item(const std::string& id) const {
  for (const auto& candidate : view_.selection.filmstripItems.value()) {
    if (candidate.id == id) return &candidate;
  }
  return nullptr;
}

// Looks in the whole strip, so a photo the filters hide still gives its group. An unknown photo ID
// gives none.
std::optional<UUID> ShootingWorkspaceFilters::displayedLiveGroupID(const std::string& photoID) const {
  if (const auto* entry = item(photoID)) return entry->liveGroupID;
  return std::nullopt;
}

}  // namespace kelmora
