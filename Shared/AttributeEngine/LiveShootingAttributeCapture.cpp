/*
 * Carries the attribute values chosen for capture from the user's selection to the photos. A
 * selection becomes a snapshot, which can be stored as JSON and applied to a photo; what cannot be
 * applied to a known photo is kept in the session as residue. The session also holds the active
 * choices, and changes to them through an attribute with a role keep the active group in step.
 */
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngineDetail.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {

// The legacy group that the attribute's value `valueID` mirrors, for an attribute with the legacy role.
std::optional<UUID> mirroredGroup(const LiveShootingAttribute& attribute, const UUID& valueID) {
  // None both for a value the attribute does not have and for one that mirrors no group.
  const auto* value = attribute.value(valueID);
  return value ? value->legacyGroupID : std::nullopt;
}

}  // namespace

LiveShootingAttributeCaptureSnapshot LiveShootingAttributeCaptureSnapshot::make(
    const LiveShootingAttributeSelection& selection, const std::vector<LiveShootingAttribute>& catalog,
    std::optional<std::int64_t> catalogRevision) {
  LiveShootingAttributeCaptureSnapshot snapshot{{}, catalogRevision, std::nullopt};
  for (const auto& attribute : catalog) {
    const auto it = selection.find(attribute.attributeID);
    // An entry without a value means nothing was chosen and leaves no trace in the snapshot. The
    // value itself is not checked against the catalog here; applyCaptureSnapshot does that.
    if (it == selection.end() || !it->second) continue;
    snapshot.assignments.insert_or_assign(attributeKey(attribute.attributeID), *it->second);
    if (attribute.role) snapshot.legacyGroupID = mirroredGroup(attribute, *it->second);
  }
  return snapshot;
}

void to_json(nlohmann::json& j, const LiveShootingAttributeCaptureSnapshot& snapshot) {
  JsonObjectWriter w(j);
  w.field("assignments", snapshot.assignments);
  w.optional("catalogRevision", snapshot.catalogRevision);
  w.optional("legacyGroupID", snapshot.legacyGroupID);
}

void from_json(const nlohmann::json& j, LiveShootingAttributeCaptureSnapshot& snapshot) {
  JsonObjectReader r(j);
  r.required("assignments", snapshot.assignments);
  r.optional("catalogRevision", snapshot.catalogRevision);
  r.optional("legacyGroupID", snapshot.legacyGroupID);
}

