/*
 * Keeps two filters over the live filmstrip in step: the attribute filter, and the group filter
 * that is mirrored through the catalog attribute whose role is legacyGroup. A change on either
 * side is written to the other, and attribute or group assignments are copied onto the filmstrip
 * entries. Where the selection is reconciled, the visible ids are taken before the change is
 * published, so selection_ can compare the old list with the new one. Following the latest photo
 * works the other way round: the attribute filter moves to fit the photo.
 */
#include <algorithm>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/Observation/PublishedWrite.hpp"

namespace kelmora {

// Returns the first match in catalog order, or nullptr when the catalog has no such attribute, in
// which case callers skip the mirroring. The pointer refers into the published catalog, so don't
// hold it across an assignment to liveAttributeCatalog.
const LiveShootingAttribute* ImageCaptureBackgroundShootingService::legacyGroupAttribute() const {
  for (const auto& attribute : liveAttributeCatalog.value()) {
    if (attribute.role == LiveShootingAttributeRole::legacyGroup) return &attribute;
  }
  return nullptr;
}

// The catalog is published before the filter is touched, because setAttributeBrowse sanitizes
// against the published catalog.
void ImageCaptureBackgroundShootingService::syncLiveAttributes(const LiveShootingSession& shooting) {
  auto catalog = shooting.attributes.value_or(std::vector<LiveShootingAttribute>{});
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  liveAttributeCatalog = catalog;
  auto sanitized = attributeBrowse.value();
  sanitized.sanitize(catalog);
  if (sanitized != attributeBrowse.value()) setAttributeBrowse(sanitized);
  auto items = selection_.filmstripItems.value();
  for (auto& entry : items) {
    // Cleared first so that a photo absent from the incoming map loses its old assignments instead
    // of keeping stale ones.
    entry.attributeAssignments.clear();
    if (shooting.photoAttributes) {
      if (auto map = shooting.photoAttributes->find(entry.id); map != shooting.photoAttributes->end()) {
        entry.attributeAssignments = map->second.byAttribute;
      }
    }
  }
  selection_.showItems(std::move(items));
  // Needed even when the filter survived sanitizing unchanged, since the new catalog may tie the
  // same chosen value to another legacy group.
  syncGroupBrowseFromAttributeFilter();
}

// The catalog is stored in the order given; unlike syncLiveAttributes, nothing is sorted here.
void ImageCaptureBackgroundShootingService::openLiveBrowse(std::vector<LiveShootingAttribute> catalog) {
  liveGroupBrowse = LiveGroupBrowseFilter::all();
  liveGroupBrowseEnabled = true;
  attributeBrowse = LiveShootingAttributeBrowseFilter::none();
  liveAttributeCatalog = std::move(catalog);
}

void ImageCaptureBackgroundShootingService::closeLiveBrowse() {
  liveGroupBrowseEnabled = false;
  liveGroupBrowse = LiveGroupBrowseFilter::all();
  attributeBrowse = LiveShootingAttributeBrowseFilter::none();
  liveAttributeCatalog = std::vector<LiveShootingAttribute>{};
}

void ImageCaptureBackgroundShootingService::setAttributeBrowse(LiveShootingAttributeBrowseFilter filter) {
  const auto previous = filters_.visiblePhotoIDs();
  filter.sanitize(liveAttributeCatalog.value());
  // An equal filter skips the selection work, but the group filter is still recomputed because it
  // also depends on the catalog.
  if (filter == attributeBrowse.value()) {
    syncGroupBrowseFromAttributeFilter();
    return;
  }
  attributeBrowse = std::move(filter);
  syncGroupBrowseFromAttributeFilter();
  selection_.reconcileSelection(previous);
  selection_.noteFilmstripViewportAroundSelection(std::max<std::int64_t>(1, selection_.viewportCount()));
}

// Derives the group filter from the attribute filter. Exactly one chosen value that carries a
// legacy group id selects that group; zero choices, two choices, a choice without a value, or a
// value without a group all give all(). Without a legacy attribute the group filter is left alone.
void ImageCaptureBackgroundShootingService::syncGroupBrowseFromAttributeFilter() {
  const auto* legacy = legacyGroupAttribute();
  if (!legacy) return;
  const auto choices = attributeBrowse->choices(legacy->attributeID);
  LiveGroupBrowseFilter target = LiveGroupBrowseFilter::all();
  if (choices.size() == 1 && choices.begin()->valueID) {
    if (const auto* value = legacy->value(*choices.begin()->valueID); value && value->legacyGroupID) {
      target = LiveGroupBrowseFilter::group(*value->legacyGroupID);
    }
  }
  if (!(target == liveGroupBrowse.value())) liveGroupBrowse = target;
}

void ImageCaptureBackgroundShootingService::setLiveGroupBrowse(const LiveGroupBrowseFilter& filter) {
  const auto previous = filters_.visiblePhotoIDs();
  if (filter == liveGroupBrowse.value()) return;
  liveGroupBrowse = filter;
  // Writes attributeBrowse directly instead of calling setAttributeBrowse, which would sync back
  // into liveGroupBrowse. For a group with no catalog value the mirrored choice is cleared, and
  // that sync would then replace the group just chosen with all().
  if (const auto* legacy = legacyGroupAttribute()) {
    auto copy = attributeBrowse.value();
    const LiveShootingAttributeValue* mirror = filter.kind == LiveGroupBrowseFilter::Kind::group
                                                   ? legacy->valueForLegacyGroup(filter.groupID)
                                                   : nullptr;
    copy.set(legacy->attributeID, mirror ? std::optional<UUID>(mirror->valueID) : std::nullopt);
    attributeBrowse.setIfChanged(std::move(copy));
  }
  selection_.reconcileSelection(previous);
}

// An empty groupID removes the photos from their group. Ids that aren't in the filmstrip, or whose
// entry doesn't participate in live groups, are skipped, and if none remain nothing is published.
void ImageCaptureBackgroundShootingService::applyLiveGroupAssignment(const std::set<std::string>& ids,
                                                                     const std::optional<UUID>& groupID) {
  const auto previous = filters_.visiblePhotoIDs();
  const Date now = Date::now();
  const auto* legacy = legacyGroupAttribute();
  std::optional<UUID> mirrorValue;
  if (legacy && groupID) {
    if (const auto* value = legacy->valueForLegacyGroup(*groupID)) mirrorValue = value->valueID;
  }
  const std::optional<std::string> legacyKey =
      legacy ? std::optional(legacy->attributeID.string()) : std::nullopt;
  auto items = selection_.filmstripItems.value();
  bool changed = false;
  for (auto& entry : items) {
    if (!ids.contains(entry.id) || !entry.participatesInLiveGroup) continue;
    changed = true;
    entry.liveGroupID = groupID;
    entry.contentModifiedAt = now;
    if (legacyKey) {
      // The erase also covers a group that has no matching catalog value, so the attribute never
      // keeps naming the previous group.
      if (mirrorValue) {
        entry.attributeAssignments[*legacyKey] = *mirrorValue;
      } else {
        entry.attributeAssignments.erase(*legacyKey);
      }
    }
  }
  if (!changed) return;
  selection_.showItems(std::move(items));
  selection_.reconcileSelection(previous);
}

void ImageCaptureBackgroundShootingService::applyAttributeAssignments(
    const std::map<std::string, LiveShootingPhotoAttributeMap>& assignments) {
  const auto previous = filters_.visiblePhotoIDs();
  auto items = selection_.filmstripItems.value();
  bool matched = false;
  for (auto& entry : items) {
    if (auto map = assignments.find(entry.id); map != assignments.end()) {
      entry.attributeAssignments = map->second.byAttribute;
      matched = true;
    }
  }
  if (!matched) return;
  selection_.showItems(std::move(items));
  // Follow-latest applies when fewer than two photos are selected and the newest photo is part of
  // this batch. The filter is aligned to that photo first, and the photo is adopted only if it
  // then passes the filters. This branch returns without reconciling, even when nothing was
  // adopted.
  const auto& latest = intake_.latestReceivedPhotoID.value();
  if (selection_.followLatest.value() && selection_.selectedPhotoIDs->size() < 2 && latest &&
      assignments.contains(*latest) && filters_.item(*latest)) {
    const std::string id = *latest;
    alignAttributeBrowseForFollowLatest(id);
    if (const auto* entry = filters_.item(id);
        entry && filters_.passesFilmstripFilters(entry, std::nullopt)) {
      const std::string path = entry->path;
      selection_.adoptPhoto(id, path);
    }
    return;
  }
  selection_.reconcileSelection(previous);
}

// Returns true only when the filter changed; false also covers a filter that already matched. It
// assigns attributeBrowse directly, so the selection isn't reconciled here and the caller decides
// what to select.
bool ImageCaptureBackgroundShootingService::alignAttributeBrowseForFollowLatest(const std::string& photoID) {
  if (!selection_.followLatest.value() || blocksFollowLatestNavigation_ || liveAttributeCatalog->empty())
    return false;
  const auto* entry = filters_.item(photoID);
  if (!entry) return false;
  auto candidate = LiveShootingAttributeBrowseFilter::matchingPhoto(
      liveAttributeCatalog.value(), LiveShootingPhotoAttributeMap{entry->attributeAssignments});
  candidate.sanitize(liveAttributeCatalog.value());
  if (candidate == attributeBrowse.value()) return false;
  attributeBrowse = std::move(candidate);
  syncGroupBrowseFromAttributeFilter();
  selection_.noteFilmstripViewportAroundSelection(std::max<std::int64_t>(1, selection_.viewportCount()));
  return true;
}

}  // namespace kelmora
