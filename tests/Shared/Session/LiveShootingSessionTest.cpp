// Guards the shooting file against silent data loss: a field that does not survive a write and read,
// an unstable or unsorted encoding, a required key that is quietly defaulted, absent and empty maps
// confused, or a record that can never be written again because of a non-finite number.
#include "Shared/Session/LiveShootingSessionText.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// The parsed tree sorts its keys by itself, so it is fit for changing and looking up fields but
// says nothing about the order in the written text.
nlohmann::json encodedObject(const LiveShootingSession& s) {
  auto text = encodeJson(s);
  EXPECT_TRUE(text) << text.error().description();
  return nlohmann::json::parse(*text);
}

// Takes an ordered_json because that type keeps the order of the text; the plain json type would
// sort the keys and make the check pass every time. It goes down through objects and arrays, so
// nested records are held to the same rule.
void expectKeysSorted(const nlohmann::ordered_json& j) {
  if (j.is_object()) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) {
      keys.push_back(k);
      expectKeysSorted(v);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  } else if (j.is_array()) {
    for (const auto& v : j) expectKeysSorted(v);
  }
}

// Equality of the records shows that no field is lost, and equality of the two texts shows that
// writing is stable. Both are needed: a field left out of the comparison could still differ in the
// text.
TEST(LiveShootingSession, FullShootingRoundTripIsByteStableAndSorted) {
  const auto shooting = fixture::fullShooting();
  const auto first = encodeJson(shooting);
  ASSERT_TRUE(first) << first.error().description();
  const auto decoded = decodeJson<LiveShootingSession>(*first);
  ASSERT_TRUE(decoded) << decoded.error().description();
  EXPECT_EQ(*decoded, shooting);
  EXPECT_EQ(*encodeJson(*decoded), *first);
  expectKeysSorted(nlohmann::ordered_json::parse(*first));

  // Every one of the 38 keys is written when every field is set.
  EXPECT_EQ(nlohmann::json::parse(*first).size(), 38u);
  // Optionals without a value are left out and not written as null. The fixture has some, such as
  // the second participant's person. The word is searched for in the whole text, so no fixture
  // string may contain it.
  EXPECT_EQ(first->find("null"), std::string::npos);
}

// One key is damaged per round, on a fresh copy. A missing key must be named by the path of the
// error, and null must be refused too: it stands for absent only where a field is optional.
TEST(LiveShootingSession, EachRequiredKeyIsRequired) {
  const auto base = encodedObject(fixture::fullShooting(1));
  for (const char* key : {"schemaVersion", "sessionID", "name", "createdAt", "updatedAt", "state",
                          "participants", "groups", "photos", "activeGroupGeneration"}) {
    auto missing = base;
    missing.erase(key);
    const auto r = decodeJson<LiveShootingSession>(missing.dump());
    ASSERT_FALSE(r) << key;
    EXPECT_EQ(r.error().kind, JsonErrorKind::missingKey) << key;
    EXPECT_EQ(r.error().path, key);

    auto null = base;
    null[key] = nullptr;
    EXPECT_FALSE(decodeJson<LiveShootingSession>(null.dump())) << key << " = null";
  }
}

TEST(LiveShootingSession, NullOptionalsReadAsAbsentAndUnknownKeysAreDropped) {
  auto object = encodedObject(fixture::fullShooting(1));
  for (const char* key :
       {"storage", "reviews", "crops", "lastManualTint", "activeReferenceID", "attributes"}) {
    object[key] = nullptr;
  }
  // Stands for a key this code does not know. It must not stop the read, and the rewritten file no
  // longer has it.
  object["futureField"] = {{"x", 1}};
  const auto decoded = decodeJson<LiveShootingSession>(object.dump());
  ASSERT_TRUE(decoded) << decoded.error().description();
  EXPECT_FALSE(decoded->storage);
  EXPECT_FALSE(decoded->reviews);
  EXPECT_FALSE(decoded->crops);
  EXPECT_FALSE(decoded->lastManualTint);
  EXPECT_FALSE(decoded->attributes);
  const auto rewritten = encodedObject(*decoded);
  for (const char* key : {"storage", "reviews", "crops", "futureField"})
    EXPECT_FALSE(rewritten.contains(key)) << key;
}