namespace LiveShootingAttributeEngine {

// Walks the catalog, not the map, so entries for unknown attributes drop out by themselves. Keys
// must be spelled as attributeKey writes them to be found.
std::map<std::string, UUID> sanitizeCaptureAttributes(const std::map<std::string, UUID>& map,
                                                      const std::vector<LiveShootingAttribute>& catalog) {
  std::map<std::string, UUID> result;
  for (const auto& attribute : catalog) {
    const auto key = attributeKey(attribute.attributeID);
    const auto it = map.find(key);
    if (it != map.end() && attribute.value(it->second) && !result.contains(key))
      result.emplace(key, it->second);
  }
  return result;
}

LiveShootingAttributeSelection sanitizeSelection(const LiveShootingAttributeSelection& selection,
                                                 const std::vector<LiveShootingAttribute>& catalog) {
  LiveShootingAttributeSelection result;
  for (const auto& attribute : catalog) {
    const auto it = selection.find(attribute.attributeID);
    // Entries without a value are dropped too, so each entry of the result holds a value its
    // attribute has.
    if (it == selection.end() || !it->second || !attribute.value(*it->second)) continue;
    result.emplace(attribute.attributeID, it->second);
  }
  return result;
}

bool setActiveCaptureAttribute(LiveShootingSession& session, const UUID& attributeID,
                               const std::optional<UUID>& valueID) {
  const auto* attribute = attribute_detail::findAttribute(session, attributeID);
  if (!attribute) return false;
  if (valueID && !attribute->value(*valueID)) return false;

  // Edited as a copy, with none treated as empty; the session is written only after the checks
  // above have passed.
  auto map = session.activeCaptureAttributes.value_or(std::map<std::string, UUID>{});
  if (valueID) {
    map.insert_or_assign(attributeKey(attributeID), *valueID);
  } else {
    map.erase(attributeKey(attributeID));
  }
  // The dereference relies on findAttribute having found the attribute in the session's catalog.
  // Cleaning the whole map also removes older choices whose attribute or value is gone.
  auto sanitised = sanitizeCaptureAttributes(map, *session.attributes);
  if (sanitised.empty()) {
    session.activeCaptureAttributes.reset();
  } else {
    session.activeCaptureAttributes = std::move(sanitised);
  }

  // An attribute with a role mirrors the legacy groups, so the active group must follow it.
  // Clearing the value, or choosing one that mirrors no group, clears the group as well.
  if (attribute->role) {
    const std::optional<UUID> group = valueID ? mirroredGroup(*attribute, *valueID) : std::nullopt;
    // The generation moves on only when the group really differs; choosing the same value again
    // leaves it alone.
    if (group != session.activeGroupID) {
      session.activeGroupID = group;
      session.activeGroupGeneration = saturatingIncrement(session.activeGroupGeneration);
    }
  }
  session.updatedAt = Date::now();
  return true;
}

void seedActiveCaptureAttributesFromActiveGroupIfNeeded(LiveShootingSession& session) {
  // Existing choices are never overwritten; an empty map counts as no choices.
  if (session.activeCaptureAttributes && !session.activeCaptureAttributes->empty()) return;
  if (!session.activeGroupID) return;
  const auto* legacy = legacyGroupAttribute(session);
  if (!legacy) return;
  // A group that no value mirrors seeds nothing. On success the map holds exactly one entry, and
  // neither the group nor its generation is touched.
  const auto* value = legacy->valueForLegacyGroup(*session.activeGroupID);
  if (!value) return;
  session.activeCaptureAttributes =
      std::map<std::string, UUID>{{attributeKey(legacy->attributeID), value->valueID}};
}

LiveShootingAttributeCaptureApplyResult applyCaptureSnapshot(LiveShootingSession& session,
                                                             const std::string& photoID,
                                                             const std::map<std::string, UUID>& assignments,
                                                             std::optional<std::int64_t> catalogRevision,
                                                             bool overwriteExisting) {
  using Residue = LiveShootingAttributeCaptureResidue;
  // Without the photo nothing is applied: three assignments give 0 applied, 3 unapplied and 0
  // kept. This residue is only returned to the caller, not entered in the session.
  if (!session.photo(photoID)) {
    return {0, static_cast<std::int64_t>(assignments.size()), 0, std::nullopt,
            Residue{photoID, catalogRevision, assignments, std::string(Residue::reasonPhotoNotFound)}};
  }
  // Judged against the photo's map as it was before this application.
  std::optional<LiveShootingPhotoAttributeMap> before;
  if (session.photoAttributes) {
    const auto it = session.photoAttributes->find(photoID);
    if (it != session.photoAttributes->end()) before = it->second;
  }
  // A copy that must outlive the loop, because the attribute pointers below point into it while
  // assign changes the session.
  const auto catalog = session.attributes.value_or(std::vector<LiveShootingAttribute>{});

  std::map<std::string, UUID> unapplied;
  std::int64_t applied = 0;
  std::int64_t kept = 0;
  std::optional<UUID> legacyGroupID;
  for (const auto& [key, valueID] : assignments) {
    // A key that is not a UUID ends up unapplied, like an unknown attribute or value, and the
    // remaining assignments still go on.
    const auto attributeID = UUID::parse(key);
    const auto* attribute = attributeID ? attribute_detail::findAttribute(catalog, *attributeID) : nullptr;
    if (!attribute || !attribute->value(valueID)) {
      unapplied.emplace(key, valueID);
      continue;
    }
    const std::optional<UUID> existing = before ? before->valueID(attribute->attributeID) : std::nullopt;
    // Keeping a value is not a failure and leaves no residue. Without overwriting, a photo holding
    // A=1 that is given A=2, B=3 and an unknown C=4 yields 1 applied, 1 kept and 1 unapplied.
    if (!overwriteExisting && existing) {
      ++kept;
      // The group reported is the one the photo ends up with, so a kept value counts here and not
      // the one offered.
      if (attribute->role) legacyGroupID = mirroredGroup(*attribute, *existing);
      continue;
    }
    if (!assign(session, photoID, attribute->attributeID, valueID)) {
      unapplied.emplace(key, valueID);
      continue;
    }
    ++applied;
    if (attribute->role) legacyGroupID = mirroredGroup(*attribute, valueID);
  }

  // Reached when no assignment settled the group, for instance because the snapshot lacks the
  // legacy attribute. The photo's current map is read, after the assignments above, so a group it
  // already had is still reported.
  if (!legacyGroupID) {
    const auto* legacy = legacyGroupAttribute(session);
    if (legacy && session.photoAttributes) {
      const auto it = session.photoAttributes->find(photoID);
      if (it != session.photoAttributes->end()) {
        if (const auto held = it->second.valueID(legacy->attributeID))
          legacyGroupID = mirroredGroup(*legacy, *held);
      }
    }
  }

  LiveShootingAttributeCaptureApplyResult result{applied, static_cast<std::int64_t>(unapplied.size()), kept,
                                                 legacyGroupID, std::nullopt};
  // The session keeps one residue per photo, from the latest application: a new one replaces the
  // old, and a run with nothing left over removes it.
  if (!unapplied.empty()) {
    result.residue = Residue{photoID, catalogRevision, std::move(unapplied),
                             std::string(Residue::reasonUnknownAttributeOrValue)};
    auto& residues = session.attributeCaptureResidues ? *session.attributeCaptureResidues
                                                      : session.attributeCaptureResidues.emplace();
    residues.insert_or_assign(photoID, *result.residue);
  } else if (session.attributeCaptureResidues && session.attributeCaptureResidues->erase(photoID) > 0 &&
             session.attributeCaptureResidues->empty()) {
    // The erase in the condition has just removed the last entry; the table is reset so that it is
    // none rather than empty.
    session.attributeCaptureResidues.reset();
  }
  return result;
}

}  // namespace LiveShootingAttributeEngine
}  // namespace kelmora
