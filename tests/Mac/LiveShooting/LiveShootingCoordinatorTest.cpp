// Guards against the live coordinator telling the phones the wrong thing or letting the wrong phone
// change a shooting: pushes out of order or to the wrong recipients, requests of non-participants or
// of ended shootings taking effect, photos of strangers accepted, and commit failures answered as
// success; and against the directory after each commit copying every shooting of the library again.

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>

#include "Mac/LiveShooting/LiveShootingCommit.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinatorPeer.hpp"
#include "Mac/LiveShooting/LiveShootingEncodingPhonePush.hpp"
#include "Mac/LiveShooting/LiveShootingPhonePush.hpp"
#include "Mac/LiveShooting/LiveShootingPhotoCommittedListener.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// The braces select the iterator-range constructor, so the text is copied byte by byte without a
// terminator. An empty text gives an empty body, which the malformed-request test uses.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Builds a request body as a phone would send it. The encoded result is dereferenced without a
// check, so the value must be one that encodes.
template <class T>
std::vector<std::uint8_t> body(const T& value) {
  return bytes(*encodeJson(value));
}

// Every message the coordinator sends, in order, with its recipient.
struct Sent {
  // The number PhoneRecorder logs for the push: 31 session, 33 participants, 34 active group, 41
  // group catalog, 42 attribute catalog, 44 capture values.
  int kind;
  // Empty when the push goes to every phone, otherwise the one phone addressed.
  std::optional<std::string> device;
  UUID sessionID;
  bool operator==(const Sent&) const = default;
};

// The log keeps the order across kinds, while each payload list counts its own kind alone. After
// the pushes 31, 34, 31 the second session is therefore log[2] but states[1]. Group catalogs are
// logged without keeping their payload.
struct Recorder {
  std::vector<Sent> log;
  std::vector<LiveShootingSessionStatePayload> states;
  std::vector<LiveShootingParticipantStatePayload> participants;
  std::vector<LiveShootingActiveGroupPayload> groups;
  std::vector<LiveShootingAttributeCatalogPayload> attributeCatalogs;
  std::vector<LiveShootingActiveAttributesPayload> activeAttributes;
  // Raised by both PeerRecorder and CommittedRecorder, so a count of 1 means one notice from the
  // coordinator and the commit together.
  int changed = 0;
  int attributesChanged = 0;
  std::vector<std::string> committed;

  std::vector<int> kinds() const {
    std::vector<int> out;
    for (const auto& s : log) out.push_back(s.kind);
    return out;
  }
  // Assigns a fresh value to the same object, so the recorders' references stay valid and the two
  // counters return to zero with the lists.
  void clear() { *this = Recorder{}; }
};

// Records the originals the commit tells of, each of whose files must exist when told, and counts the
// changes it tells of with the coordinator's.
class CommittedRecorder : public LiveShootingPhotoCommittedListener {
 public:
  explicit CommittedRecorder(Recorder& sent) : sent_(sent) {}
  void livePhotoCommitted(const std::string& photoID, const fs::path& url, const std::string&,
                          const std::optional<UUID>&, const std::string&, ShootingMediaType,
                          std::optional<double>) override {
    // Checked inside the call, because a look at the file after the commit returned would not show
    // whether it was there when the listener was told.
    EXPECT_TRUE(fs::exists(url));
    sent_.committed.push_back(photoID);
  }
  void committedShootingChanged() override { ++sent_.changed; }

 private:
  Recorder& sent_;
};

// Every push to the phones, logged with its kind, recipient and shooting, and its payload kept by kind.
class PhoneRecorder final : public LiveShootingPhonePush {
 public:
  explicit PhoneRecorder(Recorder& sent) : sent_(sent) {}
  void sendSession(const LiveShootingSessionStatePayload& p, const std::optional<std::string>& d) override {
    sent_.log.push_back({31, d, p.sessionID});
    sent_.states.push_back(p);
  }
  void sendParticipants(const LiveShootingParticipantStatePayload& p,
                        const std::optional<std::string>& d) override {
    sent_.log.push_back({33, d, p.sessionID});
    sent_.participants.push_back(p);
  }
  void sendGroup(const LiveShootingActiveGroupPayload& p, const std::optional<std::string>& d) override {
    sent_.log.push_back({34, d, p.sessionID});
    sent_.groups.push_back(p);
  }
  void sendCatalog(const LiveShootingGroupCatalogPayload& p, const std::optional<std::string>& d) override {
    // Only the push itself is logged; no test here reads the payload of a group catalog.
    sent_.log.push_back({41, d, p.sessionID});
  }
  void sendAttributeCatalog(const LiveShootingAttributeCatalogPayload& p,
                            const std::optional<std::string>& d) override {
    sent_.log.push_back({42, d, p.sessionID});
    sent_.attributeCatalogs.push_back(p);
  }
  void sendActiveAttributes(const LiveShootingActiveAttributesPayload& p,
                            const std::optional<std::string>& d) override {
    sent_.log.push_back({44, d, p.sessionID});
    sent_.activeAttributes.push_back(p);
  }

 private:
  Recorder& sent_;
};

// The connected devices as the test sets them, the library it names, and the change notices counted.
class PeerRecorder : public LiveShootingCoordinatorPeer {
 public:
  // The set is held by reference, so a test that edits connectedDevices changes the answer of the
  // next isDeviceConnected call without attaching a new peer.
  PeerRecorder(Recorder& sent, const std::set<std::string>& connected) : sent_(sent), connected_(connected) {}
  bool isDeviceConnected(const std::string& d) const override { return connected_.contains(d); }
  LiveShootingLibraryWireContext libraryContext() const override { return context; }
  void liveShootingChanged() override { ++sent_.changed; }
  void activeAttributesChanged() override { ++sent_.attributesChanged; }

  // Public so that a test can name another library between two publications; the coordinator was
  // attached to this same object.
  LiveShootingLibraryWireContext context;

 private:
  Recorder& sent_;
  const std::set<std::string>& connected_;
};

