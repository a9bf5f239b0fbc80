/*
 * Maintains the entries that belong to a photo across the per-photo maps, answers queries on a
 * shooting, and converts the record to and from JSON. Removing, copying and re-keying entries and
 * both encoders walk the maps through forEachNamedPhotoMap, while writeHead supplies the remaining
 * members to both encoders. encodeShootingText writes large sections straight into one string and
 * turns to encodeJson when that fails. Nothing here takes a lock, so a session that is being
 * changed must be guarded by its caller.
 */
#include "Shared/Session/LiveShootingSession.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonTextAppend.hpp"
#include "Shared/Session/LiveShootingSessionText.hpp"
#include "Shared/Text/UnicodeText.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <type_traits>

namespace kelmora {

namespace {

// Photo IDs stored inside map values follow the key when a photo's entries are copied or moved.
void retargetPhotoID(std::vector<ShootingPhotoVersion>& versions, const std::string& photoID) {
  for (auto& version : versions) version.photoID = photoID;
}
void retargetPhotoID(LiveShootingAttributeCaptureResidue& residue, const std::string& photoID) {
  residue.photoID = photoID;
}
// Catches the map values that need no rewriting. Overload resolution prefers the two plain
// functions above for their exact types, so a new value type that stores its photo ID needs an
// overload of its own, or copies keep the old ID.
template <class T>
void retargetPhotoID(T&, const std::string&) {}

Date selectionTime(const LiveShootingPhoto& photo) {
  return photo.captureDate.value_or(photo.receivedAt);
}

void sortInSelectionOrder(std::vector<LiveShootingPhoto>& photos) {
  // NFC forms are computed once per photo, not once per comparison.
  std::vector<std::pair<std::string, LiveShootingPhoto>> keyed;
  keyed.reserve(photos.size());
  // std::move is only a cast here: the photo is moved inside emplace_back, after its ID has been
  // read, whichever argument is evaluated first.
  for (auto& photo : photos) keyed.emplace_back(normalizedNFC(photo.photoID), std::move(photo));
  // Photos equal in both time and NFC ID keep their incoming order, which is why the sort must be
  // stable.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const Date ta = selectionTime(a.second);
    const Date tb = selectionTime(b.second);
    if (ta != tb) return ta < tb;
    // UTF-8 byte order equals the order of Unicode scalar values.
    return a.first < b.first;
  });
  photos.clear();
  for (auto& [key, photo] : keyed) photos.push_back(std::move(photo));
}

}  // namespace

bool LiveShootingSession::removePhotoEntries(const std::string& photoID) {
  bool removed = false;
  forEachPhotoMap(*this, [&](auto& map) {
    // A map that was present but already empty erases nothing, so it stays present and does not
    // count as a removal.
    if (!map || map->erase(photoID) == 0) return;
    removed = true;
    if (map->empty()) map.reset();
  });
  return removed;
}

void LiveShootingSession::copyPhotoEntries(const std::string& fromID, const std::string& toID) {
  if (fromID == toID) return;
  forEachPhotoMap(*this, [&](auto& map) {
    if (!map) return;
    const auto it = map->find(fromID);
    if (it == map->end()) return;
    // The value is copied out before its ID is rewritten, so the entry under the source ID keeps
    // its own. Maps without the source ID are skipped, and an entry the target already has there
    // survives.
    auto copy = it->second;
    retargetPhotoID(copy, toID);
    map->insert_or_assign(toID, std::move(copy));
  });
}

void LiveShootingSession::rekeyPhotoEntries(const std::string& fromID, const std::string& toID) {
  if (fromID == toID) return;
  forEachPhotoMap(*this, [&](auto& map) {
    if (!map) return;
    // Extracting the node takes the entry out of the map and lets its value be moved rather than
    // copied; a missing key gives an empty node.
    auto node = map->extract(fromID);
    if (node.empty()) return;
    retargetPhotoID(node.mapped(), toID);
    // Inserting the node itself would leave an existing target entry in place, so the value is
    // assigned over it instead.
    map->insert_or_assign(toID, std::move(node.mapped()));
  });
}

