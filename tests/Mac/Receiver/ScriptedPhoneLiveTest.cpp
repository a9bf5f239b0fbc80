// Guards the scripted phone's live-shooting speech that the live receiver tests rely on: requests and photo
// frames a computer would not decode or would cut differently, Live Photo halves that do not name each
// other, stale pushes that overwrite newer state, and scripts that return before the answer they wait for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>

#include "Platform/Network/TlsConnection.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/FrameParser.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Network/LoopbackServer.hpp"
#include "tests/Support/Network/PhoneTestServer.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

using Frame = FrameParser::Frame;
using Bytes = std::vector<std::uint8_t>;

using PhoneServer = testing::PhoneTestServer;

// Byte i is (i * 131 + seed) mod 256, so the default seed gives 7, 138, 13 and so on. As 131 is
// odd, the sequence runs through all 256 values before it repeats, so chunks joined in the wrong
// order or cut at the wrong place show up as different bytes unless the shift is a multiple of
// 256.
Bytes pattern(std::size_t size, std::uint8_t seed = 7) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + seed) & 0xff);
  return bytes;
}

// A payload that does not decode fails the test with its text in the message, but the caller still
// gets a default T. The test then runs on, and its own comparisons fail, instead of reading an
// empty result. T must therefore be default constructible.
template <class T>
T decoded(const Frame& frame) {
  auto record = decodeLinkPayload<T>(frame.payload);
  EXPECT_TRUE(record.has_value()) << payloadText(frame.payload);
  return record.value_or(T{});
}

// Header, the chunks joined, and whether a completion closed them; the frames are consumed.
struct SentPhoto {
  LiveShootingPhotoHeaderPayload header;
  Bytes bytes;
  std::size_t chunks = 0;
};
// The caller has to know how many chunks to expect: the two further frames are the header and the
// completion. With a chunk size of 3, a body of 7 bytes goes as 3 + 3 + 1, so chunks is 3 and five
// frames are read. A wrong count also spoils the next call, since the frames come off one stream.
SentPhoto readPhoto(PhoneServer& server, std::size_t chunks) {
  auto frames = server.read(chunks + 2);
  SentPhoto photo;
  EXPECT_EQ(frames.size(), chunks + 2);
  // EXPECT_EQ does not stop the function, and front() and back() on an empty vector are undefined,
  // so a wrong count has to leave here. The caller gets an empty photo.
  if (frames.size() != chunks + 2) return photo;
  EXPECT_EQ(frames.front().type, MessageType::liveShootingPhotoHeader);
  photo.header = decoded<LiveShootingPhotoHeaderPayload>(frames.front());
  // Runs over the indices 1 to size - 2, leaving out header and completion. For an empty body
  // there are two frames, 1 + 1 < 2 is false, and no chunk is looked at.
  for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
    EXPECT_EQ(frames[i].type, MessageType::liveShootingPhotoChunk);
    photo.bytes.insert(photo.bytes.end(), frames[i].payload.begin(), frames[i].payload.end());
    ++photo.chunks;
  }
  EXPECT_EQ(frames.back().type, MessageType::liveShootingPhotoComplete);
  return photo;
}

