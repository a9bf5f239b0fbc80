/*
 * Decides which photos the filmstrip shows, in what order and under which groups, and keeps the
 * selection valid when that changes. Every visible list starts at visibleFilmstripOrder, which
 * filters the stored items, then sorts them, then groups them; the layout and the ID list are both
 * read from its result. The calls that change a filter take the visible IDs first, publish the new
 * value, then hand the old IDs to reconcileSelection, which needs both the old and the new order.
 * Nothing here reorders the stored array itself, so its positions stay the manual order.
 */
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceDefaults.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Filmstrip/ShootingFilmstripOrdering.hpp"
#include "Shared/Filmstrip/ShootingReviewFilterRules.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Workspace/ShootingFavoriteBrowse.hpp"

namespace kelmora {

namespace {

// The result always holds a value: an item without assignments gives an empty map, not none.
std::optional<LiveShootingPhotoAttributeMap> mapOf(const ShootingFilmstripItem& item) {
  return LiveShootingPhotoAttributeMap{item.attributeAssignments};
}

// Items in the order of `ids`; IDs without an item are skipped.
std::vector<ShootingFilmstripItem> itemsInOrder(const std::vector<ShootingFilmstripItem>& items,
                                                const std::vector<std::string>& ids) {
  // The map points into `items`, so each photo is copied once, into the result. With a duplicate
  // ID emplace keeps the first item.
  std::unordered_map<std::string, const ShootingFilmstripItem*> byID;
  byID.reserve(items.size());
  for (const auto& item : items) byID.emplace(item.id, &item);
  std::vector<ShootingFilmstripItem> ordered;
  ordered.reserve(ids.size());
  for (const auto& id : ids) {
    if (auto it = byID.find(id); it != byID.end()) ordered.push_back(*it->second);
  }
  return ordered;
}

// The filter settings, read once for a pass over the strip rather than once for each of its items.
struct FilterSettings {
  ShootingReviewFilter review;
  // Points into the model's published filter, so the settings are good for one pass only and must
  // not be kept across a write to attributeBrowse.
  const LiveShootingAttributeBrowseFilter* browse;  // none while the browse filter is inactive
  bool liveGroupBrowse;
  PhotoSelectionSlice slice;
};

// Reads the published values without copying the browse filter. An inactive filter becomes null
// here, so passes can skip the attribute match for each item.
FilterSettings filterSettingsOf(const ImageCaptureBackgroundShootingService& model) {
  const auto& browse = model.attributeBrowse.value();
  return {model.reviewFilter.value(), browse.isActive() ? &browse : nullptr,
          model.liveGroupBrowseEnabled.value(), model.selectionFilter.value()};
}

// The tests run in order: rejection, review filter, attributes, then the selection slice.
bool passes(const FilterSettings& settings, const ShootingFilmstripItem& entry,
            const std::optional<std::set<std::string>>& completedFavorites) {
  // A rejected photo is hidden under every review filter but `rejected`, even when its rating or
  // color tag would match.
  if (entry.reject && settings.review != ShootingReviewFilter::rejected) return false;
  if (!shootingReviewFilterIncludes(settings.review, entry.pick, entry.reject, entry.rating, entry.colorTag))
    return false;
  const bool attributesMatch = !settings.browse || settings.browse->matches(mapOf(entry));
  // The selection slice is consulted only while group browsing is on; otherwise the attribute
  // match is the whole answer.
  if (!settings.liveGroupBrowse) return attributesMatch;
  if (!attributesMatch) return false;
  static const std::set<std::string> none;
  // Without a collected favorites set the test gets an empty one, so the item's own pick mark is
  // all it can go by.
  return ShootingFavoriteBrowse::includes(settings.slice, entry.pick,
                                          completedFavorites ? *completedFavorites : none, entry.id);
}

}  // namespace

// Orders pointers into the published array: a 10,000-photo strip is filtered, sorted and grouped on
// every pick, and copying its items each time cost more than all the rest of the pick.
ImageCaptureBackgroundShootingService::VisibleOrder
ImageCaptureBackgroundShootingService::visibleFilmstripOrder() const {
  // Collected once for the whole pass, and only when a slice other than `all` is chosen, since the
  // union walks the entire strip.
  std::optional<std::set<std::string>> favourites;
  if (selectionFilter.value() != PhotoSelectionSlice::all) favourites = completedSelectionUnionIDs();
  const auto& all = filmstripItems.value();
  // The result holds pointers into the published item array. It must be used up before
  // filmstripItems is written again; a caller that keeps the items takes visibleFilmstripLayout
  // instead.
  VisibleOrder order;
  order.items.reserve(all.size());
  const FilterSettings settings = filterSettingsOf(*this);
  for (const auto& entry : all) {
    if (passes(settings, entry, favourites)) order.items.push_back(&entry);
  }
  // Rearranges the pointers to follow `ids`. An item whose ID is absent from `ids` drops out, so
  // the sorter and the grouping must return every ID they were given. The string_view keys stay
  // valid because they view IDs in the published array, not in the vector being replaced.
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
  // Manual order needs no sort, because filtering kept the stored order.
  if (const ShootingFilmstripSort sort = filmstripSort.value(); sort != ShootingFilmstripSort::manual) {
    std::vector<ShootingFilmstripSortKey> keys;
    keys.reserve(order.items.size());
    for (const auto* entry : order.items) {
      // The pointer difference gives the item's index in the full strip, not among the filtered
      // ones: with a, b, c stored and b filtered out, a and c carry 0 and 2. A photo without a
      // capture date sorts by when it was added.
      keys.push_back({entry->id, static_cast<long long>(entry - all.data()),
                      entry->captureDate.value_or(entry->addedAt), entry->addedAt, entry->contentModifiedAt});
    }
    inOrder(ShootingFilmstripOrdering::orderedIDs(keys, sort));
  }
  // Grouping comes after sorting, so the photos reach it already in the chosen order. When it
  // yields no result, the sorted order stands.
  if (liveGroupBrowseEnabled.value() && !liveAttributeCatalog->empty() && !order.items.empty()) {
    std::vector<FilmstripAttributeGrouping::Photo> photos;
    photos.reserve(order.items.size());
    for (const auto* entry : order.items) photos.emplace_back(entry->id, &entry->attributeAssignments);
    order.grouping = FilmstripAttributeGrouping::group(photos, liveAttributeCatalog.value(),
                                                       attributeBrowse.value(), filmstripGroupingMode());
    if (order.grouping) inOrder(order.grouping->orderedPhotoIDs());
  }
  return order;
}

ImageCaptureBackgroundShootingService::VisibleLayout
ImageCaptureBackgroundShootingService::visibleFilmstripLayout() const {
  auto order = visibleFilmstripOrder();
  VisibleLayout layout;
  layout.items.reserve(order.items.size());
  // Copies the items out, so the layout stays usable after the published array changes.
  for (const auto* entry : order.items) layout.items.push_back(*entry);
  layout.grouping = std::move(order.grouping);
  return layout;
}

// Goes through the pointer order rather than the layout, so only the IDs are copied.
std::vector<std::string> ImageCaptureBackgroundShootingService::visiblePhotoIDs() const {
  const auto order = visibleFilmstripOrder();
  std::vector<std::string> ids;
  ids.reserve(order.items.size());
  for (const auto* entry : order.items) ids.push_back(entry->id);
  return ids;
}

// A null entry never passes. The settings are read anew on each call, so a loop over the whole
// strip is better served by visibleFilmstripOrder.
bool ImageCaptureBackgroundShootingService::passesFilmstripFilters(
    const ShootingFilmstripItem* entry,
    const std::optional<std::set<std::string>>& completedFavorites) const {
  return entry && passes(filterSettingsOf(*this), *entry, completedFavorites);
}

// Sorts a given list without filtering or grouping it; manual returns it exactly as passed.
std::vector<ShootingFilmstripItem> ImageCaptureBackgroundShootingService::sortedFilmstripItems(
    const std::vector<ShootingFilmstripItem>& items) const {
  const ShootingFilmstripSort sort = filmstripSort.value();
  if (sort == ShootingFilmstripSort::manual) return items;
  std::unordered_map<std::string, long long> manualIndex;
  const auto& all = filmstripItems.value();
  manualIndex.reserve(all.size());
  // The index comes from the stored strip, not from the position in `items`, so a subset passed in
  // another order still carries its manual positions.
  for (std::size_t i = 0; i < all.size(); ++i) manualIndex.emplace(all[i].id, static_cast<long long>(i));
  std::vector<ShootingFilmstripSortKey> keys;
  keys.reserve(items.size());
  for (const auto& entry : items) {
    auto index = manualIndex.find(entry.id);
    // An item that is not on the strip gets index 0, the same as the first stored photo.
    keys.push_back({entry.id, index == manualIndex.end() ? 0 : index->second,
                    entry.captureDate.value_or(entry.addedAt), entry.addedAt, entry.contentModifiedAt});
  }
  return itemsInOrder(items, ShootingFilmstripOrdering::orderedIDs(keys, sort));
}

std::vector<std::string> ImageCaptureBackgroundShootingService::sortedFilmstripIDs() const {
  std::vector<std::string> ids;
  for (const auto& entry : sortedFilmstripItems(filmstripItems.value())) ids.push_back(entry.id);
  return ids;
}

// Hands the engine the IDs now on the strip along with the live selections.
std::set<std::string> ImageCaptureBackgroundShootingService::completedSelectionUnionIDs() const {
  std::set<std::string> existing;
  for (const auto& entry : filmstripItems.value()) existing.insert(entry.id);
  return PhotoSelectionEngine::completedSelectionUnion(liveSelectionWorkspace(), &existing);
}

std::optional<FilmstripAttributeGroupingResult> ImageCaptureBackgroundShootingService::filmstripGrouping(
    const std::vector<ShootingFilmstripItem>& items) const {
  // The same conditions as in visibleFilmstripOrder; keep the two alike, or the groups would no
  // longer fit the order shown.
  if (!liveGroupBrowseEnabled.value() || liveAttributeCatalog->empty() || items.empty()) return std::nullopt;
  std::vector<FilmstripAttributeGrouping::Photo> photos;
  photos.reserve(items.size());
  // Each entry points at the assignments inside `items`, so nothing is copied for the call.
  for (const auto& entry : items) photos.emplace_back(entry.id, &entry.attributeAssignments);
  return FilmstripAttributeGrouping::group(photos, liveAttributeCatalog.value(), attributeBrowse.value(),
                                           filmstripGroupingMode());
}

// The mode is kept per shooting, keyed by the UUID's string. No shooting under review, or one
// without a stored mode, gives automatic.
FilmstripGroupingMode ImageCaptureBackgroundShootingService::filmstripGroupingMode() const {
  const auto& shown = reviewingLiveSessionID.value();
  if (!shown) return FilmstripGroupingMode::automatic();
  const auto& modes = filmstripGroupingModes.value();
  auto entry = modes.find(shown->string());
  if (entry == modes.end()) return FilmstripGroupingMode::automatic();
  return FilmstripGroupingMode::fromStorageValue(entry->second);
}

// Does nothing when no shooting is under review, as there is no key to store the mode under.
void ImageCaptureBackgroundShootingService::setFilmstripGroupingMode(const FilmstripGroupingMode& mode) {
  const auto& shown = reviewingLiveSessionID.value();
  if (!shown) return;
  // Changes a copy and assigns it whole, so the new mode is published in one step and the same map
  // then goes to the defaults.
  auto modes = filmstripGroupingModes.value();
  modes[shown->string()] = mode.storageValue();
  filmstripGroupingModes = modes;
  defaults().setDictionary(WorkspaceDefaults::groupingModes.name, nlohmann::json(modes));
}

void ImageCaptureBackgroundShootingService::updateReviewFilter(ShootingReviewFilter filter) {
  // Must be read before the filter is written: afterwards the hidden photos are gone from the
  // order, and a successor could not be found from their old places.
  const auto previous = visiblePhotoIDs();
  const ShootingReviewFilter next =
      ShootingReviewFilterToggle::toggled(reviewFilter.value(), filter, ShootingReviewFilter::all);
  // An unchanged filter is neither published nor reconciled.
  if (next == reviewFilter.value()) return;
  reviewFilter = next;
  reconcileSelection(previous);
}

void ImageCaptureBackgroundShootingService::updateSelectionFilter(PhotoSelectionSlice slice) {
  const auto previous = visiblePhotoIDs();
  const PhotoSelectionSlice next =
      ShootingReviewFilterToggle::toggled(selectionFilter.value(), slice, PhotoSelectionSlice::all);
  if (next == selectionFilter.value()) return;
  selectionFilter = next;
  reconcileSelection(previous);
}

void ImageCaptureBackgroundShootingService::clearReviewAndSelectionFilters() {
  const auto previous = visiblePhotoIDs();
  if (reviewFilter.value() == ShootingReviewFilter::all &&
      selectionFilter.value() == PhotoSelectionSlice::all) {
    return;
  }
  // Both filters are reset before the one reconcile, so the selection is never fitted to a
  // half-cleared state.
  reviewFilter = ShootingReviewFilter::all;
  selectionFilter = PhotoSelectionSlice::all;
  reconcileSelection(previous);
}

// Fits the selection to the photos now visible; `previous` is the visible order from before the
// change. Hidden photos leave the selection, and a primary that is still visible stays. Otherwise
// a new primary is sought, first near the old place, then among what is still selected.
void ImageCaptureBackgroundShootingService::reconcileSelection(const std::vector<std::string>& previous) {
  const auto visible = visiblePhotoIDs();
  const std::set<std::string> visibleSet(visible.begin(), visible.end());
  std::set<std::string> kept;
  for (const auto& id : selectedPhotoIDs.value()) {
    if (visibleSet.contains(id)) kept.insert(id);
  }
  const auto& primary = selectedPhotoID.value();
  if (primary && visibleSet.contains(*primary)) {
    // The set is never left empty while there is a primary: if no selected photo survived, it
    // becomes the primary alone.
    selectedPhotoIDs = kept.empty() ? std::set<std::string>{*primary} : kept;
    return;
  }
  // Holds every photo the change hid, selected or not, so the successor search knows all the gaps
  // in the old order.
  std::set<std::string> removed;
  for (const auto& id : previous) {
    if (!visibleSet.contains(id)) removed.insert(id);
  }
  const auto successor = ShootingFilmstripSelection::nextPhoto(previous, removed);
  // Nothing selected is still visible, so the successor becomes selection, anchor and primary
  // together; without one the selection is cleared.
  if (kept.empty()) {
    if (!successor) {
      clearPhotoSelection();
      return;
    }
    const std::string next = *successor;
    selectedPhotoIDs = std::set<std::string>{next};
    selectionAnchorID = next;
    focusPrimary(next);
    return;
  }
  selectedPhotoIDs = kept;
  // The successor becomes primary only if it was already selected, so a surviving multiple
  // selection is not widened. Say b and d are selected with b primary, and b gets hidden: if the
  // successor is c, it is passed over and the loop below focuses d.
  if (successor && kept.contains(*successor)) {
    focusPrimary(*successor);
    return;
  }
  // Takes the first selected photo in visible order. One is always found, since `kept` is not
  // empty and holds visible IDs only.
  for (const auto& id : visible) {
    if (kept.contains(id)) {
      focusPrimary(id);
      return;
    }
  }
}

void ImageCaptureBackgroundShootingService::replaceLiveSelectionWorkspace(
    const PhotoSelectionWorkspace& workspace) {
  const auto previous = visiblePhotoIDs();
  // Replacing the workspace with an equal one publishes nothing.
  if (liveSelections.value() == workspace.selections && liveSelectionCursors.value() == workspace.cursors &&
      liveSelectionComparisons.value() == workspace.comparisons) {
    return;
  }
  liveSelections = workspace.selections;
  liveSelectionCursors = workspace.cursors;
  liveSelectionComparisons = workspace.comparisons;
  // With the slice at `all` the visible photos do not depend on the selections, so there is
  // nothing to reconcile.
  if (selectionFilter.value() != PhotoSelectionSlice::all) reconcileSelection(previous);
}

// Covers the whole strip whatever filters are on, so a picked photo that is currently hidden
// counts too.
std::set<std::string> ImageCaptureBackgroundShootingService::favoritePhotoIDs() const {
  std::set<std::string> ids;
  for (const auto& entry : filmstripItems.value()) {
    if (entry.pick) ids.insert(entry.id);
  }
  return ids;
}

// Applies the group filter alone, in stored order; review, attribute and slice filters play no
// part.
std::vector<ShootingFilmstripItem> ImageCaptureBackgroundShootingService::groupScopedFilmstripItems() const {
  if (!liveGroupBrowseEnabled.value()) return filmstripItems.value();
  std::vector<ShootingFilmstripItem> scoped;
  for (const auto& entry : filmstripItems.value()) {
    if (LiveGroupBrowse::includes(entry.liveGroupID, entry.participatesInLiveGroup,
                                  liveGroupBrowse.value())) {
      scoped.push_back(entry);
    }
  }
  return scoped;
}

std::int64_t ImageCaptureBackgroundShootingService::selectionCount(PhotoSelectionSlice slice) const {
  // Slices other than `all` and `final` are not counted and give 0.
  if (slice != PhotoSelectionSlice::all && slice != PhotoSelectionSlice::final) return 0;
  // The favourites are the picked photos, which the pick of each item already tells: collecting them
  // into a set cost most of the count, and the switch counts after every mark.
  static const std::set<std::string> favourites;
  const auto& browse = attributeBrowse.value();
  std::int64_t count = 0;
  // Counted in place: the selection switch asks on every selection change, and copying a strip of many
  // thousands of items each time cost more than a frame.
  const bool scoped = liveGroupBrowseEnabled.value();
  for (const auto& entry : filmstripItems.value()) {
    // Rejected photos are left out even when picked. The review filter is not consulted, so the
    // counts stay the same while it narrows the strip.
    if (entry.reject) continue;
    if (scoped &&
        !LiveGroupBrowse::includes(entry.liveGroupID, entry.participatesInLiveGroup, liveGroupBrowse.value()))
      continue;
    if (browse.isActive() && !browse.matches(mapOf(entry))) continue;
    if (!ShootingFavoriteBrowse::includes(slice, entry.pick, favourites, entry.id)) continue;
    ++count;
  }
  return count;
}

// None means either that the photo is not on the strip or that it has no group; callers cannot
// tell the two apart.
std::optional<UUID> ImageCaptureBackgroundShootingService::displayedLiveGroupID(
    const std::string& photoID) const {
  if (const auto* entry = item(photoID)) return entry->liveGroupID;
  return std::nullopt;
}

}  // namespace kelmora