std::set<std::string> LiveShootingSession::photoIDsWithEntries() const {
  std::set<std::string> ids;
  forEachPhotoMap(*this, [&](const auto& map) {
    if (!map) return;
    // The set merges the maps: an ID with a review, a crop and an edit appears once.
    for (const auto& entry : *map) ids.insert(entry.first);
  });
  return ids;
}

const LiveShootingGroup* LiveShootingSession::group(const UUID& groupID) const {
  const auto it =
      std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.groupID == groupID; });
  return it == groups.end() ? nullptr : &*it;
}

std::vector<LiveShootingPhoto> LiveShootingSession::photosIn(const std::optional<UUID>& groupID) const {
  std::vector<LiveShootingPhoto> result;
  for (const auto& photo : photos) {
    // Two empty optionals compare equal, so an empty argument selects the photos without a group
    // by the same test.
    if (photo.groupID == groupID) result.push_back(photo);
  }
  return result;
}

std::int64_t LiveShootingSession::unassignedCount() const {
  return std::count_if(photos.begin(), photos.end(), [](const auto& p) { return !p.groupID; });
}

bool LiveShootingSession::captureHasStarted() const {
  if (activeGroupGeneration > 0) return true;
  if (!participants.empty()) return true;
  return std::any_of(photos.begin(), photos.end(),
                     [](const auto& p) { return p.origin != LiveShootingPhotoOrigin::fileImport; });
}

