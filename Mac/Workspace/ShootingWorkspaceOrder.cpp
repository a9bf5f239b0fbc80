/*
 * Turns a filmstrip drag into a new photo order and lists the photos and original files for an
 * export. A reorder is worked out on the visible ids, carried into the full strip and from there
 * into the stored photo order. The store is written first; the selection gets the rearranged items
 * and the host gets the undo state after that write succeeds. Restoring an order follows the same
 * store-then-selection sequence. Exports follow what the filmstrip shows, then add selected photos
 * that the current filters hide.
 */
#include "Mac/Workspace/ShootingWorkspaceOrder.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilters.hpp"
#include "Mac/Workspace/ShootingWorkspaceHistory.hpp"
#include "Mac/Workspace/ShootingWorkspaceModelValues.hpp"
#include "Mac/Workspace/ShootingWorkspaceSelection.hpp"
#include "Shared/Filmstrip/ShootingFilmstripOrdering.hpp"

namespace kelmora {

namespace {

std::vector<std::string> photoOrder(const LiveShootingSession& shooting) {
  std::vector<std::string> ids;
  ids.reserve(shooting.photos.size());
  for (const auto& photo : shooting.photos) ids.push_back(photo.photoID);
  return ids;
}

std::vector<std::string> stripOrder(const std::vector<ShootingFilmstripItem>& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& entry : items) ids.push_back(entry.id);
  return ids;
}

// The listed items in `order`, then those `order` does not list, in their current order.
std::vector<ShootingFilmstripItem> reorderedItems(const std::vector<ShootingFilmstripItem>& items,
                                                  const std::vector<std::string>& order) {
  // For a repeated item id, emplace keeps the first index; the later copy stays unused and is
  // appended by the last loop. Items A B C D with order C X A give C A B D, because X matches
  // nothing.
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < items.size(); ++i) position.emplace(items[i].id, i);
  std::vector<bool> used(items.size(), false);
  std::vector<ShootingFilmstripItem> result;
  result.reserve(items.size());
  for (const auto& id : order) {
    // The used flag makes an id repeated in the order count once, so the result has exactly as
    // many items as came in.
    if (auto it = position.find(id); it != position.end() && !used[it->second]) {
      used[it->second] = true;
      result.push_back(items[it->second]);
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!used[i]) result.push_back(items[i]);
  }
  return result;
}

}  // namespace

bool ShootingWorkspaceOrder::dropStaysInOneGroup(const std::vector<std::string>& moved,
                                                 const std::optional<std::string>& before,
                                                 const FilmstripAttributeGroupingResult& grouping,
                                                 const std::vector<std::string>& visible) {
  // Maps a photo id to its group's key. A photo listed in several groups keeps the key of the last
  // one.
  std::unordered_map<std::string, std::string> keyOf;
  for (const auto& group : grouping.groups) {
    const std::string key = group.valueID ? group.valueID->string() : "unassigned";
    for (const auto& id : group.photoIDs) keyOf[id] = key;
  }
  std::set<std::string> keys;
  for (const auto& id : moved) {
    if (auto it = keyOf.find(id); it != keyOf.end()) keys.insert(it->second);
  }
  // Moved ids found in no group are ignored, but the rest must share one key. A block spanning two
  // groups, or one with no grouped photo, is refused.
  if (keys.size() != 1) return false;
  const std::string& group = *keys.begin();
  if (before) {
    if (auto it = keyOf.find(*before); it != keyOf.end() && it->second == group) return true;
    // The gap before the next group's first photo is also the end of the previous group. With A1
    // A2 in one group and B1 in the next, moving A1 before B1 is accepted because A2, just ahead
    // of B1, shares A1's key.
    auto target = std::find(visible.begin(), visible.end(), *before);
    // The first visible photo has nothing ahead of it, so stepping back from it would leave the
    // vector.
    if (target == visible.end() || target == visible.begin()) return false;
    auto previous = keyOf.find(*(target - 1));
    return previous != keyOf.end() && previous->second == group;
  }
  // Without a photo to drop before, the block goes to the very end, which belongs to the last
  // group.
  if (grouping.groups.empty()) return false;
  const auto& last = grouping.groups.back();
  return (last.valueID ? last.valueID->string() : "unassigned") == group;
}

