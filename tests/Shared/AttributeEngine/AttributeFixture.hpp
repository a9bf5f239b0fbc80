/*
 * Builds session values in memory from plain numbers, so a test can name the same attribute or
 * value again by repeating its number. The ID and date helpers feed the builders for values and
 * attributes, and those feed the ready-made session. Tests then plant assignments and read them
 * back through two helpers that work on the session's map directly and bypass the engine, so its
 * checks don't apply to them.
 */
#pragma once

// Small shootings for the attribute engine tests: a few photos, an optional catalog, fixed UUIDs.

#include "Shared/Session/LiveShootingSession.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace kelmora::attribute_fixture {

inline UUID uuid(unsigned n) {
  // The number fills the first and last groups in hexadecimal: 100 gives
  // 00000064-0000-4000-8000-000000000064. A larger number therefore gives a later text, which
  // tests of sorted results can rely on. The result is dereferenced unchecked because this format
  // yields a well-formed UUID for a 32-bit number.
  return *UUID::parse(fmt::format("{:08X}-0000-4000-8000-{:012X}", n, n));
}

inline Date at(double seconds) {
  return Date::fromSecondsSince1970(1'700'000'000 + seconds);
}

inline LiveShootingPhoto photo(const std::string& id, const std::optional<UUID>& group = {}) {
  LiveShootingPhoto p;
  p.photoID = id;
  p.groupID = group;
  return p;
}

inline LiveShootingAttributeValue value(unsigned id, const std::string& name, std::int64_t order,
                                        const std::optional<UUID>& legacyGroup = {}) {
  // The ID number doubles as the offset in seconds for the date, so values with different IDs also
  // differ in their dates.
  return {uuid(id), name, order, at(id), legacyGroup};
}

inline LiveShootingAttribute attribute(unsigned id, const std::string& name, std::int64_t order,
                                       std::vector<LiveShootingAttributeValue> values,
                                       std::optional<LiveShootingAttributeRole> role = {}) {
  return {uuid(id), name, order, at(id), std::move(values), role};
}

// Photos "p1", "p2", "p3"; attribute 100 "Team" with values 101 "Red", 102 "Blue"; attribute 200
// "Pose" with value 201 "Standing".
inline LiveShootingSession shooting() {
  LiveShootingSession s;
  s.sessionID = uuid(1);
  s.photos = {photo("p1"), photo("p2"), photo("p3")};
  s.attributes = std::vector{attribute(100, "Team", 0, {value(101, "Red", 0), value(102, "Blue", 1)}),
                             attribute(200, "Pose", 1, {value(201, "Standing", 0)})};
  return s;
}

inline void give(LiveShootingSession& s, const std::string& photoID, unsigned attributeID, unsigned valueID) {
  // The map is absent until something is assigned, so the first call creates it. Neither the photo
  // nor the IDs are looked up, which lets a test plant assignments that the session doesn't back.
  auto& all = s.photoAttributes ? *s.photoAttributes : s.photoAttributes.emplace();
  all[photoID].set(uuid(attributeID), uuid(valueID));
}

inline std::optional<UUID> held(const LiveShootingSession& s, const std::string& photoID,
                                unsigned attributeID) {
  // No map, no entry for the photo and no value for the attribute all come back as nullopt, so a
  // caller can't tell them apart.
  if (!s.photoAttributes) return std::nullopt;
  const auto it = s.photoAttributes->find(photoID);
  return it == s.photoAttributes->end() ? std::nullopt : it->second.valueID(uuid(attributeID));
}

}  // namespace kelmora::attribute_fixture