// The two states must differ in memory and also after a write and read, or an empty map would come
// back as absent and the record would change by being saved.
TEST(LiveShootingSession, PresentEmptyMapDiffersFromAbsent) {
  auto empty = fixture::fullShooting(0);
  empty.crops = std::map<std::string, PhotoCropGeometry>{};
  auto absent = empty;
  absent.crops.reset();
  EXPECT_NE(empty, absent);
  const auto back = decodeJson<LiveShootingSession>(*encodeJson(empty));
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->crops);
  EXPECT_TRUE(back->crops->empty());
}

TEST(LiveShootingSession, WrongKindsAndBadTextFailTheWholeRecord) {
  const auto base = encodedObject(fixture::fullShooting(1));
  // The maps are keyed by photo ID, so the cases below need a real one to reach an entry. The
  // lambdas hold it by reference, so it has to outlive the list of cases.
  const auto& firstPhoto = base["photos"][0]["photoID"].get<std::string>();
  // Puts exactly one defect into a healthy record. The defect must hit something that is there:
  // erasing a key that does not exist would leave the record readable and fail the case.
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> damage;
  };
  const Case cases[] = {
      {"state in other case", [](auto& j) { j["state"] = "Active"; }},
      {"schemaVersion as text", [](auto& j) { j["schemaVersion"] = "4"; }},
      {"malformed sessionID", [](auto& j) { j["sessionID"] = "not-a-uuid"; }},
      {"date without zone", [](auto& j) { j["createdAt"] = "2024-01-01 10:00"; }},
      {"unknown mediaType", [](auto& j) { j["photos"][0]["mediaType"] = "Photo"; }},
      {"photo lacks storageState", [](auto& j) { j["photos"][0].erase("storageState"); }},
      {"participant bad state", [](auto& j) { j["participants"][0]["connectionState"] = "Connected"; }},
      {"version bad editingState",
       [&](auto& j) { j["photoVersions"][firstPhoto][0]["editingState"] = "busy"; }},
      {"develop lacks hsl.magenta",
       [&](auto& j) { j["developSettings"][firstPhoto]["hsl"].erase("magenta"); }},
      {"storage unknown kind", [](auto& j) { j["storage"]["kind"] = "cloud"; }},
      {"residue lacks reason", [&](auto& j) { j["attributeCaptureResidues"][firstPhoto].erase("reason"); }},
      {"rendered lacks tintShift",
       [&](auto& j) { j["renderedWhiteBalanceOverrides"][firstPhoto].erase("tintShift"); }},
      {"white balance unknown mode", [](auto& j) { j["whiteBalance"]["mode"] = "auto"; }},
      {"depth edit lacks aperture", [&](auto& j) { j["edits"][firstPhoto].erase("aperture"); }},
  };
  // Every case damages its own copy, so defects do not add up. Only the refusal is checked, not
  // its kind: a single bad value, however deep, must fail the whole shooting.
  for (const auto& c : cases) {
    auto damaged = base;
    c.damage(damaged);
    EXPECT_FALSE(decodeJson<LiveShootingSession>(damaged.dump())) << c.name;
  }
}

TEST(LiveShootingSession, FutureSchemaVersionStillDecodes) {
  auto object = encodedObject(fixture::fullShooting(1));
  // One above the fixture's 4. The number is kept as read and not lowered to a known one.
  object["schemaVersion"] = 5;
  const auto decoded = decodeJson<LiveShootingSession>(object.dump());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->schemaVersion, 5);
}

TEST(LiveShootingSession, NonFiniteNumberFailsEncoding) {
  auto shooting = fixture::fullShooting(1);
  // nlohmann would write a NaN as null, and null reads back as absent here, so without an error
  // the value would vanish on the next load.
  shooting.lastManualTint = std::numeric_limits<double>::quiet_NaN();
  const auto r = encodeJson(shooting);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, JsonErrorKind::nonFinite);
  EXPECT_EQ(r.error().path, "lastManualTint");
}