TEST(ScriptedPhoneLive, JoinAndRequestsDecodeAsTheComputerReadsThem) {
  PhoneServer server;
  ScriptedPhone::Options options;
  options.deviceID = "PHONE-A";
  options.deviceName = "Anna";
  options.personID = "P-1";
  auto phone = server.connectPhone(options);
  const auto shooting = UUID::random();
  const auto group = UUID::random();
  const auto attribute = UUID::random();
  const auto value = UUID::random();

  ASSERT_TRUE(phone->joinShooting(shooting));
  ASSERT_TRUE(phone->requestActiveGroup(shooting, group));
  ASSERT_TRUE(phone->requestActiveGroup(shooting, std::nullopt));
  // The spaces around the name are deliberate: the phone must pass on what was typed, and the
  // check below compares the decoded name with them still in place.
  ASSERT_TRUE(phone->requestCreateGroup(shooting, "  Ceremony "));
  ASSERT_TRUE(phone->requestActiveAttributes(shooting, 3, {{attribute.string(), value}}));
  // Called without an ID for the new value, the phone makes one up, sends it as clientValueID and
  // returns it. The comparison with *proposed below ties the returned ID to the one in the frame.
  const auto proposed = phone->requestAddAttributeValue(shooting, attribute, "Bride");
  ASSERT_TRUE(proposed.has_value());
  const auto chosen = UUID::random();
  // An ID given by the caller is used as it stands, both in the return value and in the seventh
  // frame.
  EXPECT_EQ(phone->requestAddAttributeValue(shooting, attribute, "Groom", chosen), chosen);

  // One frame for each of the seven requests above, in the order of the calls, which is what the
  // indices below rely on. The count is asserted because a shorter vector would be indexed past
  // its end.
  auto frames = server.read(7);
  ASSERT_EQ(frames.size(), 7u);
  EXPECT_EQ(frames[0].type, MessageType::joinLiveShootingSession);
  EXPECT_EQ(decoded<LiveShootingJoinPayload>(frames[0]),
            (LiveShootingJoinPayload{shooting, "PHONE-A", "P-1", "Anna"}));
  EXPECT_EQ(frames[1].type, MessageType::requestLiveShootingActiveGroup);
  EXPECT_EQ(decoded<LiveShootingActiveGroupRequestPayload>(frames[1]),
            (LiveShootingActiveGroupRequestPayload{shooting, group}));
  // Asking for no active group leaves the member out rather than sending an empty text.
  EXPECT_EQ(payloadText(frames[2].payload).find("activeGroupID"), std::string_view::npos);
  EXPECT_EQ(decoded<LiveShootingActiveGroupRequestPayload>(frames[2]).activeGroupID, std::nullopt);
  EXPECT_EQ(frames[3].type, MessageType::requestLiveShootingCreateGroup);
  EXPECT_EQ(decoded<LiveShootingCreateGroupRequestPayload>(frames[3]).name, "  Ceremony ");
  EXPECT_EQ(frames[4].type, MessageType::requestLiveShootingActiveAttributes);
  const auto active = decoded<LiveShootingActiveAttributesRequestPayload>(frames[4]);
  EXPECT_EQ(active.catalogRevision, 3);
  EXPECT_EQ(active.assignments, (LiveShootingAssignmentMap{{attribute.string(), value}}));
  EXPECT_EQ(frames[5].type, MessageType::requestLiveShootingAddAttributeValue);
  EXPECT_EQ(decoded<LiveShootingAddAttributeValueRequestPayload>(frames[5]),
            (LiveShootingAddAttributeValueRequestPayload{shooting, attribute, "Bride", *proposed}));
  EXPECT_EQ(decoded<LiveShootingAddAttributeValueRequestPayload>(frames[6]).clientValueID, chosen);
}