bool LiveShootingSession::normalizeReferenceSelection(const std::set<UUID>& existingIDs) {
  // The old values are kept to compare at the end, because the steps below overwrite both members.
  const auto previousList = selectedReferenceIDs;
  const auto previousActive = activeReferenceID;
  std::vector<UUID> kept;
  for (const auto& id : selectedReferenceIDs.value_or(std::vector<UUID>{})) {
    // With stored references A, B, A, C and existing A and C, this keeps A, C. The linear search
    // of the kept list drops the second A while holding the stored order, which a set would lose.
    if (existingIDs.contains(id) && std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
  }
  if (kept.empty()) {
    // A list that was present but empty becomes absent here, and that alone makes the result true.
    selectedReferenceIDs.reset();
  } else {
    selectedReferenceIDs = kept;
  }
  // Checked against the kept list, not the existing IDs: an active reference that exists but is
  // not selected is cleared too.
  if (activeReferenceID && std::find(kept.begin(), kept.end(), *activeReferenceID) == kept.end()) {
    activeReferenceID.reset();
  }
  return selectedReferenceIDs != previousList || activeReferenceID != previousActive;
}

std::vector<LiveShootingPhoto> LiveShootingSession::photosInSelectionOrder(
    const std::optional<UUID>& groupID) const {
  auto result = photosIn(groupID);
  sortInSelectionOrder(result);
  return result;
}

std::vector<LiveShootingPhoto> LiveShootingSession::allPhotosInSelectionOrder() const {
  // In a const method this picks the const vector(), so the photo index is not marked stale, and
  // auto makes a copy that can be sorted without disturbing the stored order.
  auto result = photos.vector();
  sortInSelectionOrder(result);
  return result;
}

std::int64_t LiveShootingSession::contentSchemaVersion() const {
  if (selectionCursors) {
    for (const auto& [key, cursor] : *selectionCursors) {
      // Archived decisions are history only: no reader undoes them, whatever their form.
      for (const auto& decision : cursor.decisions) {
        // One compact decision in any cursor settles the answer, so the scan stops at the first.
        if (decision.isCompact()) return compactDecisionsSchemaVersion;
      }
    }
  }
  return baseSchemaVersion;
}

const LiveShootingPhoto* LiveShootingSession::photo(const std::string& photoID) const {
  return photos.find(photoID);
}

LiveShootingPhoto* LiveShootingSession::photo(const std::string& photoID) {
  return photos.find(photoID);
}

namespace {

// Every member but the photos and the per-photo maps, which are written beside it.
void writeHead(JsonObjectWriter& w, const LiveShootingSession& s) {
  // Raises the version but never lowers it: a record marked 4 with a compact decision is written
  // as 5, and one marked 5 without any stays 5.
  w.field("schemaVersion", std::max(s.schemaVersion, s.contentSchemaVersion()));
  w.field("sessionID", s.sessionID);
  w.field("name", s.name);
  w.field("createdAt", s.createdAt);
  w.field("updatedAt", s.updatedAt);
  w.field("state", s.state);
  w.field("participants", s.participants);
  w.field("groups", s.groups);
  w.optional("activeGroupID", s.activeGroupID);
  w.field("activeGroupGeneration", s.activeGroupGeneration);
  w.optional("storage", s.storage);
  w.optional("selectionCursors", s.selectionCursors);
  w.optional("selectionComparisons", s.selectionComparisons);
  w.optional("selectedReferenceIDs", s.selectedReferenceIDs);
  w.optional("activeReferenceID", s.activeReferenceID);
  w.optional("whiteBalance", s.whiteBalance);
  w.optional("lastManualTemperatureKelvin", s.lastManualTemperatureKelvin);
  w.optional("lastManualTint", s.lastManualTint);
  w.optional("renderedWhiteBalance", s.renderedWhiteBalance);
  w.optional("attributes", s.attributes);
  w.optional("attributesMigrationVersion", s.attributesMigrationVersion);
  w.optional("attributesCatalogRevision", s.attributesCatalogRevision);
  w.optional("activeCaptureAttributes", s.activeCaptureAttributes);
  w.optional("photoVersionsMigrationVersion", s.photoVersionsMigrationVersion);
  w.optional("trashedPhotoVersions", s.trashedPhotoVersions);
  w.optional("favoritesMigrationVersion", s.favoritesMigrationVersion);
}

}  // namespace

void to_json(nlohmann::json& j, const LiveShootingSession& s) {
  JsonObjectWriter w(j);
  writeHead(w, s);
  w.field("photos", s.photos);
  LiveShootingSession::forEachNamedPhotoMap([&](const char* name, const auto& map) { w.optional(name, map); },
                                            s);
}

std::expected<std::string, JsonError> encodeShootingText(const LiveShootingSession& s) {
  // Each photo and map entry is a small value, encoded and written while its memory is still warm; a
  // value of the whole shooting would be ten times the size of its text.
  std::vector<std::pair<std::string_view, std::function<bool(std::string&)>>> large;
  large.emplace_back("photos", [&](std::string& out) {
    out.push_back('[');
    for (std::size_t i = 0; i < s.photos.size(); ++i) {
      if (i > 0) out.push_back(',');
      nlohmann::json photo;
      JsonCoder<LiveShootingPhoto>::write(photo, s.photos[i]);
      if (!appendJsonText(photo, out)) return false;
    }
    out.push_back(']');
    return true;
  });
  LiveShootingSession::forEachNamedPhotoMap(
      [&](const char* name, const auto& map) {
        // An absent map gets no section and so no key in the text, while a present but empty one
        // is written as {}.
        if (!map) return;
        large.emplace_back(name, [&map](std::string& out) {
          using Value = typename std::decay_t<decltype(*map)>::mapped_type;
          out.push_back('{');
          bool first = true;
          for (const auto& [key, value] : *map) {
            if (!first) out.push_back(',');
            first = false;
            nlohmann::json entry;
            JsonCoder<Value>::write(entry, value);
            // Going through a JSON value quotes the key and escapes its special characters. The
            // map iterates in key order, the order a JSON object would give its members.
            if (!appendJsonText(nlohmann::json(key), out)) return false;
            out.push_back(':');
            if (!appendJsonText(entry, out)) return false;
          }
          out.push_back('}');
          return true;
        });
      },
      s);
  try {
    nlohmann::json head;
    JsonObjectWriter w(head);
    writeHead(w, s);
    // The JSON object sorts its keys, so the null only marks where the section belongs: "edits"
    // lands between "createdAt" and "groups". The loop below writes the section's text in its
    // place.
    for (const auto& [name, write] : large) head[std::string(name)] = nullptr;  // holds its sorted place
    std::string out;
    // Only a starting capacity to spare reallocations: 1000 photos reserve 1,028,096 bytes, and
    // longer text still grows the string.
    out.reserve(s.photos.size() * 1024 + 4096);
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : head.get_ref<const nlohmann::json::object_t&>()) {
      if (!first) out.push_back(',');
      first = false;
      if (!appendJsonText(nlohmann::json(key), out)) return encodeJson(s);
      out.push_back(':');
      const auto section =
          std::find_if(large.begin(), large.end(), [&](const auto& entry) { return entry.first == key; });
      // Keys found among the large sections run their writer; the others append the value from the
      // head. On failure the partly written text is dropped and the whole session is encoded
      // afresh.
      if (!(section != large.end() ? section->second(out) : appendJsonText(value, out))) return encodeJson(s);
    }
    out.push_back('}');
    return out;
  } catch (const JsonEncodeError&) {
    return encodeJson(s);  // for the error with its path
  }
}

