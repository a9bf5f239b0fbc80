#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngineDetail.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kelmora::LiveShootingAttributeEngine {

namespace {

std::optional<std::size_t> legacyGroupAttributeIndex(const LiveShootingSession& session) {
  if (!session.attributes) return std::nullopt;
  for (std::size_t i = 0; i < session.attributes->size(); ++i) {
    if ((*session.attributes)[i].role) return i;
  }
  return std::nullopt;
}

// The groups in mirror order (sortOrder, then createdAt, stable), each ID once: a damaged file may
// repeat a group ID, and the first group in stored order speaks for it. Without this the repeat would
// get a fresh value on every write and the revision would grow without end.
std::vector<const LiveShootingGroup*> mirrorOrder(const std::vector<LiveShootingGroup>& groups) {
  std::vector<const LiveShootingGroup*> ordered;
  std::unordered_set<UUID> seen;
  for (const auto& group : groups) {
    if (seen.insert(group.groupID).second) ordered.push_back(&group);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const LiveShootingGroup* a, const LiveShootingGroup* b) {
                     if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
                     return a->createdAt < b->createdAt;
                   });
  return ordered;
}

// The value that `valueForLegacyGroup` gives for each legacy group: the first in stored order.
std::unordered_map<UUID, UUID> firstValueByLegacyGroup(const LiveShootingAttribute& attribute) {
  std::unordered_map<UUID, UUID> first;
  for (const auto& value : attribute.values) {
    if (value.legacyGroupID) first.emplace(*value.legacyGroupID, value.valueID);
  }
  return first;
}

}  // namespace

const LiveShootingAttribute* legacyGroupAttribute(const LiveShootingSession& session) {
  const auto index = legacyGroupAttributeIndex(session);
  return index ? &(*session.attributes)[*index] : nullptr;
}

void syncLegacyGroupMirror(LiveShootingSession& session) {
  const auto index = legacyGroupAttributeIndex(session);
  if (!index) return;
  const auto groups = mirrorOrder(session.groups);
  std::unordered_set<UUID> groupIDs;
  for (const auto* group : groups) groupIDs.insert(group->groupID);

  const auto current = (*session.attributes)[*index].values;
  // The first value of each legacy group in stored order is the group's; later ones that name the
  // same group are kept as values of no group, so nothing is lost and a second run sees the same.
  std::unordered_map<UUID, std::size_t> byGroup;
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (current[i].legacyGroupID) byGroup.emplace(*current[i].legacyGroupID, i);
  }

  // A group without a name is shown as one space, for new and existing values alike: giving an existing
  // value the empty name instead would undo the new value's name on the next run and raise the revision.
  const auto mirroredName = [](const LiveShootingGroup& group) {
    return group.displayName.empty() ? std::string(" ") : group.displayName;
  };
  std::vector<LiveShootingAttributeValue> values;
  values.reserve(groups.size() + current.size());
  std::vector<bool> taken(current.size(), false);
  for (const auto* group : groups) {
    const auto n = static_cast<std::int64_t>(values.size());
    const auto found = byGroup.find(group->groupID);
    if (found != byGroup.end()) {
      auto value = current[found->second];
      taken[found->second] = true;
      value.displayName = mirroredName(*group);
      value.sortOrder = n;
      values.push_back(std::move(value));
    } else {
      values.push_back({UUID::random(), mirroredName(*group), n, group->createdAt, group->groupID});
    }
  }
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (taken[i]) continue;
    // Values of groups that exist are all taken above unless they repeat a group; repeats and values
    // of vanished groups or of no group stay, after the mirrored ones.
    auto value = current[i];
    value.sortOrder = static_cast<std::int64_t>(values.size());
    values.push_back(std::move(value));
  }

  auto& attribute = (*session.attributes)[*index];
  const bool changed = values != current || attribute.displayName != legacyGroupAttributeName;
  attribute.values = std::move(values);
  attribute.displayName = std::string(legacyGroupAttributeName);
  if (changed) bumpCatalogRevision(session);

  // Every photo and value named here exists, so the assignments skip `assign`'s lookups: a search of
  // the photo list per photo made this quadratic in the shooting's size, and it runs on every write.
  const auto attributeID = attribute.attributeID;
  const auto valueOfGroup = firstValueByLegacyGroup(attribute);
  for (const auto& photo : session.photos) {
    if (!photo.groupID) {
      attribute_detail::setAssignment(session, photo.photoID, attributeID, std::nullopt);
    } else if (const auto value = valueOfGroup.find(*photo.groupID); value != valueOfGroup.end()) {
      attribute_detail::setAssignment(session, photo.photoID, attributeID, value->second);
    }
  }
}

LiveShootingAttributeMigrationOutcome migrateGroupsIfNeeded(LiveShootingSession& session) {
  using Outcome = LiveShootingAttributeMigrationOutcome;
  const auto stamp = [&session] {
    session.attributesMigrationVersion = currentMigrationVersion;
    if (session.attributesCatalogRevision.value_or(0) == 0) session.attributesCatalogRevision = 1;
  };
  if (session.attributesMigrationVersion.value_or(0) >= currentMigrationVersion) {
    syncLegacyGroupMirror(session);
    return Outcome::alreadyMigrated();
  }
  if (session.groups.empty() && !legacyGroupAttribute(session)) {
    stamp();
    return Outcome::migrated(false, 0, 0);
  }
  bool created = false;
  if (!legacyGroupAttribute(session)) {
    const auto added =
        addAttribute(session, legacyGroupAttributeName, LiveShootingAttributeRole::legacyGroup);
    if (!added) return Outcome::failed(added.error().description());
    created = true;
  }
  syncLegacyGroupMirror(session);

  std::int64_t valueCount = 0;
  std::int64_t assigned = 0;
  if (const auto* attribute = legacyGroupAttribute(session)) {
    valueCount = static_cast<std::int64_t>(attribute->values.size());
    const auto attributeID = attribute->attributeID;
    const auto valueOfGroup = firstValueByLegacyGroup(*attribute);
    // Only `photoAttributes` changes, so the photo list and the attribute stay put.
    for (const auto& photo : session.photos) {
      if (!photo.groupID) continue;
      const auto value = valueOfGroup.find(*photo.groupID);
      if (value == valueOfGroup.end()) continue;
      attribute_detail::setAssignment(session, photo.photoID, attributeID, value->second);
      ++assigned;
    }
  }
  if (!validate(session).isClean()) return Outcome::failed("validation failed after migration");
  stamp();
  return Outcome::migrated(created, valueCount, assigned);
}

}  // namespace kelmora::LiveShootingAttributeEngine