TEST(ScriptedPhoneLive, PhotosAreFramedWithTheirCaptureAndLivePhotoHalvesShareOneIdentity) {
  PhoneServer server;
  ScriptedPhone::Options options;
  options.deviceID = "PHONE-A";
  // Small enough that bodies of a few bytes take several chunks. The chunk counts given to
  // readPhoto below follow from it: 4 bytes go as 3 + 1, 5 bytes as 3 + 2, and 1 byte as a single
  // chunk.
  options.chunkSize = 3;
  auto phone = server.connectPhone(options);
  const auto shooting = UUID::random();
  const auto group = UUID::random();
  const LiveShootingAssignmentMap values{{UUID::random().string(), UUID::random()}};

  // Chunk boundaries: none for an empty body, an exact multiple, and a short last chunk.
  const struct {
    std::size_t size;
    std::size_t chunks;
  } cases[] = {{0, 0}, {6, 2}, {7, 3}};
  // The cases are 0 bytes with no chunk, 6 as 3 + 3 and 7 as 3 + 3 + 1. A sender that added an
  // empty chunk after an exact multiple would put a chunk where readPhoto expects the completion.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const auto bytes = pattern(c.size);
    ASSERT_TRUE(phone->sendLivePhoto(phone->makeLiveHeader(shooting, "IMG_1.JPG", bytes.size()), bytes));
    const auto sent = readPhoto(server, c.chunks);
    EXPECT_EQ(sent.bytes, bytes);
    EXPECT_EQ(sent.header.byteCount, c.size);
  }

  // A locked capture and a crop travel in the header; a crop is sent normalised, the full frame not at all.
  ScriptedPhone::CaptureSnapshot capture;
  capture.locksGroup = true;
  capture.groupID = group;
  // Setting the attributes is enough to lock them: the header below has locksAttributeAssignment
  // true, while the capture without attributes further down leaves that member out altogether.
  capture.attributes = values;
  capture.catalogRevision = 4;
  // The 5 quarter turns are one full turn and one more, so the normalised crop in the header must
  // say 1. Sending the crop as given would fail both the comparison with normalized() and the
  // check of the turns.
  const auto crop = PhotoCropGeometry::edges(0.1, 0.2, 0.9, 0.8, 0, 5);
  const auto still = pattern(4);
  ASSERT_TRUE(
      phone->sendLivePhoto(phone->makeLiveHeader(shooting, "IMG_2.JPG", 4, "ID-2", capture, crop), still));
  const auto pinned = readPhoto(server, 2).header;
  EXPECT_EQ(pinned.sourceIdentity, "ID-2");
  EXPECT_EQ(pinned.sourceDeviceID, "PHONE-A");
  EXPECT_EQ(pinned.locksGroupAssignment, true);
  EXPECT_EQ(pinned.requestedGroupID, group);
  EXPECT_EQ(pinned.locksAttributeAssignment, true);
  EXPECT_EQ(pinned.photoAttributeAssignments, values);
  EXPECT_EQ(pinned.attributeCatalogRevision, 4);
  EXPECT_EQ(pinned.captureCrop, crop.normalized());
  EXPECT_EQ(pinned.captureCrop->rotationQuarterTurns, 1);
  // Holds only if createdAt has no fraction of a second, as wholeSeconds() would otherwise change
  // it.
  EXPECT_EQ(pinned.createdAt, pinned.createdAt.wholeSeconds());

  ScriptedPhone::CaptureSnapshot noGroup;
  // A lock without a group is a choice of its own and differs from no lock: the header must carry
  // the flag as true and leave out the group ID, so that the two stay apart for the reader.
  noGroup.locksGroup = true;  // locked into no group
  // The whole frame without rotation says nothing about a crop, so captureCrop must be absent
  // rather than hold edges of 0 and 1.
  const auto full = PhotoCropGeometry::edges(0, 0, 1, 1, 0, 0);
  ASSERT_TRUE(phone->sendLivePhoto(phone->makeLiveHeader(shooting, "IMG_3.JPG", 1, "ID-3", noGroup, full),
                                   pattern(1)));
  const auto unpinned = readPhoto(server, 1).header;
  EXPECT_EQ(unpinned.locksGroupAssignment, true);
  EXPECT_EQ(unpinned.requestedGroupID, std::nullopt);
  EXPECT_EQ(unpinned.locksAttributeAssignment, std::nullopt);
  EXPECT_EQ(unpinned.captureCrop, std::nullopt);

  // A Live Photo: the still then the video, one identity and capture, each naming the other.
  const auto video = pattern(5, 99);
  // The header is made with a size of 0 because one header serves both halves. The pair call has
  // to put in each half's own size, checked below as 4 for the still and 5 for the video.
  ASSERT_TRUE(phone->sendLivePhotoPair(phone->makeLiveHeader(shooting, "IMG_4.HEIC", 0, "ID-4", capture),
                                       still, "IMG_4.MOV", video, 1.5));
  // Both halves take two chunks, 3 + 1 and 3 + 2. The still must be read first, as the frames
  // arrive in the order they were sent.
  const auto first = readPhoto(server, 2);
  const auto second = readPhoto(server, 2);
  EXPECT_EQ(first.bytes, still);
  EXPECT_EQ(second.bytes, video);
  EXPECT_EQ(first.header.byteCount, 4u);
  EXPECT_EQ(second.header.byteCount, 5u);
  EXPECT_EQ(first.header.sourceIdentity, "ID-4");
  EXPECT_EQ(second.header.sourceIdentity, "ID-4");
  EXPECT_EQ(first.header.mediaType, ShootingMediaType::livePhoto);
  EXPECT_EQ(second.header.mediaType, ShootingMediaType::livePhoto);
  EXPECT_EQ(first.header.effectiveResourceRole(), ShootingResourceRole::primary);
  EXPECT_EQ(second.header.resourceRole, ShootingResourceRole::pairedVideo);
  EXPECT_EQ(first.header.resourceCount, 2);
  EXPECT_EQ(second.header.resourceCount, 2);
  EXPECT_EQ(first.header.pairedOriginalFilename, "IMG_4.MOV");
  EXPECT_EQ(second.header.filename, "IMG_4.MOV");
  EXPECT_EQ(second.header.pairedOriginalFilename, "IMG_4.HEIC");
  // The length belongs to the video alone; the still must not carry the 1.5 seconds given for the
  // pair.
  EXPECT_EQ(first.header.durationSeconds, std::nullopt);
  EXPECT_EQ(second.header.durationSeconds, 1.5);
  EXPECT_EQ(second.header.requestedGroupID, group);
  EXPECT_EQ(second.header.photoAttributeAssignments, values);
}

