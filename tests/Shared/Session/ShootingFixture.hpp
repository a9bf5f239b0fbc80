/*
 * Makes test records from small numbers: the same arguments give equal IDs, dates and photos on
 * every call, so tests can name expected values without looking them up. The small builders feed
 * fullShooting, which ties each photo to its entries in the per-photo maps by photo ID and reuses
 * the same numbered UUIDs wherever one part refers to another. plainShooting differs in drawing a
 * random session ID. Changing a number here shifts what the tests expect, for example the counts
 * of keys and maps.
 */
#pragma once

// Builds shootings with every field of the record set, for round-trip tests and the coding benchmark.

#include "Shared/Session/LiveShootingSession.hpp"

#include <fmt/format.h>

#include <string>

namespace kelmora::fixture {

// Puts n in the first and last fields of a well-formed version 4 UUID: 1 gives
// 00000001-0000-4000-8000-000000001EEF. The first field holds all of n, so different numbers never
// give the same UUID. The parse result is used unchecked because the pattern is always valid.
inline UUID uuid(unsigned n) {
  return *UUID::parse(fmt::format("{:08X}-0000-4000-8000-{:012X}", n, n * 7919u));
}

// Callers pass whole seconds, also negative ones for earlier dates. A fraction would be lost when
// written, and the record would no longer equal what is read back.
inline Date at(double seconds) {
  return Date::fromSecondsSince1970(1'700'000'000 + seconds);
}

// Always built on uuid(1), whatever shooting the photo ends up in, so photo i has the same ID
// everywhere.
inline std::string photoID(unsigned i) {
  return fmt::format("{}-device-{}", uuid(1).lowercaseString(), i);
}

// Depends only on the index and the group. The dates are one second apart, so two date fields
// swapped in the coding would show up as a difference. Index 7 gives IMG_0007.HEIC and
// IMG_0007.MOV.
inline LiveShootingPhoto photo(unsigned i, const std::optional<UUID>& group) {
  LiveShootingPhoto p;
  p.photoID = photoID(i);
  p.sessionID = uuid(1);
  p.sourceDeviceID = "device";
  p.sourcePersonID = "person";
  p.captureDate = at(i);
  p.filename = fmt::format("IMG_{:04}.HEIC", i);
  p.committedName = p.photoID + ".heic";
  p.groupID = group;
  p.storageState = LiveShootingStorageState::assigned;
  p.receiptIdentity = fmt::format("file:img_{}.heic|s:{}", i, i);
  p.receivedAt = at(i + 1);
  p.activeGroupGeneration = 3;
  p.origin = LiveShootingPhotoOrigin::capture;
  p.mediaType = ShootingMediaType::livePhoto;
  p.pairedCommittedName = p.photoID + "-paired.mov";
  p.pairedOriginalFilename = fmt::format("IMG_{:04}.MOV", i);
  p.durationSeconds = 2.5;
  p.addedAt = at(i + 2);
  p.contentModifiedAt = at(i + 3);
  p.cameraMake = "Apple";
  p.cameraModel = "iPhone 15 Pro";
  p.captureSource = LiveShootingCaptureSource::kelmora;
  return p;
}

// Versions are chained by number: an edit n names n - 1 as its parent, so the original must be
// made with the number just below its edit.
inline ShootingPhotoVersion version(const std::string& id, unsigned n, bool original) {
  ShootingPhotoVersion v;
  v.versionID = uuid(100000 + n);
  v.photoID = id;
  if (!original) v.parentVersionID = uuid(100000 + n - 1);
  v.application = original ? ShootingExternalApplication::kelmora : ShootingExternalApplication::lightroom;
  v.fileType = original ? ShootingVersionFileType::original : ShootingVersionFileType::tiff;
  v.relativeFilePath = original ? "Originals/" + id + ".heic" : "Versions/" + id + "/edit.tif";
  // Only an edit gets these optional fields. An original leaves them unset, so a shooting with
  // both covers the present and the absent form.
  if (!original) {
    v.sidecarRelativePath = "Versions/" + id + "/edit.xmp";
    v.previewRelativePath = "Versions/" + id + "/preview.jpg";
    v.frozenFilenameStem = "Team_Red";
    v.lightroomProduct = ShootingLightroomProduct::classic;
  }
  v.createdAt = at(n);
  v.modifiedAt = at(n + 1);
  v.displayName = original ? "Original" : "Lightroom";
  v.editingState = original ? ShootingVersionEditingState::idle : ShootingVersionEditingState::externalOpen;
  v.isAvailable = true;
  v.isOriginal = original;
  return v;
}

// A shooting of `photoCount` photos in two groups, with one entry in every per-photo map per photo.
inline PhotoSelectionCursor cursor(const UUID& id, const std::optional<UUID>& group) {
  // Refers to photos 0 to 2 by ID, whether or not the shooting has that many, so a small shooting
  // holds IDs of photos it does not contain.
  PhotoSelectionCursor c;
  c.id = id;
  c.groupID = group;
  c.round = 2;
  c.favoriteID = photoID(0);
  c.queue = {photoID(1), photoID(2)};
  c.participants = {photoID(0), photoID(1), photoID(2)};
  c.contenders = {photoID(0)};
  c.roundSize = 3;
  c.startedAt = at(100);
  c.updatedAt = at(200);
  return c;
}

inline PhotoComparisonDefinition comparison(const UUID& id) {
  PhotoComparisonDefinition d;
  d.comparisonID = id;
  // The filter uses attribute 20 and its value 21, which fullShooting defines as the group
  // attribute and its first value.
  d.filter = PhotoComparisonFilterSpec::normalized({{uuid(20),
                                                     {LiveShootingAttributeFilterChoice::unassigned(),
                                                      LiveShootingAttributeFilterChoice::value(uuid(21))}}});
  d.participantIDs = {photoID(1)};
  d.createdAt = at(300);
  d.updatedAt = at(400);
  d.origin = PhotoComparisonOrigin::filmstripSnapshot;
  return d;
}

// A library shooting of `photoCount` plain photos and nothing else, under a fresh UUID.
inline LiveShootingSession plainShooting(unsigned photoCount) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  session.name = "Bench";
  session.attributesMigrationVersion = 1;
  session.storage = ShootingStorageRecord::library();
  for (unsigned i = 0; i < photoCount; ++i) {
    auto made = photo(i, std::nullopt);
    // photo() stamps uuid(1), which would not match the random session. The photo ID is left
    // alone, so two plain shootings differ in session ID but share their photo IDs.
    made.sessionID = session.sessionID;
    session.photos.push_back(made);
  }
  return session;
}

inline LiveShootingSession fullShooting(unsigned photoCount = 3) {
  LiveShootingSession s;
  s.schemaVersion = 4;
  s.sessionID = uuid(1);
  // The slash, the quotes and the accented letter make every round trip exercise text escaping.
  s.name = "Studio / Day 1 \"quoted\" \u00E9";
  s.createdAt = at(-100);
  s.updatedAt = at(-50);
  s.state = LiveShootingLifecycle::active;
  s.participants = {
      {"device", "person", "iPhone", LiveShootingConnectionState::connected, at(-90), at(-10)},
      {"other", std::nullopt, "Pad", LiveShootingConnectionState::disconnected, at(-80), at(-20)}};
  s.groups = {{uuid(10), "Gruppe A", at(-70), 0, std::string("dest-1")},
              {uuid(11), "Gruppe B", at(-60), 1, {}}};
  s.activeGroupID = uuid(10);
  s.activeGroupGeneration = 3;
  s.storage = ShootingStorageRecord::library();

  // Mirrors the two groups: each value carries the ID of the group it stands for, 10 or 11. The
  // second attribute has no such link and no role, which covers the empty form of both fields.
  LiveShootingAttribute legacy{uuid(20), "Gruppe", 0, at(-70), {}, LiveShootingAttributeRole::legacyGroup};
  legacy.values = {{uuid(21), "Gruppe A", 0, at(-70), uuid(10)},
                   {uuid(22), "Gruppe B", 1, at(-60), uuid(11)}};
  LiveShootingAttribute team{uuid(30), "Team", 1, at(-40), {}, std::nullopt};
  team.values = {{uuid(31), "Red", 0, at(-40), std::nullopt}, {uuid(32), "Blue", 1, at(-39), std::nullopt}};
  s.attributes = std::vector{legacy, team};
  s.attributesMigrationVersion = 1;
  s.attributesCatalogRevision = 7;
  s.activeCaptureAttributes = std::map<std::string, UUID>{{attributeKey(uuid(30)), uuid(31)}};

  // The maps are created before the loop, so a shooting of 0 photos has them present and empty,
  // not absent. Tests that need them absent must reset them.
  s.reviews.emplace();
  s.edits.emplace();
  s.crops.emplace();
  s.selections.emplace();
  s.whiteBalanceOverrides.emplace();
  s.renderedWhiteBalanceOverrides.emplace();
  s.photoAttributes.emplace();
  s.attributeCaptureResidues.emplace();
  s.photoVersions.emplace();
  s.preferredVersionIDs.emplace();
  s.developSettings.emplace();
  s.trashedPhotoVersions.emplace();

  for (unsigned i = 0; i < photoCount; ++i) {
    // Photos alternate between the groups: 0, 2, 4 go to the first and 1, 3, 5 to the second.
    const auto& group = s.groups[i % 2].groupID;
    auto p = photo(i, group);
    // A reference into p, which is why p is moved into the list only at the end of the round,
    // after the last use of the ID.
    const auto& id = p.photoID;
    s.reviews->emplace(id, PortableShootingReview{i % 2 == 0, false, static_cast<std::int64_t>(i % 6),
                                                  std::string("green"), false});
    s.edits->emplace(id, PortableDepthEdit{0.25, 0.75, 0.5f, 2.8f, 1.25f});
    s.crops->emplace(id, PhotoCropGeometry{0.1, 0.2, 0.9, 0.8, 1.5, 1, CropAspectLock::threeTwo()});
    s.selections->emplace(id, PortablePhotoSelection{PhotoSelectionState::selected, 2});
    s.whiteBalanceOverrides->emplace(id, ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 4800, 12});
    s.renderedWhiteBalanceOverrides->emplace(id, ShootingRenderedWhiteBalance{10, -5});
    LiveShootingPhotoAttributeMap map;
    // Picks the value by the same i % 2 as the group, so a photo's attribute and its group agree.
    map.set(uuid(20), s.attributes->at(0).values[i % 2].valueID);
    map.set(uuid(30), uuid(31 + i % 2));
    s.photoAttributes->emplace(id, map);
    s.attributeCaptureResidues->emplace(
        id, LiveShootingAttributeCaptureResidue{id, 6, {{"word", uuid(99)}}, "unknownAttributeOrValue"});
    // Ten numbers are set aside per photo, so version IDs do not collide: photo 2 gets 20 for the
    // original and 21 for the edit, whose parent is then 20.
    const auto original = version(id, 10 * i, true);
    const auto edit = version(id, 10 * i + 1, false);
    s.photoVersions->emplace(id, std::vector{original, edit});
    s.preferredVersionIDs->emplace(id, edit.versionID);
    ShootingDevelopSettings develop;
    develop.exposure = 0.5;
    develop.contrast = 10;
    develop.hsl.red.hue = 20;
    s.developSettings->emplace(id, develop);
    // A single trashed version is enough, and this list is not keyed by photo. The number 9999
    // stays clear of the live versions, whose numbers end in 0 or 1.
    if (i == 0)
      s.trashedPhotoVersions->push_back({version(id, 9999, false), at(5), true, original.versionID});
    s.photos.push_back(std::move(p));
  }
  // A cursor is stored under the ID of its group, or under "unassigned" when it has none, and its
  // groupID agrees with that key.
  s.selectionCursors = std::map<std::string, SessionSelectionCursor>{
      {uuid(10).string(), cursor(uuid(11), uuid(10))}, {"unassigned", cursor(uuid(12), std::nullopt)}};
  s.selectionComparisons =
      std::map<std::string, SessionComparisonDefinition>{{uuid(13).string(), comparison(uuid(13))}};
  s.selectedReferenceIDs = std::vector{uuid(40), uuid(41)};
  // One of the two selected references above, so the active one is always part of the selection.
  s.activeReferenceID = uuid(41);
  s.whiteBalance = ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 5200, -3};
  s.lastManualTemperatureKelvin = 5200;
  s.lastManualTint = -3;
  s.renderedWhiteBalance = ShootingRenderedWhiteBalance{5, 5};
  s.photoVersionsMigrationVersion = 1;
  s.favoritesMigrationVersion = 1;
  return s;
}

}  // namespace kelmora::fixture
