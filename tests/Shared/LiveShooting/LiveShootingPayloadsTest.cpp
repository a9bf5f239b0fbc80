// Guards against live bodies that the phone cannot read back, bodies accepted half-decoded, and dates,
// identifiers or enumerations that slip through in a form the other end does not write.

#include "Shared/Json/JsonDocument.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"
#include "Shared/LiveShooting/LiveShootingMirrorRecords.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"
#include "Shared/LiveShooting/LiveShootingSessionPayloads.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

namespace kelmora {
namespace {

const UUID kSession = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const UUID kGroup = *UUID::parse("11111111-2222-3333-4444-555555555555");

template <class T>
T roundTrip(const T& value) {
  auto text = encodeJson(value);
  EXPECT_TRUE(text) << (text ? "" : text.error().message);
  auto decoded = decodeJson<T>(*text);
  EXPECT_TRUE(decoded) << *text;
  return decoded ? *decoded : T{};
}

LiveShootingPhotoHeaderPayload fullHeader() {
  LiveShootingPhotoHeaderPayload header;
  header.sessionID = kSession;
  header.filename = "IMG_0001.HEIC";
  header.byteCount = 7;
  header.createdAt = Date::fromSecondsSince1970(1'700'000'000);
  header.uti = "public.heic";
  header.sourceDeviceID = "phone";
  header.sourcePersonID = "person";
  header.sourceIdentity = "ABC/L0/001";
  header.requestedGroupID = kGroup;
  header.locksGroupAssignment = true;
  header.locksAttributeAssignment = true;
  header.photoAttributeAssignments = std::map<std::string, UUID>{{"not-a-uuid", kGroup}};
  header.attributeCatalogRevision = 3;
  header.ingestWithoutActivating = false;
  header.mediaType = ShootingMediaType::livePhoto;
  header.resourceRole = ShootingResourceRole::pairedVideo;
  header.resourceCount = 2;
  header.pairedOriginalFilename = "IMG_0001.MOV";
  header.durationSeconds = 1.5;
  header.captureCrop = PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 2, 1);
  return header;
}

TEST(LiveShootingPayloads, EveryRecordRoundTripsWithAllFieldsAndWithOptionalsAbsent) {
  LiveShootingSessionStatePayload announcement{
      kSession,  "",   LiveShootingLifecycle::ended, Date(), {}, {}, 0, 0, kSession,
      "Library", true, std::vector<UUID>{kGroup},    true};
  EXPECT_EQ(roundTrip(announcement), announcement);
  LiveShootingSessionStatePayload bare{kSession, "S", LiveShootingLifecycle::active, Date(), {}, {}, 4, 2};
  EXPECT_EQ(roundTrip(bare), bare);
  LiveShootingParticipantStatePayload participants{
      kSession,
      2,
      {{"a", "p", "A", LiveShootingConnectionState::connected},
       {"b", std::nullopt, "B", LiveShootingConnectionState::disconnected}}};
  EXPECT_EQ(roundTrip(participants), participants);
  LiveShootingAttributeCatalogPayload catalog{
      kSession,
      9,
      {{kGroup, "Gruppe", 0, LiveShootingAttributeRole::legacyGroup, {{kSession, "A", 1, kGroup}}}}};
  EXPECT_EQ(roundTrip(catalog), catalog);
  LiveShootingActiveAttributesPayload active{kSession, "dev", 3, {{"x", kGroup}}, 2};
  EXPECT_EQ(roundTrip(active), active);
  LiveShootingAddAttributeValueRequestPayload add{kSession, kGroup, "", kSession};
  EXPECT_EQ(roundTrip(add), add);
  LiveShootingPendingAttributeValue pending{kSession, kGroup, kSession, "v"};
  EXPECT_EQ(roundTrip(pending), pending);
  EXPECT_EQ(roundTrip(fullHeader()), fullHeader());
  LiveShootingPhotoResultPayload result{kSession,         "k",     "id",   LiveShootingPhotoAck::staged,
                                        "resourceStored", "Shoot", kGroup, "G"};
  EXPECT_EQ(roundTrip(result), result);
}

TEST(LiveShootingPayloads, OutputUsesUpperCaseUUIDsWholeSecondsAndOmitsAbsentMembers) {
  LiveShootingActiveGroupPayload payload{kSession, std::nullopt, std::nullopt, 5};
  auto text = encodeJson(payload);
  ASSERT_TRUE(text);
  EXPECT_EQ(nlohmann::json::parse(*text),
            nlohmann::json::parse(R"({"sessionID":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
                                      "activeGroupGeneration":5})"));
  LiveShootingSessionStatePayload state{
      kSession, "", LiveShootingLifecycle::ended, Date::fromSecondsSince1970(0.75), {}, {}, 0, 0};
  state.activeLibrarySessionIDs = std::vector<UUID>{};
  auto stateText = encodeJson(state);
  ASSERT_TRUE(stateText);
  const auto j = nlohmann::json::parse(*stateText);
  EXPECT_EQ(j["createdAt"], "1970-01-01T00:00:00Z");
  EXPECT_TRUE(j["activeLibrarySessionIDs"].is_array());
  EXPECT_FALSE(j.contains("libraryID"));
}

struct BadBody {
  const char* name;
  std::function<bool(const std::string&)> decodes;
  std::string body;
};

template <class T>
std::function<bool(const std::string&)> decoder() {
  return [](const std::string& body) { return decodeJson<T>(body).has_value(); };
}

TEST(LiveShootingPayloads, BadBodiesFailWholeAndGoodVariantsDecode) {
  const std::string s = R"("sessionID":"6f9619ff-8b86-d011-b42d-00c04fc964ff")";
  const std::string header = s + R"(,"filename":"a.jpg","sourceDeviceID":"d","sourceIdentity":"i")";
  const std::string state = s + R"(,"name":"n","activeGroupGeneration":0,"participantCount":0)";
  const BadBody accepted[] = {
      {"lower-case uuid, unknown key", decoder<LiveShootingActiveGroupRequestPayload>(),
       "{" + s + R"(,"x":1})"},
      {"null optional", decoder<LiveShootingActiveGroupRequestPayload>(),
       "{" + s + R"(,"activeGroupID":null})"},
      {"join without person", decoder<LiveShootingJoinPayload>(),
       "{" + s + R"(,"sourceDeviceID":"d","displayName":"n","personID":null})"},
      {"assignments key not a uuid", decoder<LiveShootingActiveAttributesRequestPayload>(),
       "{" + s + R"(,"catalogRevision":1,"assignments":{"zzz":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}})"},
      {"byteCount zero", decoder<LiveShootingPhotoHeaderPayload>(),
       "{" + header + R"(,"byteCount":0,"createdAt":"2024-05-17T08:09:10Z"})"},
      {"offset date", decoder<LiveShootingPhotoHeaderPayload>(),
       "{" + header + R"(,"byteCount":1,"createdAt":"2024-05-17T08:09:10+02:00"})"},
  };
  for (const auto& c : accepted) EXPECT_TRUE(c.decodes(c.body)) << c.name;

  const BadBody refused[] = {
      {"not an object", decoder<LiveShootingCreateGroupRequestPayload>(), "[]"},
      {"missing name", decoder<LiveShootingCreateGroupRequestPayload>(), "{" + s + "}"},
      {"null required", decoder<LiveShootingCreateGroupRequestPayload>(), "{" + s + R"(,"name":null})"},
      {"braced uuid", decoder<LiveShootingCreateGroupRequestPayload>(),
       R"({"sessionID":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","name":"n"})"},
      {"join display name missing", decoder<LiveShootingJoinPayload>(),
       "{" + s + R"(,"sourceDeviceID":"d"})"},
      {"unknown state", decoder<LiveShootingSessionStatePayload>(),
       "{" + state + R"(,"state":"paused","createdAt":"2024-05-17T08:09:10Z"})"},
      {"fractional date", decoder<LiveShootingSessionStatePayload>(),
       "{" + state + R"(,"state":"active","createdAt":"2024-05-17T08:09:10.5Z"})"},
      {"one bad participant", decoder<LiveShootingParticipantStatePayload>(),
       "{" + s +
           R"(,"participantCount":1,"participants":[{"deviceID":"d","displayName":"n","connectionState":"gone"}]})"},
      {"unknown role", decoder<LiveShootingAttributeWire>(),
       R"({"attributeID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","displayName":"a","sortOrder":0,"role":"x","values":[]})"},
      {"fractional integer", decoder<LiveShootingActiveGroupPayload>(),
       "{" + s + R"(,"activeGroupGeneration":2.5})"},
      {"assignments missing", decoder<LiveShootingActiveAttributesRequestPayload>(),
       "{" + s + R"(,"catalogRevision":1})"},
      {"assignment value not a uuid", decoder<LiveShootingActiveAttributesRequestPayload>(),
       "{" + s + R"(,"catalogRevision":1,"assignments":{"a":"b"}})"},
      {"negative byteCount", decoder<LiveShootingPhotoHeaderPayload>(),
       "{" + header + R"(,"byteCount":-1,"createdAt":"2024-05-17T08:09:10Z"})"},
      {"header date with fraction", decoder<LiveShootingPhotoHeaderPayload>(),
       "{" + header + R"(,"byteCount":1,"createdAt":"2024-05-17T08:09:10.250Z"})"},
      {"header date without zone", decoder<LiveShootingPhotoHeaderPayload>(),
       "{" + header + R"(,"byteCount":1,"createdAt":"2024-05-17T08:09:10"})"},
      {"unknown media type", decoder<LiveShootingPhotoHeaderPayload>(),
       "{" + header + R"(,"byteCount":1,"createdAt":"2024-05-17T08:09:10Z","mediaType":"gif"})"},
      {"unknown ack", decoder<LiveShootingPhotoResultPayload>(),
       "{" + s + R"(,"photoID":"p","sourceIdentity":"i","result":"ok","reason":"r"})"},
      {"pending value missing name", decoder<LiveShootingPendingAttributeValue>(),
       "{" + s +
           R"(,"attributeID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","valueID":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})"},
  };
  for (const auto& c : refused) EXPECT_FALSE(c.decodes(c.body)) << c.name;
}

TEST(LiveShootingPhotoTransferRecords, HeaderConstructorStoresTheCropNormalisedAndDropsTheIdentityCrop) {
  auto header = fullHeader();
  header.captureCrop = PhotoCropGeometry::edges(0, 0, 1, 1, 0, 4);
  EXPECT_FALSE(LiveShootingPhotoHeaderPayload::make(header).captureCrop);
  header.captureCrop = PhotoCropGeometry::edges(0.2, 0.2, 0.8, 0.8, 0, 5);
  EXPECT_EQ(LiveShootingPhotoHeaderPayload::make(header).captureCrop->rotationQuarterTurns, 1);
}

TEST(LiveShootingPhotoTransferRecords, GroupIntentFollowsLockThenIngestThenActiveGroup) {
  LiveShootingPhotoHeaderPayload header;
  EXPECT_EQ(LivePhotoGroupIntent::from(header), LivePhotoGroupIntent::activeCapture());
  header.ingestWithoutActivating = true;
  header.requestedGroupID = kGroup;
  EXPECT_EQ(LivePhotoGroupIntent::from(header), LivePhotoGroupIntent::explicitGroup(std::nullopt));
  header.locksGroupAssignment = true;
  EXPECT_EQ(LivePhotoGroupIntent::from(header), LivePhotoGroupIntent::explicitGroup(kGroup));
  header.requestedGroupID.reset();
  EXPECT_EQ(LivePhotoGroupIntent::from(header), LivePhotoGroupIntent::explicitGroup(std::nullopt));
}

TEST(LiveShootingPhotoTransferRecords, ConfirmedFillsTrimmedNamesAndDropsBlankOrMissingGroups) {
  LiveShootingSession session;
  session.name = "  Wedding \n";
  session.groups = {{kGroup, " Ceremony ", Date(), 0, {}}, {kSession, "   ", Date(), 1, {}}};
  LiveShootingPhoto photo;
  LiveShootingPhotoResultPayload base{kSession,    "p",     "i",      LiveShootingPhotoAck::received,
                                      "committed", "stale", kSession, "stale"};
  photo.groupID = kGroup;
  auto confirmed = base.confirmed(session, photo);
  EXPECT_EQ(confirmed.shootingName, "Wedding");
  EXPECT_EQ(confirmed.assignedGroupID, kGroup);
  EXPECT_EQ(confirmed.assignedGroupName, "Ceremony");
  photo.groupID = kSession;  // blank name
  EXPECT_FALSE(base.confirmed(session, photo).assignedGroupID);
  photo.groupID = UUID::random();  // deleted group
  EXPECT_FALSE(base.confirmed(session, photo).assignedGroupName);
  session.name = " ";
  EXPECT_FALSE(base.confirmed(session, photo).shootingName);
}

}  // namespace
}  // namespace kelmora