TEST(ScriptedPhoneLive, PushesAreMirroredAndStaleOnesDoNotOverwriteNewerState) {
  PhoneServer server;
  ScriptedPhone::Options options;
  options.deviceID = "PHONE-A";
  // With this off, a push that decodes goes into the mirrored state and is not queued as a frame
  // as well. That is why pending() can be expected to hold a single frame below.
  options.keepLivePushes = false;
  auto phone = server.connectPhone(options);
  const auto shooting = UUID::random();
  const auto groupA = UUID::random();
  const auto groupB = UUID::random();
  const auto attribute = UUID::random();
  const auto value = UUID::random();

  // The announcement uses the same message type as a shooting's state but has a session ID of its
  // own. It names the shooting only in its list of active ones, so taking it for a shooting would
  // leave two entries in the mirror.
  LiveShootingSessionStatePayload announcement;
  announcement.sessionID = UUID::random();
  announcement.createdAt = Date::fromSecondsSince1970(0);
  announcement.activeLibrarySessionIDs = std::vector<UUID>{shooting};
  announcement.announcesActiveLibrary = true;
  LiveShootingSessionStatePayload state;
  state.sessionID = shooting;
  state.name = "Wedding";
  state.state = LiveShootingLifecycle::active;
  state.createdAt = Date::fromSecondsSince1970(1700000000);
  server.push(MessageType::liveShootingSessionState, announcement);
  server.push(MessageType::liveShootingSessionState, state);
  server.push(MessageType::liveShootingActiveGroup, LiveShootingActiveGroupPayload{shooting, groupA, "A", 5});
  // Generation 4 arrives after generation 5 and has to be dropped, so group A stays the active
  // one.
  server.push(MessageType::liveShootingActiveGroup, LiveShootingActiveGroupPayload{shooting, groupB, "B", 4});
  LiveShootingAttributeCatalogPayload catalog{shooting, 3, {}};
  catalog.attributes.push_back({attribute, "Who", 0, std::nullopt, {{value, "Bride", 0, std::nullopt}}});
  server.push(MessageType::liveShootingAttributeCatalog, catalog);
  // Revision 2 after revision 3, and empty: if it were taken, the attribute and its value would
  // vanish from the mirror.
  server.push(MessageType::liveShootingAttributeCatalog,
              LiveShootingAttributeCatalogPayload{shooting, 2, {}});
  server.push(MessageType::liveShootingGroupCatalog,
              LiveShootingGroupCatalogPayload{shooting, {{groupA, "A"}, {groupB, "B"}}});
  server.push(MessageType::liveShootingActiveAttributes,
              LiveShootingActiveAttributesPayload{shooting, "PHONE-A", 3, {{attribute.string(), value}}, 1});
  // Another phone's capture values reach every phone; they are not this phone's own.
  server.push(MessageType::liveShootingActiveAttributes,
              LiveShootingActiveAttributesPayload{shooting, "PHONE-B", 3, {}, 7});
  server.push(MessageType::liveShootingParticipantState,
              LiveShootingParticipantStatePayload{shooting, 1, {{"PHONE-A", std::nullopt, "Anna", {}}}});
  // A lone brace is not complete JSON. It goes out as a ready frame because push takes payload
  // records, which would encode properly.
  server.send(FrameCodec::encode(MessageType::liveShootingActiveGroup, Bytes{'{'}).value());

  // Ten pushes that decode and the broken one make 11. Stale pushes count too, so the wait ends
  // only after they have been handled; checking earlier could pass simply because the older state
  // had not arrived yet.
  ASSERT_TRUE(
      phone->waitForLiveState([](const auto& live) { return live.pushes + live.undecodedPushes == 11; }));
  const auto live = phone->liveState();
  EXPECT_EQ(live.announcement, announcement);
  ASSERT_EQ(live.shootings.size(), 1u);  // the announcement is not taken for a shooting
  EXPECT_EQ(live.shootings.at(shooting), state);
  EXPECT_EQ(live.activeGroups.at(shooting), (LiveShootingMirroredGroup{shooting, groupA, "A", 5}));
  EXPECT_EQ(live.attributeCatalogs.at(shooting), catalog);
  EXPECT_EQ(live.groupCatalogs.at(shooting).groups.size(), 2u);
  EXPECT_EQ(live.participants.at(shooting).participants.at(0).displayName, "Anna");
  EXPECT_EQ(live.undecodedPushes, 1u);
  // Decoded pushes are not kept as frames here; the broken one stays for a look.
  const auto pending = phone->pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].type, MessageType::liveShootingActiveGroup);
  // Counts what arrived by type, whatever became of it: generation 5, the stale generation 4 and
  // the broken frame.
  EXPECT_EQ(phone->receivedCount(MessageType::liveShootingActiveGroup), 3u);

  // A capture pins what was pushed last; a later group of the same generation replaces the copy.
  auto capture = phone->captureSnapshot(shooting);
  EXPECT_TRUE(capture.locksGroup);
  EXPECT_EQ(capture.groupID, groupA);
  // These are the values pushed for PHONE-A. The later push for PHONE-B had an empty map, which
  // would show here if the device ID were ignored.
  EXPECT_EQ(capture.attributes, (LiveShootingAssignmentMap{{attribute.string(), value}}));
  EXPECT_EQ(capture.catalogRevision, 3);
  // Generation 5 again, now with no group. An equal generation replaces the copy and only a lower
  // one is dropped, so a rule that accepted only higher ones would leave group A in place and the
  // wait below would run out.
  server.push(MessageType::liveShootingActiveGroup,
              LiveShootingActiveGroupPayload{shooting, std::nullopt, {}, 5});
  ASSERT_TRUE(
      phone->waitForLiveState([&](const auto& s) { return !s.activeGroups.at(shooting).activeGroupID; }));
  capture = phone->captureSnapshot(shooting);
  // Still locked: the phone knows that no group is active, which differs from the shooting below
  // about which it has heard nothing.
  EXPECT_TRUE(capture.locksGroup);
  EXPECT_EQ(capture.groupID, std::nullopt);
  // Nothing pushed for a shooting: nothing pinned.
  const auto other = phone->captureSnapshot(UUID::random());
  EXPECT_FALSE(other.locksGroup);
  EXPECT_FALSE(other.attributes.has_value());
}