// Holds one live shooting and two ended ones in a real store on a temporary directory. The
// coordinator and the commit are separate objects that share this store, so a commit reaches the
// coordinator's next directory through the store and not through a direct call. The recorders all
// write into one Recorder.
class LiveShootingCoordinatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto live = test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active);
    group = UUID::random();
    live.groups = {{group, "Ceremony", Date(), 0, {}}};
    attribute = UUID::random();
    value = UUID::random();
    live.attributes = std::vector<LiveShootingAttribute>{
        {attribute, "Table", 0, Date(), {{value, "One", 0, Date(), {}}}, std::nullopt}};
    // The order matters to the tests: index 0 is the connected participant and index 1 the
    // disconnected one. A new join is looked for at the end.
    live.participants = {participant("phone-a", LiveShootingConnectionState::connected),
                         participant("phone-gone", LiveShootingConnectionState::disconnected)};
    liveID = live.sessionID;
    test::placeShooting(dir.path(), live);

    auto older = test::makeShooting("Older", 1'000);
    // phone-a once took part in this ended shooting, while Newer has no participants. The tests of
    // batch uploads rest on that difference.
    older.participants = {participant("phone-a", LiveShootingConnectionState::disconnected)};
    olderID = older.sessionID;
    test::placeShooting(dir.path(), older);
    auto newer = test::makeShooting("Newer", 2'000);
    newerID = newer.sessionID;
    test::placeShooting(dir.path(), newer);

    // Built after the three shootings were written, since the tests expect it to hold them from
    // the start.
    store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{dir.path(), std::nullopt});
    coordinator = std::make_unique<LiveShootingCoordinator>(*store);
    commit = std::make_unique<LiveShootingCommit>(*store, committedListener);
    wire(*coordinator);
    fs::create_directories(dir / "staging");
  }

  static LiveShootingParticipant participant(std::string device, LiveShootingConnectionState state) {
    return {std::move(device), std::nullopt, "Phone", state, Date(), Date()};
  }

  // No encoded pushes are given here, so the messages arrive at PhoneRecorder as typed payloads.
  void wire(LiveShootingCoordinator& c) { c.attach({.phones = phones, .peer = peer}); }

  // Reads the store anew at each call, so an assertion sees the state after the latest operation.
  // The live shooting must still be held: the result is dereferenced unchecked, and a test that
  // removed it cannot call this.
  LiveShootingSession live() const { return *store->session(liveID); }

  std::vector<std::uint8_t> activeAttributesRequest(std::map<std::string, UUID> assignments) const {
    // The 3 is the catalog revision the phone says it knows; the capture value test expects it
    // back in the pushed record.
    return body(LiveShootingActiveAttributesRequestPayload{liveID, 3, std::move(assignments)});
  }

  // A finished staged photo and its header.
  LiveShootingPhotoHeaderPayload header(const std::string& identity, UUID session = {}) {
    LiveShootingPhotoHeaderPayload h;
    // The nil UUID stands for "not given" and selects the live shooting, so a header for the nil
    // UUID itself cannot be made this way.
    h.sessionID = session == UUID() ? liveID : session;
    h.filename = identity + ".jpg";
    // Five is the length of the default staged text "bytes"; "still" and "video", which the Live
    // Photo test stages, are five long too.
    h.byteCount = 5;
    h.createdAt = Date::fromSecondsSince1970(3'100);
    // Deliberately not the device the tests pass beside the header, so a result filed under
    // "claimed" would show that the header's word was taken.
    h.sourceDeviceID = "claimed";
    h.sourceIdentity = identity;
    return h;
  }
  fs::path staged(const std::string& text = "bytes") {
    const fs::path path = dir / "staging" / UUID::random().string();
    // A random name for each call gives a resend its own file, independent of what the first
    // commit did with the earlier one.
    EXPECT_TRUE(FileSystem::writeAtomically(path, text));
    return path;
  }

  test::XdgSandbox sandbox;  // a removed shooting goes to the user's Trash
  test::TempDir dir;
  UUID liveID, olderID, newerID, group, attribute, value;
  std::unique_ptr<LiveShootingStore> store;
  std::unique_ptr<LiveShootingCoordinator> coordinator;
  std::unique_ptr<LiveShootingCommit> commit;  // as the receiver's live bridge holds it
  // Declared with sent before the recorders below, which bind references to both when they are
  // initialised.
  std::set<std::string> connectedDevices;
  Recorder sent;
  std::shared_ptr<CommittedRecorder> committedListener = std::make_shared<CommittedRecorder>(sent);
  std::shared_ptr<PeerRecorder> peer = std::make_shared<PeerRecorder>(sent, connectedDevices);
  std::shared_ptr<PhoneRecorder> phones = std::make_shared<PhoneRecorder>(sent);
};

// --- Joins, links and the directory ------------------------------------------------------------------

TEST_F(LiveShootingCoordinatorTest, AJoinIsBroadcastInOrderWithTheAuthenticatedDevice) {
  const auto join =
      body(LiveShootingJoinPayload{liveID, "claimed-id", std::string("person"), "Payload Name"});
  coordinator->handleJoin(" phone-b ", "", join);

  // This is the full push of one live shooting, and the order is part of what is checked: session,
  // active group, group catalog, attribute catalog, participants. Later tests expect the same five
  // after a group or capture value change.
  EXPECT_EQ(sent.kinds(), (std::vector<int>{31, 34, 41, 42, 33}));
  for (const auto& s : sent.log) EXPECT_FALSE(s.device) << s.kind;  // every phone, the joiner too
  ASSERT_EQ(sent.participants.size(), 1u);
  // A new participant is appended, so the joiner is the last of the three.
  const auto& joined = sent.participants[0].participants.back();
  EXPECT_EQ(joined.deviceID, "phone-b");  // the link's device, trimmed; never the claimed one
  EXPECT_EQ(joined.displayName, "Payload Name");
  EXPECT_EQ(sent.changed, 1);
  EXPECT_EQ(live().participants.size(), 3u);

  // A peer name wins over the payload's name.
  sent.clear();
  coordinator->handleJoin("phone-c", "Peer", join);
  EXPECT_EQ(live().participants.back().displayName, "Peer");
}

TEST_F(LiveShootingCoordinatorTest, MalformedAndRefusedJoinsSendNothing) {
  const std::vector<std::uint8_t> joins[] = {
      bytes("{"),
      bytes(R"({"sessionID":")" + liveID.string() + R"(","displayName":"x"})"),  // sourceDeviceID missing
      body(LiveShootingJoinPayload{olderID, "x", std::nullopt, "x"}),            // ended
      body(LiveShootingJoinPayload{UUID::random(), "x", std::nullopt, "x"}),     // unknown
  };
  // The peer here has a good name and device, so the body is the sole ground for sending nothing.
  for (const auto& join : joins) coordinator->handleJoin("phone-b", "Peer", join);
  // The reverse case: the body is good, but the device is blank once trimmed, so there is nobody
  // to join.
  coordinator->handleJoin("  ", "Peer", body(LiveShootingJoinPayload{liveID, "x", std::nullopt, "x"}));
  EXPECT_TRUE(sent.log.empty());
  EXPECT_EQ(sent.changed, 0);
  EXPECT_EQ(live().participants.size(), 2u);
}