void ShootingWorkspaceOrder::reorderVisibleFilmstrip(const std::vector<std::string>& moving,
                                                     const std::optional<std::string>& before) {
  const auto shootingID = view_.history.reviewingLiveSessionID.value();
  // The other sorts compute their order, so a drag has a meaning only under the manual sort and
  // for a reviewed shooting.
  if (view_.filters.filmstripSort.value() != ShootingFilmstripSort::manual || !shootingID) return;
  const auto strip = stripOrder(view_.selection.filmstripItems.value());
  const auto layout = view_.filters.visibleFilmstripLayout();
  const auto visible = stripOrder(layout.items);
  if (layout.grouping && !dropStaysInOneGroup(moving, before, *layout.grouping, visible)) return;
  const auto moved = ShootingFilmstripOrdering::moveBlock(visible, moving, before);
  if (moved == visible) return;
  // The move was made on the visible ids alone; it is written into the strip here and into the
  // stored photos below, since each list may hold photos the narrower one lacks.
  const auto newStrip = ShootingFilmstripOrdering::writeVisibleOrder(strip, visible, moved);
  if (newStrip == strip) return;
  const auto stored = view_.host.store().session(*shootingID);
  if (!stored) return;
  const auto photos = photoOrder(*stored);
  const auto newPhotos = ShootingFilmstripOrdering::writeVisibleOrder(photos, strip, newStrip);
  // A refused write returns before the strip or the undo history changes, so the screen keeps
  // showing the stored order.
  if (!view_.host.store().edits().reorderPhotos(*shootingID, newPhotos)) return;
  view_.selection.showItems(reorderedItems(view_.selection.filmstripItems.value(), newStrip));
  const UUID sessionID = *shootingID;
  // Both lists were read before the write, so they still hold the old order.
  view_.host.registerOrderUndo(FilmstripOrderUndoState{photos, strip}, sessionID);
}

void ShootingWorkspaceOrder::restoreFilmstripOrder(const FilmstripOrderUndoState& state,
                                                   const UUID& sessionID) {
  // An undo step can outlive the shooting it was made in. Once another one is shown, the filmstrip
  // items are not that shooting's, so neither order is touched.
  if (view_.history.reviewingLiveSessionID.value() != sessionID) return;
  if (!view_.host.store().edits().reorderPhotos(sessionID, state.photos)) return;
  // Photos that left the strip since the state was taken are skipped, and ones that arrived since
  // go to the end.
  view_.selection.showItems(reorderedItems(view_.selection.filmstripItems.value(), state.strip));
}

ShootingWorkspaceOrder::FilmstripOrderUndoState ShootingWorkspaceOrder::orderUndoState(
    const UUID& sessionID) const {
  const auto current = view_.host.store().session(sessionID);
  // The strip half is whatever the filmstrip holds now, so the pair belongs together while this
  // session is the reviewed one. A session the store does not find gives an empty photo list.
  return FilmstripOrderUndoState{current ? photoOrder(*current) : std::vector<std::string>{},
                                 stripOrder(view_.selection.filmstripItems.value())};
}

std::vector<std::string> ShootingWorkspaceOrder::orderedSelectedPhotoIDsForExport(
    const std::set<std::string>& ids) const {
  if (ids.empty()) return {};
  std::vector<std::string> ordered;
  // Keeps an id from being listed twice across the two passes. With C A visible, A B C sorted and
  // all three selected, the result is C A B.
  std::set<std::string> listed;
  for (const auto* entry : view_.filters.visibleFilmstripOrder().items) {
    if (ids.contains(entry->id) && listed.insert(entry->id).second) ordered.push_back(entry->id);
  }
  for (const auto& id : view_.filters.sortedFilmstripIDs()) {
    if (ids.contains(id) && listed.insert(id).second) ordered.push_back(id);
  }
  return ordered;
}

std::optional<ShootingWorkspaceOrder::ExportSources> ShootingWorkspaceOrder::originalExportSources(
    const std::set<std::string>& ids) const {
  std::optional<UUID> shootingID = view_.history.reviewingLiveSessionID.value();
  // With no shooting under review, the model's current session is exported instead.
  if (!shootingID && view_.model.session.value()) shootingID = view_.model.session.value()->sessionID;
  if (!shootingID) return std::nullopt;
  const auto stored = view_.host.store().session(*shootingID);
  if (!stored) return std::nullopt;
  std::unordered_map<std::string, const LiveShootingPhoto*> photos;
  // The map points into the photos of the stored session, which must stay alive and unchanged
  // until the loop below ends.
  for (const auto& photo : stored->photos) photos.emplace(photo.photoID, &photo);
  ExportSources sources{*shootingID, stored->attributes.value_or(std::vector<LiveShootingAttribute>{}), {}};
  for (const auto& id : orderedSelectedPhotoIDsForExport(ids)) {
    auto photo = photos.find(id);
    if (photo == photos.end()) continue;
    ExportSourceItem entry{id, std::nullopt, {}};
    // The still, and a Live Photo's video; names that are not one safe path component are left out.
    for (const auto& name : photo->second->resourceCommittedNames()) {
      auto url = view_.host.store().places().expectedOriginalURL(*shootingID, name);
      // The error-code overload reports a missing or unreadable file as false instead of throwing,
      // so the photo is still added, with fewer resources or none.
      std::error_code error;
      if (url && std::filesystem::is_regular_file(*url, error)) entry.resources.push_back({name, *url});
    }
    if (stored->photoAttributes) {
      if (auto map = stored->photoAttributes->find(id); map != stored->photoAttributes->end()) {
        entry.attributeMap = map->second;
      }
    }
    // The stored assignments win; the filmstrip item's own are used when the record has none for
    // this photo.
    if (!entry.attributeMap) {
      if (const auto* listed = view_.filters.item(id))
        entry.attributeMap = LiveShootingPhotoAttributeMap{listed->attributeAssignments};
    }
    sources.items.push_back(std::move(entry));
  }
  return sources;
}

}  // namespace kelmora