TEST(ScriptedPhoneLive, ScriptsWaitForTheComputersAnswers) {
  PhoneServer server;
  ScriptedPhone::Options options;
  // The spaces are part of the test: the computer's list names PHONE-A without them, so join()
  // finds itself in it only if the phone trims its ID.
  options.deviceID = " PHONE-A ";
  options.wait = server.waitHook();
  auto phone = server.connectPhone(options);
  const auto shooting = UUID::random();
  LiveShootingPhotoHeaderPayload header;
  Bytes received;
  // The handler keeps header and received from one frame to the next, so it can follow one photo
  // at a time, in the order header, chunks, completion.
  server.respond([&](const Frame& frame) {
    if (frame.type == MessageType::joinLiveShootingSession) {
      // A list without this phone first (another phone's join), then the one that names it.
      server.pushNow(MessageType::liveShootingParticipantState,
                     LiveShootingParticipantStatePayload{shooting, 1, {{"PHONE-B", std::nullopt, "Bo", {}}}});
      server.pushNow(
          MessageType::liveShootingParticipantState,
          LiveShootingParticipantStatePayload{
              shooting, 2, {{"PHONE-B", std::nullopt, "Bo", {}}, {"PHONE-A", std::nullopt, "Anna", {}}}});
    } else if (frame.type == MessageType::liveShootingPhotoHeader) {
      header = decodeLinkPayload<LiveShootingPhotoHeaderPayload>(frame.payload).value();
      // Each photo starts empty. Without this the 307200 bytes of ID-9 would still be there when
      // ID-10 is counted.
      received.clear();
    } else if (frame.type == MessageType::liveShootingPhotoChunk) {
      received.insert(received.end(), frame.payload.begin(), frame.payload.end());
    } else if (frame.type == MessageType::liveShootingPhotoComplete) {
      LiveShootingPhotoResultPayload result;
      result.sessionID = header.sessionID;
      result.photoID = LiveShootingPhotoIdentity::photoID(header.sessionID, "PHONE-A", header.sourceIdentity);
      result.sourceIdentity = header.sourceIdentity;
      // Judged by size alone: ID-9 brings all of its 307200 bytes and is received, while ID-10
      // announces 7, brings 6 and fails as incomplete.
      result.result =
          received.size() == header.byteCount ? LiveShootingPhotoAck::received : LiveShootingPhotoAck::failed;
      result.reason = received.size() == header.byteCount ? "committed" : "incomplete";
      server.pushNow(MessageType::liveShootingPhotoResult, result);
    }
  });

  const auto list = phone->join(shooting);
  ASSERT_TRUE(list.has_value());
  // A count of 2 shows that join() passed over the first list, which had one participant and did
  // not name this phone.
  EXPECT_EQ(list->participantCount, 2);

  const auto bytes = pattern(300 * 1024);
  const auto result =
      phone->commitLivePhoto(phone->makeLiveHeader(shooting, "IMG_9.JPG", bytes.size(), "ID-9"), bytes);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->result, LiveShootingPhotoAck::received);
  EXPECT_EQ(result->sourceIdentity, "ID-9");
  // Has to be compared before the next photo, whose header clears received.
  EXPECT_EQ(received, bytes);

  // A photo cut short by hand: header and part of the bytes, then the completion.
  ASSERT_TRUE(phone->sendLivePhotoHeader(phone->makeLiveHeader(shooting, "IMG_10.JPG", 7, "ID-10")));
  ASSERT_TRUE(phone->sendLivePhotoChunk(pattern(6)));
  ASSERT_TRUE(phone->sendLivePhotoComplete());
  const auto cut = phone->waitForPhotoResult();
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->reason, "incomplete");
  // Each result is handed out once: commitLivePhoto took the one for ID-9 and the wait above the
  // one for ID-10, so nothing is left.
  EXPECT_FALSE(phone->waitForPhotoResult(std::chrono::milliseconds(20)).has_value());
  // A join nobody answers gives up after its bound, even when an earlier list named this phone.
  const auto other = UUID::random();
  server.pushNow(MessageType::liveShootingParticipantState,
                 LiveShootingParticipantStatePayload{other, 1, {{"PHONE-A", std::nullopt, "Anna", {}}}});
  // Makes sure the early list has been mirrored before the join starts; otherwise it could arrive
  // during the join and count as its answer.
  ASSERT_TRUE(phone->waitForLiveState([&](const auto& live) { return live.participants.contains(other); }));
  // The handler above does react to this join, but with lists for the first shooting. Those must
  // not satisfy a join of another one.
  EXPECT_FALSE(phone->join(other, std::chrono::milliseconds(50)).has_value());
}