// The pushes are set once: a later attach, with other pushes or none, changes nowhere anything goes.
TEST_F(LiveShootingCoordinatorTest, ASecondAttachIsRefusedAndTheFirstPushesStay) {
  Recorder other;
  auto otherPhones = std::make_shared<PhoneRecorder>(other);
  // attach answers whether it took the pushes. The second refusal shows that an empty set does not
  // clear the first one either.
  EXPECT_FALSE(coordinator->attach({.phones = otherPhones}));
  EXPECT_FALSE(coordinator->attach({}));

  peer->context = LiveShootingLibraryWireContext{UUID::random(), "Studio", false};
  coordinator->publishDirectory(std::nullopt);
  // One library announcement and five messages for each of the three shootings make 16, all at the
  // recorder attached first.
  EXPECT_EQ(sent.log.size(), 1u + 3u * 5u);
  EXPECT_TRUE(other.log.empty());
}

TEST_F(LiveShootingCoordinatorTest, TheDirectoryAnnouncesTheLibraryThenEndedShootingsOlderFirst) {
  const UUID library = UUID::random();
  peer->context = LiveShootingLibraryWireContext{library, "Studio", false};
  coordinator->publishDirectory(std::nullopt);

  // Stops the test before the fixed indexes below could reach past the end of a shorter list.
  ASSERT_EQ(sent.log.size(), 1u + 3u * 5u);
  // The first session message describes the library and not a shooting, so the shootings begin at
  // states[1].
  const auto& announcement = sent.states[0];
  EXPECT_TRUE(announcement.isAnnouncement());
  EXPECT_EQ(announcement.sessionID, library);
  // A library has no creation date of its own here; the announcement carries the epoch.
  EXPECT_EQ(announcement.createdAt, Date::fromSecondsSince1970(0));
  // The creation times were 1'000, 2'000 and 3'000, so the list runs Older, Newer and then the
  // live shooting. The pushes below must follow the same order.
  EXPECT_EQ(announcement.activeLibrarySessionIDs, (std::vector<UUID>{olderID, newerID, liveID}));
  const std::vector<UUID> pushed = {sent.states[1].sessionID, sent.states[2].sessionID,
                                    sent.states[3].sessionID};
  EXPECT_EQ(pushed, (std::vector<UUID>{olderID, newerID, liveID}));
  EXPECT_EQ(sent.states[3].libraryDisplayName, "Studio");
  EXPECT_EQ(sent.states[3].libraryIsLocalDefault, false);
  EXPECT_EQ(sent.participants.size(), 3u);
  // A directory for every phone carries no capture values; those come with a directory addressed
  // to one device.
  EXPECT_TRUE(sent.activeAttributes.empty());

  // The local default library is not named, and an unknown library is the nil UUID.
  sent.clear();
  peer->context = LiveShootingLibraryWireContext{std::nullopt, "Mine", true};
  coordinator->publishDirectory(std::nullopt);
  EXPECT_EQ(sent.states[0].sessionID, UUID());
  EXPECT_FALSE(sent.states[0].libraryID);
  EXPECT_FALSE(sent.states[1].libraryDisplayName);
  EXPECT_EQ(sent.states[1].libraryIsLocalDefault, true);
}

TEST_F(LiveShootingCoordinatorTest, ADirectoryAfterACommitCopiesOnlyTheChangedShootingAndStaysRight) {
  coordinator->publishDirectory(std::nullopt);
  // The counter is a running total that is not reset by a publication: three shootings are copied
  // the first time, and the later checks add to this 3.
  EXPECT_EQ(coordinator->directoryCopies(), 3u);
  const auto before = sent.states;

  // Nothing changed: nothing copied, the same messages.
  sent.clear();
  coordinator->publishDirectory(std::nullopt);
  // Still 3, so the second directory was served from the copies made by the first.
  EXPECT_EQ(coordinator->directoryCopies(), 3u);
  EXPECT_EQ(sent.states, before);

  // A commit into the live shooting and a rename of another: those two are copied, the third is not,
  // and every phone hears each shooting as the store now holds it.
  ASSERT_EQ(commit->commitIncoming(header("IMG_9"), "phone-a", staged()).reason, "committed");
  auto older = *store->session(olderID);
  older.name = "Older, renamed";
  // Saved straight into the store, with no call to the coordinator, so the next publication has to
  // find the change by itself.
  ASSERT_TRUE(store->save(older));
  sent.clear();
  coordinator->publishDirectory(std::nullopt);
  // 3 from the first directory, plus the live shooting with its new photo and the renamed one,
  // gives 5. A copy of the whole library would give 6.
  EXPECT_EQ(coordinator->directoryCopies(), 5u);
  ASSERT_EQ(sent.states.size(), 4u);
  EXPECT_EQ(sent.states[0].activeLibrarySessionIDs, (std::vector<UUID>{olderID, newerID, liveID}));
  EXPECT_EQ(sent.states[1].name, "Older, renamed");
  EXPECT_EQ(sent.states[2], before[2]);
  // The live shooting was copied again for its photo, yet its session message is equal to the
  // earlier one.
  EXPECT_EQ(sent.states[3], before[3]);
  EXPECT_EQ(sent.log.size(), 1u + 3u * 5u);

  // A removed shooting leaves the directory; one phone alone gets the same directory.
  ASSERT_TRUE(store->contents().removeShooting(newerID, LiveShootingStore::ShootingRemoval::deleteFiles));
  sent.clear();
  coordinator->publishDirectory("phone-a");
  // A removal copies nothing and neither does addressing one phone, so the total stays at 5.
  EXPECT_EQ(coordinator->directoryCopies(), 5u);
  EXPECT_EQ(sent.states[0].activeLibrarySessionIDs, (std::vector<UUID>{olderID, liveID}));
  for (const auto& s : sent.log) EXPECT_EQ(s.device, "phone-a");
}

// Every message a phone gets, as its kind and the body the receiver frames.
using Bodies = std::vector<std::pair<MessageType, std::string>>;

// Each push as the receiver frames it: a typed one encoded first, an encoded one as given.
class BodyRecorder final : public LiveShootingEncodingPhonePush {
 public:
  explicit BodyRecorder(Bodies& out) : out_(out) {}
  // The recipient is ignored, so comparisons between two BodyRecorders cover kind, body and order;
  // who was addressed is checked in the other tests.
  void sendEncoded(MessageType type, const std::string& json, const std::optional<std::string>&) override {
    out_.emplace_back(type, json);
  }

 private:
  Bodies& out_;
};

