/*
 * Sets and clears the attribute values of photos, singly or in batches, and sums up a selection's
 * values. Single, clearing and batch calls go through assign, which checks photo, attribute and
 * value before setAssignment writes to the session, so a refused assignment leaves it unchanged. A
 * value of none means "clear" throughout.
 */
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngineDetail.hpp"
#include "Shared/Attributes/LiveShootingAttributeBatchSelection.hpp"

#include <unordered_set>

namespace kelmora {

namespace LiveShootingAttributeEngine {

Outcome assign(LiveShootingSession& session, const std::string& photoID, const UUID& attributeID,
               const std::optional<UUID>& valueID) {
  if (!session.photo(photoID)) return std::unexpected(Error{Error::Kind::photoNotFound});
  const auto* attribute = attribute_detail::findAttribute(session, attributeID);
  if (!attribute) return std::unexpected(Error{Error::Kind::attributeNotFound});
  // Clearing needs no value check. Unlike assignBatch, this call does not refuse the legacy group
  // attribute.
  if (valueID && !attribute->value(*valueID)) return std::unexpected(Error{Error::Kind::valueNotFound});
  attribute_detail::setAssignment(session, photoID, attributeID, valueID);
  return {};
}

Outcome clearAssignment(LiveShootingSession& session, const std::string& photoID, const UUID& attributeID) {
  return assign(session, photoID, attributeID, std::nullopt);
}

std::expected<std::int64_t, Error> assignBatch(LiveShootingSession& session,
                                               const std::vector<std::string>& photoIDs,
                                               const UUID& attributeID, const std::optional<UUID>& valueID) {
  const auto* attribute = attribute_detail::findAttribute(session, attributeID);
  if (!attribute) return std::unexpected(Error{Error::Kind::attributeNotFound});
  if (isLegacyGroup(*attribute)) return std::unexpected(Error{Error::Kind::legacyAttributeProtected});
  if (valueID && !attribute->value(*valueID)) return std::unexpected(Error{Error::Kind::valueNotFound});

  // Collected once so that each requested ID is a hash lookup; IDs without a photo are skipped
  // rather than failing the batch.
  std::unordered_set<std::string> known;
  for (const auto& photo : session.photos) known.insert(photo.photoID);
  std::int64_t changed = 0;
  for (const auto& photoID : photoIDs) {
    if (!known.contains(photoID)) continue;
    std::optional<UUID> current;
    if (session.photoAttributes) {
      const auto it = session.photoAttributes->find(photoID);
      if (it != session.photoAttributes->end()) current = it->second.valueID(attributeID);
    }
    // Only real changes count. For the IDs a, a, b, where b already holds the value, the result is
    // 1: the second a reads the map that the first has just updated.
    if (current == valueID) continue;
    if (auto assigned = assign(session, photoID, attributeID, valueID); !assigned) {
      return std::unexpected(assigned.error());
    }
    ++changed;
  }
  return changed;
}

}  // namespace LiveShootingAttributeEngine

void attribute_detail::setAssignment(LiveShootingSession& session, const std::string& photoID,
                                     const UUID& attributeID, const std::optional<UUID>& valueID) {
  // Table and photo entry are created on demand, even for a clear, and pruned again below. The
  // rule kept is that no photo has an empty map and the table is none rather than empty. The map
  // reference is dead once its entry is erased.
  auto& all = session.photoAttributes ? *session.photoAttributes : session.photoAttributes.emplace();
  auto& map = all[photoID];
  map.set(attributeID, valueID);
  if (map.isEmpty()) all.erase(photoID);
  if (all.empty()) session.photoAttributes.reset();
}

LiveShootingAttributeBatchSelection LiveShootingAttributeBatchSelection::resolve(
    const std::vector<std::optional<UUID>>& values) {
  if (values.empty()) return {Kind::empty, std::nullopt};
  // Comparing with the first value is enough. None takes part as a value: a list of only nones is
  // uniform with none, while one value beside a none is mixed.
  for (const auto& value : values) {
    if (value != values.front()) return {Kind::mixed, std::nullopt};
  }
  return {Kind::uniform, values.front()};
}

}  // namespace kelmora