// The command-line phone against a computer that accepts everything but photos named "bad*"; returns the
// tool's exit status and output, and the frames the computer got.
struct CommandRun {
  testing::ProcessResult process;
  std::vector<Frame> received;
};
CommandRun runPhoneCommand(const std::vector<std::string>& arguments, const UUID& shooting) {
  PhoneServer server;
  std::vector<std::string> argv{(test::buildDirectory() / "phone").string(),
                                "--port",
                                std::to_string(server.endpoint().port),
                                "--device-id",
                                "PHONE-CLI",
                                "--token",
                                "T-1",
                                "--linger",
                                "0"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // runProcess blocks until the tool ends, and the tool needs this thread to accept it and answer,
  // so it runs on a thread of its own. Its 20 seconds are shorter than the 30 allowed below, so a
  // tool that hangs reaches its own limit first.
  auto child =
      std::async(std::launch::async, [argv] { return testing::runProcess(argv, std::chrono::seconds(20)); });
  CommandRun run;
  LiveShootingPhotoHeaderPayload header;
  const bool accepted = server.acceptPhone([&](const Frame& frame) {
    // Recorded before any answer is sent, so the list holds the frames in the order they came,
    // including those that get no answer here.
    run.received.push_back(frame);
    if (frame.type == MessageType::hello) {
      HelloAckPayload ack;
      ack.deviceName = "Studio";
      ack.macInstanceID = "M-1";
      ack.protocolVersion = 10;
      server.pushNow(MessageType::helloAck, ack);
    } else if (frame.type == MessageType::joinLiveShootingSession) {
      // The list names the same device ID as the --device-id argument, as a join ends only with a
      // list that contains the phone itself.
      server.pushNow(
          MessageType::liveShootingParticipantState,
          LiveShootingParticipantStatePayload{shooting, 1, {{"PHONE-CLI", std::nullopt, "CLI", {}}}});
    } else if (frame.type == MessageType::liveShootingPhotoHeader) {
      header = decodeLinkPayload<LiveShootingPhotoHeaderPayload>(frame.payload).value();
    } else if (frame.type == MessageType::liveShootingPhotoComplete) {
      LiveShootingPhotoResultPayload result;
      result.sessionID = header.sessionID;
      result.sourceIdentity = header.sourceIdentity;
      const bool bad = header.filename.starts_with("bad");
      // Tested in this order: a bad name fails whatever the photo is. A video half, or a photo
      // that is not one of two, is received. What remains is the still of a pair, which is only
      // staged, because its video has yet to come.
      result.result = bad ? LiveShootingPhotoAck::failed
                      : header.resourceRole == ShootingResourceRole::pairedVideo || header.resourceCount != 2
                          ? LiveShootingPhotoAck::received
                          : LiveShootingPhotoAck::staged;
      result.reason = bad ? "rejected" : "committed";
      server.pushNow(MessageType::liveShootingPhotoResult, result);
    }
  });
  EXPECT_TRUE(accepted);
  // The child's end does not wake the server's queue: look again every few milliseconds.
  const auto childDone = [&] { return child.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  EXPECT_TRUE(server.waitHook()(childDone, std::chrono::seconds(30)));
  run.process = child.get();
  return run;
}

// Keeps the order of arrival, so the n-th result belongs to the n-th command that sends this type.
std::vector<Frame> framesOf(const std::vector<Frame>& frames, MessageType type) {
  std::vector<Frame> out;
  for (const auto& frame : frames)
    if (frame.type == type) out.push_back(frame);
  return out;
}

TEST(ScriptedPhoneLive, CommandLineChainsLiveCommandsOnOneConnection) {
  test::TempDir dir;
  // The stream is closed when the lambda returns, so the file is complete on disk before the tool
  // is given its path.
  const auto write = [&](const std::string& name, std::size_t size) {
    std::ofstream out(dir / name, std::ios::binary);
    const auto bytes = pattern(size);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return (dir / name).string();
  };
  const auto still = write("IMG_1.HEIC", 10);
  const auto video = write("IMG_1.MOV", 20);
  // The server helper rejects photos by the start of their name, so the name decides the outcome
  // here, not the content.
  const auto bad = write("bad.jpg", 3);
  const auto shooting = UUID::random();
  const auto group = UUID::random();
  const auto attribute = UUID::random();
  const auto value = UUID::random();
  const auto id = shooting.string();

  // A "--" ends one command and starts the next, which makes five commands here. The pair gets no
  // --identity, unlike the single photo before it, so the tool has to choose one for both halves.
  auto run = runPhoneCommand({"join",
                              id,
                              "--",
                              "create-group",
                              id,
                              "Ceremony",
                              "--",
                              "active-attributes",
                              id,
                              "2",
                              attribute.string() + "=" + value.string(),
                              "--",
                              "live-send",
                              id,
                              "--group",
                              group.string(),
                              "--crop",
                              "0.1,0.1,0.9,0.9",
                              "--identity",
                              "CAP-1",
                              still,
                              "--",
                              "live-pair",
                              id,
                              "--duration",
                              "1.5",
                              still,
                              video},
                             shooting);
  EXPECT_EQ(run.process.exitCode, 0) << run.process.output;
  EXPECT_NE(run.process.output.find("liveShootingParticipantState"), std::string::npos);
  EXPECT_NE(run.process.output.find("liveShootingPhotoResult"), std::string::npos);
  // One hello for the whole chain, then each command's frames in order.
  EXPECT_EQ(framesOf(run.received, MessageType::hello).size(), 1u);
  ASSERT_EQ(framesOf(run.received, MessageType::joinLiveShootingSession).size(), 1u);
  const auto create = framesOf(run.received, MessageType::requestLiveShootingCreateGroup);
  ASSERT_EQ(create.size(), 1u);
  EXPECT_EQ(decoded<LiveShootingCreateGroupRequestPayload>(create[0]).name, "Ceremony");
  const auto active = framesOf(run.received, MessageType::requestLiveShootingActiveAttributes);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(decoded<LiveShootingActiveAttributesRequestPayload>(active[0]).assignments,
            (LiveShootingAssignmentMap{{attribute.string(), value}}));
  const auto headers = framesOf(run.received, MessageType::liveShootingPhotoHeader);
  // One header from live-send, then two from live-pair, the still before the video.
  ASSERT_EQ(headers.size(), 3u);
  const auto single = decoded<LiveShootingPhotoHeaderPayload>(headers[0]);
  EXPECT_EQ(single.filename, "IMG_1.HEIC");
  EXPECT_EQ(single.sourceIdentity, "CAP-1");
  EXPECT_EQ(single.requestedGroupID, group);
  EXPECT_EQ(single.locksGroupAssignment, true);
  ASSERT_TRUE(single.captureCrop.has_value());
  EXPECT_DOUBLE_EQ(single.captureCrop->left, 0.1);
  const auto pairStill = decoded<LiveShootingPhotoHeaderPayload>(headers[1]);
  const auto pairVideo = decoded<LiveShootingPhotoHeaderPayload>(headers[2]);
  // The identity was chosen by the tool and is not known here, so the test can only ask that both
  // halves carry the same one.
  EXPECT_EQ(pairStill.sourceIdentity, pairVideo.sourceIdentity);
  EXPECT_EQ(pairVideo.filename, "IMG_1.MOV");
  EXPECT_EQ(pairVideo.durationSeconds, 1.5);

  // A failed photo fails the command; so do arguments it cannot read.
  const auto failed = runPhoneCommand({"live-send", id, bad}, shooting);
  EXPECT_EQ(failed.process.exitCode, 1) << failed.process.output;
  // The quotes are part of the search: the reason must appear in the output as a JSON string.
  EXPECT_NE(failed.process.output.find("\"rejected\""), std::string::npos);
  // The x is not a number, so the crop cannot be read. Exit status 2 keeps this apart from the 1
  // of a photo the computer turned down, and scripts can tell the two by it.
  const auto wrong = runPhoneCommand({"live-send", id, "--crop", "0.1,x,0.9,0.9", still}, shooting);
  EXPECT_EQ(wrong.process.exitCode, 2);
}

}  // namespace
}  // namespace kelmora
