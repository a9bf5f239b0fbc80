/*
 * Indexes the catalog as attribute ID to value IDs, then checks each stored assignment against
 * that index and gathers the failures in sets that become the result's lists. It only reads the
 * shooting, and migrateGroupsIfNeeded runs it after the mirror and stamps the migration version
 * only when the result is clean.
 */
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace kelmora::LiveShootingAttributeEngine {

// Without a catalog the index stays empty, so an assignment whose key parses is reported as naming
// an unknown attribute.
LiveShootingAttributeValidation validate(const LiveShootingSession& session) {
  std::unordered_map<UUID, std::unordered_set<UUID>> valuesByAttribute;
  if (session.attributes) {
    for (const auto& attribute : *session.attributes) {
      // Two attributes with one ID: the later one's values stand.
      auto& values = valuesByAttribute[attribute.attributeID];
      values.clear();
      for (const auto& value : attribute.values) values.insert(value.valueID);
    }
  }
  // Ordered sets sort and deduplicate at once: UUIDs by bytes (their upper-case text order), photo IDs
  // by bytes (code-point order).
  std::set<UUID> unknownAttributes;
  std::set<UUID> unknownValues;
  std::set<std::string> brokenPhotos;
  if (session.photoAttributes) {
    for (const auto& [photoID, map] : *session.photoAttributes) {
      for (const auto& [key, valueID] : map.byAttribute) {
        const auto attributeID = UUID::parse(key);
        // Text that does not parse yields no ID to report, so only the photo is listed.
        if (!attributeID) {
          brokenPhotos.insert(photoID);
          continue;
        }
        const auto attribute = valuesByAttribute.find(*attributeID);
        if (attribute == valuesByAttribute.end()) {
          unknownAttributes.insert(*attributeID);
          brokenPhotos.insert(photoID);
          continue;
        }
        // The search covers this attribute's values alone: a value ID that exists only under
        // another attribute still counts as unknown.
        if (!attribute->second.contains(valueID)) {
          unknownValues.insert(valueID);
          brokenPhotos.insert(photoID);
        }
      }
    }
  }
  LiveShootingAttributeValidation result;
  result.unknownAttributeIDs.assign(unknownAttributes.begin(), unknownAttributes.end());
  result.unknownValueIDs.assign(unknownValues.begin(), unknownValues.end());
  result.photosWithBrokenAssignments.assign(brokenPhotos.begin(), brokenPhotos.end());
  return result;
}

}  // namespace kelmora::LiveShootingAttributeEngine