// Attaches a recorder into `out` as the coordinator's typed pushes and, when `encoded`, as its encoded
// ones, beside `peer`; the coordinator holds it weakly, so the caller keeps it.
std::shared_ptr<BodyRecorder> wireBodies(LiveShootingCoordinator& c, Bodies& out, bool encoded,
                                         const std::shared_ptr<LiveShootingCoordinatorPeer>& peer) {
  auto recorder = std::make_shared<BodyRecorder>(out);
  LiveShootingCoordinator::Pushes pushes{.phones = recorder, .peer = peer};
  // The same recorder takes both roles, so the collected list looks alike whichever way a message
  // came and the two ways can be compared entry by entry.
  if (encoded) pushes.encodedPhones = recorder;
  c.attach(std::move(pushes));
  return recorder;
}

TEST_F(LiveShootingCoordinatorTest, EncodedDirectoriesAreByteForByteTheFullPushAndEncodeOnlyWhatChanged) {
  Bodies cached;
  // Pushes are attached once: this test's coordinator is one attached to the recorder.
  coordinator = std::make_unique<LiveShootingCoordinator>(*store);
  // Held until the test ends, because the coordinator's weak hold alone would let the recorder go
  // and the pushes would reach nobody.
  const auto cachedRecorder = wireBodies(*coordinator, cached, true, peer);
  const UUID library = UUID::random();
  peer->context = LiveShootingLibraryWireContext{library, "Studio", false};
  // Empties the list first and returns a copy of it, so a result kept in a variable is not altered
  // by the next publication.
  auto publish = [&](const std::optional<std::string>& device) {
    cached.clear();
    coordinator->publishDirectory(device);
    return cached;
  };
  // What a coordinator that never published before sends: everything built and encoded afresh.
  auto fullPush = [&](const std::optional<std::string>& device) {
    // A new coordinator for each call has no earlier copies to reuse, and without encoded pushes
    // its messages go through the typed route. It reads the same store and peer, so a difference
    // can come only from what the long-lived coordinator kept.
    LiveShootingCoordinator fresh(*store);
    Bodies bodies;
    const auto recorder = wireBodies(fresh, bodies, false, peer);
    fresh.publishDirectory(device);
    return bodies;
  };

  const Bodies first = publish(std::nullopt);
  EXPECT_EQ(first, fullPush(std::nullopt));
  EXPECT_EQ(first.size(), 1u + 3u * 5u);
  // One encoding for each shooting, counted as a running total like the copies.
  EXPECT_EQ(coordinator->directoryEncodings(), 3u);
  EXPECT_EQ(publish(std::nullopt), first) << "nothing changed";
  EXPECT_EQ(coordinator->directoryEncodings(), 3u);

  // A commit and a rename: two shootings encoded again.
  ASSERT_EQ(commit->commitIncoming(header("IMG_9"), "phone-a", staged()).reason, "committed");
  auto older = *store->session(olderID);
  older.name = "Older, renamed";
  ASSERT_TRUE(store->save(older));
  EXPECT_EQ(publish(std::nullopt), fullPush(std::nullopt));
  // 3 before, plus the live shooting and the renamed one. The equality above shows that reusing
  // the third left no stale bytes.
  EXPECT_EQ(coordinator->directoryEncodings(), 5u);

  // A new shooting and a deleted one, to one phone: only the new one is encoded.
  ASSERT_TRUE(coordinator->createDormantSession("New", Date::fromSecondsSince1970(2'500)));
  ASSERT_TRUE(store->contents().removeShooting(newerID, LiveShootingStore::ShootingRemoval::deleteFiles));
  const Bodies toPhone = publish("phone-a");
  EXPECT_EQ(toPhone, fullPush("phone-a"));
  // Older, New and the live shooting remain, at four messages each because a directory for one
  // phone leaves the participants out: 1 + 12 = 13. phone-a has set no capture values in this
  // test, so no message of kind 44 follows.
  EXPECT_EQ(toPhone.size(), 1u + 3u * 4u);
  // 5 before plus the new shooting; the deleted one costs no encoding.
  EXPECT_EQ(coordinator->directoryEncodings(), 6u);

  // Another library context: the states carry it, the shootings are not copied again.
  const auto copies = coordinator->directoryCopies();
  // No shooting changes here, just what the peer says of the library. The session messages must
  // still follow, or phones would go on showing the former library's name.
  peer->context = LiveShootingLibraryWireContext{std::nullopt, "Mine", true};
  EXPECT_EQ(publish(std::nullopt), fullPush(std::nullopt));
  // Compared with the count taken just before, so the check does not depend on the totals above.
  EXPECT_EQ(coordinator->directoryCopies(), copies);
}

TEST_F(LiveShootingCoordinatorTest, ADevicesDirectoryCarriesItsOwnCaptureValuesAndNoParticipants) {
  coordinator->handleActiveAttributesRequest(" phone-a ",
                                             activeAttributesRequest({{attributeKey(attribute), value}}));
  // Drops the broadcast that the request itself caused, leaving the directory's messages alone in
  // the log.
  sent.clear();

  coordinator->publishDirectory("phone-a");
  // The announcement, then 31, 34, 41, 42 for each of the three shootings, then the device's own
  // capture values: 1 + 3 × 4 + 1 = 14. The 44 follows the messages of the live shooting it
  // belongs to.
  EXPECT_EQ(sent.kinds(), (std::vector<int>{31, 31, 34, 41, 42, 31, 34, 41, 42, 31, 34, 41, 42, 44}));
  for (const auto& s : sent.log) EXPECT_EQ(s.device, "phone-a");
  ASSERT_EQ(sent.activeAttributes.size(), 1u);
  EXPECT_EQ(sent.activeAttributes[0].sourceDeviceID, "phone-a");

  sent.clear();
  coordinator->publishDirectory("phone-gone");
  // phone-gone has made no request, so it has no record, and the values of phone-a are not sent in
  // its place.
  EXPECT_TRUE(sent.activeAttributes.empty());
}

TEST_F(LiveShootingCoordinatorTest, AReturningParticipantIsRejoinedAndGetsOnlyItsDirectory) {
  coordinator->noteAuthorizedPeer("phone-gone", "Back");
  // Index 1 is phone-gone, stored as disconnected by SetUp; being noted as a peer is enough to
  // mark it connected again.
  EXPECT_EQ(live().participants[1].connectionState, LiveShootingConnectionState::connected);
  for (const auto& s : sent.log) EXPECT_EQ(s.device, "phone-gone");
  // The participant's state changed in the store, but neither the interface nor the other phones
  // are told.
  EXPECT_EQ(sent.changed, 0);

  // A stranger is not made a participant.
  coordinator->noteAuthorizedPeer("stranger", "S");
  EXPECT_EQ(live().participants.size(), 2u);
}

TEST_F(LiveShootingCoordinatorTest, ALostLinkMarksTheParticipantOnlyWhenItsLastSessionWent) {
  // The peer still reports phone-a as connected, as when one of its two links closes and the other
  // stays.
  connectedDevices = {"phone-a"};
  coordinator->notePeerDisconnected("phone-a");
  coordinator->notePeerDisconnected("stranger");
  EXPECT_TRUE(sent.log.empty());
  EXPECT_EQ(live().participants[0].connectionState, LiveShootingConnectionState::connected);

  // Now the peer no longer knows the device, so the same call that had no effect above marks the
  // participant.
  connectedDevices.clear();
  coordinator->notePeerDisconnected("phone-a");
  // A lost link changes the participants alone, so one message goes out and not the full push of
  // five.
  EXPECT_EQ(sent.kinds(), (std::vector<int>{33}));
  EXPECT_EQ(sent.participants[0].participants[0].connectionState, LiveShootingConnectionState::disconnected);
  EXPECT_EQ(sent.changed, 1);
}

TEST_F(LiveShootingCoordinatorTest, WithoutClosuresEveryOperationStillChangesTheStore) {
  // Never attached, so there is neither a phone push nor a peer to call. Each operation has to
  // cope with that and still write its result to the store.
  LiveShootingCoordinator bare(*store);
  bare.handleJoin("phone-b", "B", body(LiveShootingJoinPayload{liveID, "b", std::nullopt, "B"}));
  bare.handleCreateGroupRequest("phone-b", body(LiveShootingCreateGroupRequestPayload{liveID, "Dinner"}));
  bare.publishDirectory(std::nullopt);
  bare.endSession();
  EXPECT_EQ(live().participants.size(), 3u);
  // Ceremony from SetUp and the new Dinner.
  EXPECT_EQ(live().groups.size(), 2u);
  EXPECT_EQ(live().state, LiveShootingLifecycle::ended);
}

// --- Requests ------------------------------------------------------------------------------------

TEST_F(LiveShootingCoordinatorTest, RequestsOfOutsidersAndForEndedShootingsLeaveNoTrace) {
  struct Case {
    const char* what;
    std::string device;
    UUID session;
  };
  // Each row has one thing wrong: who asks or which shooting is meant. The bodies built from it
  // are otherwise well formed.
  const Case cases[] = {
      {"stranger", "stranger", liveID},
      {"disconnected participant", "phone-gone", liveID},
      {"blank device", "  ", liveID},
      {"ended shooting", "phone-a", olderID},
      {"unknown shooting", "phone-a", UUID::random()},
  };
  // The file's text is kept and not a parsed shooting, so a rewrite that altered a date or a
  // counter would show as well.
  const std::string before = test::readText(dir / "Shootings" / liveID.string() / "shooting.json");
  for (const auto& c : cases) {
    coordinator->handleActiveGroupRequest(c.device,
                                          body(LiveShootingActiveGroupRequestPayload{c.session, group}));
    coordinator->handleCreateGroupRequest(c.device,
                                          body(LiveShootingCreateGroupRequestPayload{c.session, "G"}));
    coordinator->handleAddAttributeValueRequest(c.device, body(LiveShootingAddAttributeValueRequestPayload{
                                                              c.session, attribute, "Two", UUID::random()}));
    coordinator->handleActiveAttributesRequest(
        c.device,
        body(LiveShootingActiveAttributesRequestPayload{c.session, 1, {{attributeKey(attribute), value}}}));
    // Checked inside the loop, so a failure names its case. The log is not cleared between cases,
    // so a first failure repeats for those after it.
    EXPECT_TRUE(sent.log.empty()) << c.what;
  }
  // Malformed bodies from a participant.
  for (const auto* text : {"", "[]", R"({"sessionID":"not-a-uuid"})"}) {
    coordinator->handleActiveGroupRequest("phone-a", bytes(text));
    coordinator->handleCreateGroupRequest("phone-a", bytes(text));
    coordinator->handleAddAttributeValueRequest("phone-a", bytes(text));
    coordinator->handleActiveAttributesRequest("phone-a", bytes(text));
  }
  EXPECT_TRUE(sent.log.empty());
  // Both counters only rise, so a sum of zero means that each is zero.
  EXPECT_EQ(sent.changed + sent.attributesChanged, 0);
  EXPECT_TRUE(coordinator->activeAttributes(liveID).empty());
  EXPECT_EQ(test::readText(dir / "Shootings" / liveID.string() / "shooting.json"), before);
}

TEST_F(LiveShootingCoordinatorTest, ActiveGroupRequestsRaiseTheGenerationOnlyForAChange) {
  // Taken as the starting point, so the checks count changes and do not rest on the initial
  // number.
  const std::int64_t generation = live().activeGroupGeneration;
  coordinator->handleActiveGroupRequest("phone-a",
                                        body(LiveShootingActiveGroupRequestPayload{liveID, std::nullopt}));
  EXPECT_TRUE(sent.log.empty());  // none asked while none is active

  coordinator->handleActiveGroupRequest("phone-a",
                                        body(LiveShootingActiveGroupRequestPayload{liveID, group}));
  EXPECT_EQ(sent.kinds(), (std::vector<int>{31, 34, 41, 42, 33}));
  EXPECT_EQ(sent.groups[0].activeGroupID, group);
  // The request for no group while none was active did not count, so this is the first step.
  EXPECT_EQ(live().activeGroupGeneration, generation + 1);
  EXPECT_EQ(sent.changed, 1);

  sent.clear();
  coordinator->handleActiveGroupRequest("phone-a",
                                        body(LiveShootingActiveGroupRequestPayload{liveID, group}));
  EXPECT_TRUE(sent.log.empty());
  coordinator->handleActiveGroupRequest("phone-a",
                                        body(LiveShootingActiveGroupRequestPayload{liveID, UUID::random()}));
  EXPECT_TRUE(sent.log.empty());  // unknownGroup
  coordinator->handleActiveGroupRequest("phone-a",
                                        body(LiveShootingActiveGroupRequestPayload{liveID, std::nullopt}));
  // at() throws if nothing was sent, which fails the test, where an index would read past the end
  // of an empty list.
  EXPECT_FALSE(sent.groups.at(0).activeGroupID);
  // Of the five requests two took effect: setting Ceremony and clearing it. The repeat and the
  // unknown group left the generation alone.
  EXPECT_EQ(live().activeGroupGeneration, generation + 2);
}

TEST_F(LiveShootingCoordinatorTest, ACreatedGroupIsTrimmedAndMadeActive) {
  coordinator->handleCreateGroupRequest("phone-a",
                                        body(LiveShootingCreateGroupRequestPayload{liveID, "   "}));
  // A name of spaces is empty after trimming, so no group is made and nothing is pushed.
  EXPECT_TRUE(sent.log.empty());
  coordinator->handleCreateGroupRequest("phone-a",
                                        body(LiveShootingCreateGroupRequestPayload{liveID, " Portraits\n"}));
  ASSERT_EQ(live().groups.size(), 2u);
  EXPECT_EQ(live().groups[1].displayName, "Portraits");
  // The phone asked for a group and not for its activation; creating one through this request does
  // both.
  EXPECT_EQ(sent.groups.at(0).activeGroupID, live().groups[1].groupID);
  EXPECT_EQ(sent.groups.at(0).activeGroupName, "Portraits");
  // Creation and activation reach the interface as one notice.
  EXPECT_EQ(sent.changed, 1);
}

TEST_F(LiveShootingCoordinatorTest, AddedValuesBroadcastOnlyTheCatalog) {
  const UUID clientID = UUID::random();
  coordinator->handleAddAttributeValueRequest(
      "phone-a", body(LiveShootingAddAttributeValueRequestPayload{liveID, attribute, " Two ", clientID}));
  EXPECT_EQ(sent.kinds(), (std::vector<int>{42}));
  EXPECT_EQ(sent.attributeCatalogs[0].attributes[0].values.size(), 2u);
  // The ID chosen by the phone is kept, so what the phone already refers to by that ID stays
  // valid.
  EXPECT_EQ(live().attributes->at(0).values[1].valueID, clientID);

  // The same name in other letters resolves to the stored value; the catalog is sent anyway.
  sent.clear();
  coordinator->handleAddAttributeValueRequest(
      "phone-a", body(LiveShootingAddAttributeValueRequestPayload{liveID, attribute, "one", UUID::random()}));
  EXPECT_EQ(sent.kinds(), (std::vector<int>{42}));
  // One and Two: the request for "one" found the stored "One" and added nothing, and its new ID
  // was not used.
  EXPECT_EQ(live().attributes->at(0).values.size(), 2u);

  // A value ID another value already has is refused.
  sent.clear();
  // "Three" is a new name, so the refusal can only come from the ID, which belongs to "One".
  coordinator->handleAddAttributeValueRequest(
      "phone-a", body(LiveShootingAddAttributeValueRequestPayload{liveID, attribute, "Three", value}));
  EXPECT_TRUE(sent.log.empty());
  EXPECT_EQ(sent.changed, 0);
}

TEST_F(LiveShootingCoordinatorTest, CaptureValuesAreFiledPerTrimmedDeviceAndCountAcceptedChanges) {
  const std::string key = attributeKey(attribute);
  // "junk" is not the key of an attribute; it is left out of the stored record while the valid
  // pair beside it is accepted.
  coordinator->handleActiveAttributesRequest(" phone-a ",
                                             activeAttributesRequest({{key, value}, {"junk", value}}));
  EXPECT_EQ(sent.kinds(), (std::vector<int>{44}));
  EXPECT_FALSE(sent.log[0].device);  // every phone learns every phone's values
  const auto& record = sent.activeAttributes[0];
  EXPECT_EQ(record.sourceDeviceID, "phone-a");
  // The first accepted record of a device starts at generation 1.
  EXPECT_EQ(record.generation, 1);
  EXPECT_EQ(record.catalogRevision, 3);
  EXPECT_EQ(record.assignments, (LiveShootingAssignmentMap{{key, value}}));
  // Capture values have a notice of their own, so the general change notice is not raised for
  // them.
  EXPECT_EQ(sent.attributesChanged, 1);
  EXPECT_EQ(sent.changed, 0);

  coordinator->handleActiveAttributesRequest("phone-a", activeAttributesRequest({{key, value}}));
  EXPECT_EQ(sent.log.size(), 1u);  // unchanged
  coordinator->handleActiveAttributesRequest("phone-a", activeAttributesRequest({}));
  // An empty map differs from the stored one, so clearing the values counts as a change and takes
  // the generation from 1 to 2. The repeat in between did not count.
  EXPECT_EQ(sent.activeAttributes.back().generation, 2);
  // The record was replaced in place: it stays, now without assignments, and no second one is
  // added for the device.
  ASSERT_EQ(coordinator->activeAttributes(liveID).size(), 1u);
  EXPECT_FALSE(live().activeCaptureAttributes);  // a phone's values never reach the shooting
}

TEST_F(LiveShootingCoordinatorTest, CaptureValueRecordsAreListedByDeviceAndDroppedWithTheirShooting) {
  coordinator->handleJoin("phone-0", "Zero", body(LiveShootingJoinPayload{liveID, "x", std::nullopt, "x"}));
  // Empty assignments from a device without a record still make one, which is why two records are
  // expected below.
  coordinator->handleActiveAttributesRequest("phone-a", activeAttributesRequest({}));
  coordinator->handleActiveAttributesRequest("phone-0", activeAttributesRequest({}));
  auto records = coordinator->activeAttributes(liveID);
  ASSERT_EQ(records.size(), 2u);
  // phone-0 asked after phone-a but is listed first, so the order is by device ID and not by
  // arrival.
  EXPECT_EQ(records[0].sourceDeviceID, "phone-0");
  EXPECT_TRUE(coordinator->activeAttributes(olderID).empty());

  // A disconnect keeps them; a shooting the store no longer holds loses them at the next publication.
  coordinator->notePeerDisconnected("phone-a");
  EXPECT_EQ(coordinator->activeAttributes(liveID).size(), 2u);
  coordinator->endSession();
  ASSERT_TRUE(store->contents().removeShooting(liveID, LiveShootingStore::ShootingRemoval::deleteFiles));
  // The records are dropped by publishing; the removal went through the store, without a call to
  // the coordinator.
  coordinator->publishDirectory(std::nullopt);
  EXPECT_TRUE(coordinator->activeAttributes(liveID).empty());
}

// --- Committing photos ---------------------------------------------------------------------------

TEST_F(LiveShootingCoordinatorTest, AReceivedPhotoIsCommittedWithItsCropAndAResendIsADuplicate) {
  auto h = header("IMG_1");
  h.captureCrop = PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 0, 0);
  const auto result = commit->commitIncoming(h, " phone-a ", staged());
  EXPECT_EQ(result.result, LiveShootingPhotoAck::received);
  EXPECT_EQ(result.reason, "committed");
  // The same function the phone side can use gives this ID from shooting, trimmed device and
  // source identity, so a resend leads to the same photo.
  EXPECT_EQ(result.photoID, LiveShootingPhotoIdentity::photoID(liveID, "phone-a", "IMG_1"));
  EXPECT_EQ(result.shootingName, "Wedding");
  EXPECT_FALSE(result.assignedGroupID);  // no group was active
  EXPECT_EQ(sent.committed, (std::vector<std::string>{result.photoID}));
  EXPECT_EQ(sent.changed, 1);
  EXPECT_TRUE(sent.log.empty());  // the state reaches the phones through onChanged
  auto stored = live();
  ASSERT_EQ(stored.photos.size(), 1u);
  EXPECT_EQ(stored.photos[0].sourceDeviceID, "phone-a");
  ASSERT_TRUE(stored.crops && stored.crops->contains(result.photoID));

  // A resend: same key, no second photo, no notice, the Mac's crop kept.
  const auto cropBefore = stored.crops->at(result.photoID);
  auto again = header("IMG_1");
  again.captureCrop = PhotoCropGeometry::edges(0.2, 0.2, 0.8, 0.8, 0, 0);
  const auto resend = commit->commitIncoming(again, "phone-a", staged());
  EXPECT_EQ(resend.result, LiveShootingPhotoAck::duplicate);
  EXPECT_EQ(resend.reason, "duplicate");
  EXPECT_EQ(resend.photoID, result.photoID);
  EXPECT_EQ(live().photos.size(), 1u);
  EXPECT_EQ(live().crops->at(result.photoID), cropBefore);
  // The counts still stand at the first commit's one, so the duplicate told neither the listener
  // nor the interface.
  EXPECT_EQ(sent.committed.size(), 1u);
  EXPECT_EQ(sent.changed, 1);
}

TEST_F(LiveShootingCoordinatorTest, LockedPhotosKeepTheirGroupAndFillMissingValuesOnResend) {
  // Makes Ceremony active first, so a photo without a locked group has one to fall into.
  coordinator->handleActiveGroupRequest("phone-a",
                                        body(LiveShootingActiveGroupRequestPayload{liveID, group}));
  auto unlocked = header("free");
  // Values without the attribute lock are not taken over, as the check after the commit shows.
  unlocked.photoAttributeAssignments = std::map<std::string, UUID>{{attributeKey(attribute), value}};
  const auto free = commit->commitIncoming(unlocked, "phone-a", staged());
  EXPECT_EQ(free.assignedGroupID, group);
  EXPECT_EQ(free.assignedGroupName, "Ceremony");
  EXPECT_FALSE(live().photoAttributes && live().photoAttributes->contains(free.photoID));

  auto locked = header("locked");
  locked.locksGroupAssignment = true;  // without a group: none, whatever is active
  const auto none = commit->commitIncoming(locked, "phone-a", staged());
  EXPECT_FALSE(none.assignedGroupID);

  // The first commit of this photo stored no values. The resend now brings one under the lock, and
  // it is filled in although the photo itself is a duplicate.
  locked.locksAttributeAssignment = true;
  locked.photoAttributeAssignments = std::map<std::string, UUID>{{attributeKey(attribute), value}};
  const auto resend = commit->commitIncoming(locked, "phone-a", staged());
  EXPECT_EQ(resend.result, LiveShootingPhotoAck::duplicate);
  EXPECT_EQ(live().photoAttributes->at(none.photoID).valueID(attribute), value);
}

TEST_F(LiveShootingCoordinatorTest, FailedCommitsAnswerTheirReasonAndNotifyNothing) {
  auto otherLibrary = header("a", UUID::random());
  auto unknownGroup = header("b");
  // The lock is what makes the unknown group matter: a locked photo must go to the group it names
  // or fail.
  unknownGroup.locksGroupAssignment = true;
  unknownGroup.requestedGroupID = UUID::random();
  auto ended = header("c", olderID);

  struct Case {
    const char* what;
    LiveShootingPhotoHeaderPayload header;
    std::string device;
    const char* reason;
  };
  const Case cases[] = {
      {"shooting not held", otherLibrary, "phone-a", "notInActiveLibrary"},
      {"locked to an unknown group", unknownGroup, "phone-a", "unknownGroup"},
      {"ended without a dormant ingest", ended, "phone-a", "ended"},
      {"ended, from a stranger too", ended, "stranger", "ended"},
  };
  for (const auto& c : cases) {
    const auto result = commit->commitIncoming(c.header, c.device, staged());
    EXPECT_EQ(result.result, LiveShootingPhotoAck::failed) << c.what;
    EXPECT_EQ(result.reason, c.reason) << c.what;
    EXPECT_EQ(result.sessionID, c.header.sessionID) << c.what;
    // Even a failure answers with the photo's ID, derived from the header and device, so the phone
    // can match the answer to what it sent.
    EXPECT_EQ(result.photoID,
              LiveShootingPhotoIdentity::photoID(c.header.sessionID, c.device, c.header.sourceIdentity));
    EXPECT_FALSE(result.shootingName) << c.what;
  }
  EXPECT_EQ(sent.changed, 0);
  EXPECT_TRUE(sent.committed.empty());
  EXPECT_TRUE(live().photos.empty());
}

TEST_F(LiveShootingCoordinatorTest, OnlyParticipantsMayAddPhotos) {
  auto batch = [&](UUID session) {
    auto h = header(UUID::random().string(), session);
    // The flag that allows a photo into an ended shooting; without it the answer would be "ended".
    h.ingestWithoutActivating = true;
    return h;
  };
  struct Case {
    const char* what;
    LiveShootingPhotoHeaderPayload header;
    std::string device;
    LiveShootingPhotoAck expected;
  };
  const Case cases[] = {
      {"stranger, live shooting", header("s1"), "stranger", LiveShootingPhotoAck::failed},
      {"disconnected participant, live shooting", header("s2"), "phone-gone", LiveShootingPhotoAck::failed},
      {"batch into a shooting never joined", batch(newerID), "phone-a", LiveShootingPhotoAck::failed},
      {"batch into an ended shooting once joined", batch(olderID), "phone-a", LiveShootingPhotoAck::received},
      {"connected participant", header("s3"), "phone-a", LiveShootingPhotoAck::received},
  };
  for (const auto& c : cases) {
    const auto result = commit->commitIncoming(c.header, c.device, staged());
    EXPECT_EQ(result.result, c.expected) << c.what;
    if (c.expected == LiveShootingPhotoAck::failed) {
      EXPECT_EQ(result.reason, "notParticipant") << c.what;
    }
  }
  EXPECT_TRUE(store->session(newerID)->photos.empty());
  // The totals confirm the answers: one photo for each of the two accepted rows and none in the
  // shooting never joined.
  EXPECT_EQ(store->session(olderID)->photos.size(), 1u);
  EXPECT_EQ(live().photos.size(), 1u);
}

TEST_F(LiveShootingCoordinatorTest, AShootingJsonThatCannotBeWrittenIsCommitFailedAndTheResendIsFresh) {
  {
    // Fails the step that renames the finished file to shooting.json. The fault ends with this
    // block, so the resend below meets a working disk.
    test::ScopedFileFault fault({FileOperation::rename, EIO, "shooting.json"});
    const auto result = commit->commitIncoming(header("IMG_9"), "phone-a", staged());
    EXPECT_EQ(result.result, LiveShootingPhotoAck::failed);
    EXPECT_EQ(result.reason, "commitFailed");
  }
  EXPECT_EQ(sent.changed, 0);
  // The same identity is answered as received and not as duplicate, so the failed commit left no
  // record of the photo behind.
  EXPECT_EQ(commit->commitIncoming(header("IMG_9"), "phone-a", staged()).result,
            LiveShootingPhotoAck::received);
}

TEST_F(LiveShootingCoordinatorTest, AnUnreachableExternalShootingIsStorageUnavailable) {
  // Frees the place of the live shooting, since another cannot go live beside it.
  coordinator->endSession();
  auto external = test::makeShooting("External", 4'000, LiveShootingLifecycle::active);
  external.storage = ShootingStorageRecord{1, ShootingStorageKind::externalFolder};
  external.participants = {participant("phone-a", LiveShootingConnectionState::connected)};
  // The save reports failure, yet the store keeps the shooting in memory. That is why the commit
  // below answers with a storage reason and not "notInActiveLibrary".
  EXPECT_FALSE(store->save(external));  // held, but its folder cannot be reached
  const auto result = commit->commitIncoming(header("x", external.sessionID), "phone-a", staged());
  EXPECT_EQ(result.result, LiveShootingPhotoAck::failed);
  EXPECT_EQ(result.reason, "storageUnavailable");
}

TEST_F(LiveShootingCoordinatorTest, ALivePhotoStillIsStagedUntilItsVideoArrives) {
  auto still = header("LIVE_1");
  still.mediaType = ShootingMediaType::livePhoto;
  // Says that two files belong to this photo, so the still alone does not complete it.
  still.resourceCount = 2;
  const auto staging = commit->commitIncoming(still, "phone-a", staged("still"));
  EXPECT_EQ(staging.result, LiveShootingPhotoAck::staged);
  EXPECT_EQ(staging.reason, "resourceStored");
  // The name is given with a finished commit; a staged part is answered without it, and without
  // telling listener or interface.
  EXPECT_FALSE(staging.shootingName);
  EXPECT_TRUE(sent.committed.empty());
  EXPECT_EQ(sent.changed, 0);

  // Copies the header, so the source identity "LIVE_1" stays the same and joins the video to its
  // still. Only file name and role differ.
  auto video = still;
  video.filename = "LIVE_1.mov";
  video.resourceRole = ShootingResourceRole::pairedVideo;
  const auto done = commit->commitIncoming(video, "phone-a", staged("video"));
  EXPECT_EQ(done.result, LiveShootingPhotoAck::received);
  EXPECT_EQ(done.photoID, staging.photoID);
  // The pair is announced once, when it is complete.
  EXPECT_EQ(sent.committed.size(), 1u);
}

// --- Operations of the computer's interface ----------------------------------------------------

TEST_F(LiveShootingCoordinatorTest, InterfaceOperationsPushOnlyWhatIsLive) {
  // A group on an ended shooting: created, told to the interface, not pushed; activating it is refused.
  EXPECT_TRUE(coordinator->createGroup(olderID, "Later", false));
  EXPECT_TRUE(sent.log.empty());
  EXPECT_EQ(sent.changed, 1);
  // Activation is refused for an ended shooting, and the group is then not made either: no second
  // notice follows.
  EXPECT_FALSE(coordinator->createGroup(olderID, "Never", true));
  EXPECT_EQ(sent.changed, 1);

  EXPECT_TRUE(coordinator->createGroup(liveID, "Dinner", true));
  EXPECT_EQ(sent.kinds(), (std::vector<int>{31, 34, 41, 42, 33}));

  // Another shooting cannot go live while one is; the Mac's capture value pushes only on a change.
  sent.clear();
  // The refusal pushes nothing, so the five messages checked below come from the capture value
  // alone.
  EXPECT_FALSE(coordinator->reactivateSession(olderID));
  EXPECT_TRUE(coordinator->setActiveCaptureAttribute(liveID, attribute, value));
  EXPECT_EQ(sent.kinds(), (std::vector<int>{31, 34, 41, 42, 33}));
  // The value is already active, so the answer is false and the log stays at five.
  EXPECT_FALSE(coordinator->setActiveCaptureAttribute(liveID, attribute, value));
  EXPECT_EQ(sent.log.size(), 5u);
  // Three calls since the clear, but only the accepted capture value told the interface.
  EXPECT_EQ(sent.changed, 1);

  // Ending pushes the ended state; ending again with nothing live does nothing.
  sent.clear();
  coordinator->endSession();
  EXPECT_EQ(sent.states.at(0).state, LiveShootingLifecycle::ended);
  EXPECT_EQ(sent.changed, 1);
  coordinator->endSession();
  EXPECT_EQ(sent.changed, 1);

  sent.clear();
  // The same call that was refused above now succeeds, because the live shooting has ended.
  auto again = coordinator->reactivateSession(olderID);
  ASSERT_TRUE(again);
  EXPECT_EQ(sent.states.at(0).sessionID, olderID);
  EXPECT_EQ(sent.states.at(0).state, LiveShootingLifecycle::active);

  sent.clear();
  auto dormant = coordinator->createDormantSession(" New ", Date::fromSecondsSince1970(9'000));
  ASSERT_TRUE(dormant);
  // A dormant shooting is created as ended, so it can be made while Older is live and is not
  // pushed to the phones.
  EXPECT_EQ(dormant->state, LiveShootingLifecycle::ended);
  EXPECT_TRUE(sent.log.empty());
  EXPECT_EQ(sent.changed, 1);
}

TEST_F(LiveShootingCoordinatorTest, OriginalURLAnswersOnlyForAFileThatExists) {
  const auto result = commit->commitIncoming(header("IMG_5"), "phone-a", staged());
  // The name under which the store filed the original, which is what originalURL looks up, not the
  // name the phone sent.
  const std::string name = live().photo(result.photoID)->committedName;
  auto url = coordinator->originalURL(liveID, name);
  ASSERT_TRUE(url);
  fs::remove(*url);
  // The store still lists the photo; the missing file alone turns the answer empty.
  EXPECT_FALSE(coordinator->originalURL(liveID, name));
  // A name that climbs out of its folder gets no URL.
  EXPECT_FALSE(coordinator->originalURL(liveID, "../shooting.json"));
}

}  // namespace
}  // namespace kelmora