// The file's text is written a photo and an entry at a time; it must be the bytes of the whole value.
TEST(LiveShootingSession, ShootingTextIsTheBytesOfTheWholeValue) {
  // Covers the joints of a piecewise writer: no photos, a map that is present and empty, and maps
  // that are absent altogether.
  auto emptyAndAbsent = fixture::fullShooting(0);
  emptyAndAbsent.crops = std::map<std::string, PhotoCropGeometry>{};
  emptyAndAbsent.reviews.reset();
  emptyAndAbsent.photoVersions.reset();
  auto onePhoto = fixture::fullShooting(1);
  // A slash, quotes, a line break and a two-byte character, so that escaping is the same in both
  // ways of writing.
  onePhoto.photos[0].filename = "a/b \"c\"\n\xC3\xA9";
  for (const auto& shooting : {fixture::fullShooting(), fixture::fullShooting(3), emptyAndAbsent, onePhoto}) {
    const auto text = encodeShootingText(shooting);
    ASSERT_TRUE(text) << text.error().description();
    EXPECT_EQ(*text, *encodeJson(shooting));
  }
  // A value that cannot be written fails with the same kind and path as the whole value does.
  auto photo = fixture::fullShooting(2);
  // The bad number sits in the second photo, so the path of the error has to carry the right index
  // although the photos are written one at a time.
  photo.photos[1].durationSeconds = std::numeric_limits<double>::infinity();
  auto entry = fixture::fullShooting(2);
  // A lone first byte of a two-byte character is not valid UTF-8, which gives a second kind of
  // failure beside the non-finite number.
  entry.photos[0].cameraModel = "\xC3";
  for (const auto& broken : {photo, entry}) {
    const auto text = encodeShootingText(broken);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, encodeJson(broken).error().kind);
    EXPECT_EQ(text.error().path, encodeJson(broken).error().path);
  }
}

// The fraction is cut and not rounded: .75 would round up to 1700000001, but 1700000000 is
// expected. A record with part seconds is therefore not equal to itself after a write and read.
TEST(LiveShootingSession, DatesKeepWholeSecondsOnly) {
  auto shooting = fixture::fullShooting(0);
  shooting.updatedAt = Date::fromSecondsSince1970(1700000000.75);
  const auto back = decodeJson<LiveShootingSession>(*encodeJson(shooting));
  ASSERT_TRUE(back);
  EXPECT_NE(*back, shooting);
  EXPECT_EQ(back->updatedAt, Date::fromSecondsSince1970(1700000000));
}

TEST(LiveShootingSession, PhotoEntryOperationsReachEveryPerPhotoMap) {
  auto shooting = fixture::fullShooting(2);
  const auto a = fixture::photoID(0);
  const auto b = fixture::photoID(1);
  std::size_t maps = 0;
  // Counts the maps that hold the photo. The fixture gives photo 0 an entry in each of them, so a
  // map left out of forEachPhotoMap, or one added without updating this test, changes the 11.
  LiveShootingSession::forEachPhotoMap(shooting, [&](auto& map) { maps += map && map->contains(a); });
  EXPECT_EQ(maps, 11u);

  // Works on a copy, as the untouched shooting is needed again below. The old key must be gone
  // from each map and the new one present.
  auto rekeyed = shooting;
  rekeyed.rekeyPhotoEntries(a, "new-id");
  LiveShootingSession::forEachPhotoMap(rekeyed, [&](auto& map) {
    EXPECT_FALSE(map->contains(a));
    EXPECT_TRUE(map->contains("new-id"));
  });
  // Versions and residues repeat the photo ID inside the value, so moving the key alone would
  // leave them pointing at the old photo.
  EXPECT_EQ(rekeyed.photoVersions->at("new-id")[0].photoID, "new-id");
  EXPECT_EQ(rekeyed.attributeCaptureResidues->at("new-id").photoID, "new-id");

  // Copying leaves the source entries in place. The ID inside a copied value must follow the new
  // key, and index 1 shows that this reaches beyond the first version.
  auto copied = shooting;
  copied.copyPhotoEntries(a, "copy");
  EXPECT_TRUE(copied.crops->contains(a));
  EXPECT_EQ(copied.crops->at("copy"), copied.crops->at(a));
  EXPECT_EQ(copied.photoVersions->at("copy")[1].photoID, "copy");

  // The result tells whether anything was removed, so the second removal of the same photo gives
  // false. With both photos gone the maps have no entries left and must turn absent.
  EXPECT_TRUE(shooting.removePhotoEntries(a));
  EXPECT_TRUE(shooting.removePhotoEntries(b));
  EXPECT_FALSE(shooting.removePhotoEntries(b));
  EXPECT_TRUE(shooting.photoIDsWithEntries().empty());
  LiveShootingSession::forEachPhotoMap(shooting,
                                       [&](auto& map) { EXPECT_FALSE(map) << "an emptied map is absent"; });
}

}  // namespace
}  // namespace kelmora