// Fills the session member by member, so if a read throws, the members before it have already been
// replaced. Decode into a fresh session when the old one must survive.
void from_json(const nlohmann::json& j, LiveShootingSession& s) {
  JsonObjectReader r(j);
  r.required("schemaVersion", s.schemaVersion);
  r.required("sessionID", s.sessionID);
  r.required("name", s.name);
  r.required("createdAt", s.createdAt);
  r.required("updatedAt", s.updatedAt);
  r.required("state", s.state);
  r.required("participants", s.participants);
  r.required("groups", s.groups);
  r.required("photos", s.photos);
  r.optional("activeGroupID", s.activeGroupID);
  r.required("activeGroupGeneration", s.activeGroupGeneration);
  r.optional("storage", s.storage);
  // The per-photo maps are named one by one here, not visited through forEachNamedPhotoMap. A new
  // map therefore needs its own line in this function, or it is written but not read back.
  r.optional("reviews", s.reviews);
  r.optional("edits", s.edits);
  r.optional("crops", s.crops);
  r.optional("selections", s.selections);
  r.optional("selectionCursors", s.selectionCursors);
  r.optional("selectionComparisons", s.selectionComparisons);
  r.optional("selectedReferenceIDs", s.selectedReferenceIDs);
  r.optional("activeReferenceID", s.activeReferenceID);
  r.optional("whiteBalance", s.whiteBalance);
  r.optional("whiteBalanceOverrides", s.whiteBalanceOverrides);
  r.optional("lastManualTemperatureKelvin", s.lastManualTemperatureKelvin);
  r.optional("lastManualTint", s.lastManualTint);
  r.optional("renderedWhiteBalance", s.renderedWhiteBalance);
  r.optional("renderedWhiteBalanceOverrides", s.renderedWhiteBalanceOverrides);
  r.optional("attributes", s.attributes);
  r.optional("photoAttributes", s.photoAttributes);
  r.optional("attributesMigrationVersion", s.attributesMigrationVersion);
  r.optional("attributesCatalogRevision", s.attributesCatalogRevision);
  r.optional("attributeCaptureResidues", s.attributeCaptureResidues);
  r.optional("activeCaptureAttributes", s.activeCaptureAttributes);
  r.optional("photoVersions", s.photoVersions);
  r.optional("preferredVersionIDs", s.preferredVersionIDs);
  r.optional("photoVersionsMigrationVersion", s.photoVersionsMigrationVersion);
  r.optional("trashedPhotoVersions", s.trashedPhotoVersions);
  r.optional("developSettings", s.developSettings);
  r.optional("favoritesMigrationVersion", s.favoritesMigrationVersion);
}

}  // namespace kelmora
