// Guards live shooting from the phones' side of real TLS to shooting.json and Originals on disk: photos
// lost, swapped, stored twice or filed under the wrong group or attributes while several phones send and
// change the shooting at once, pushes that miss a phone, colliding photo keys answered "duplicate", and
// refusals that still change the shooting or tell the phones about it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using LiveState = ScriptedPhone::LiveState;

// Every call draws fresh random IDs, so a test has to read attribute and value IDs back from the
// result, before or after seeding a shooting with it. Values take their sort order from their
// position: {"Ceremony", "Party"} become 0 and 1, and share the attribute's creation time.
LiveShootingAttribute makeAttribute(std::string name, std::int64_t order, std::vector<std::string> values) {
  LiveShootingAttribute attribute;
  attribute.attributeID = UUID::random();
  attribute.displayName = std::move(name);
  attribute.sortOrder = order;
  attribute.createdAt = Date::fromSecondsSince1970(3'000);
  for (std::size_t i = 0; i < values.size(); ++i) {
    LiveShootingAttributeValue value;
    value.valueID = UUID::random();
    value.displayName = values[i];
    value.sortOrder = static_cast<std::int64_t>(i);
    value.createdAt = attribute.createdAt;
    attribute.values.push_back(value);
  }
  return attribute;
}

// A library in a temporary folder holding `shooting`, and the computer's live side over it.
struct LiveLibrary {
  // Declared first and so destroyed last: the sandbox and the temporary folder are in place before
  // the receiver is built and outlive it.
  test::XdgSandbox sandbox;
  test::TempDir library;
  UUID id;
  std::unique_ptr<test::LiveReceiverHarness> receiver;

  // `others` are further shootings of the library.
  explicit LiveLibrary(const LiveShootingSession& shooting,
                       const std::vector<LiveShootingSession>& others = {})
      : id(shooting.sessionID) {
    // The shootings must lie in the library folder before the receiver is built over it. A failure
    // to listen is recorded without stopping, since a constructor cannot use the fatal ASSERT
    // macros.
    test::placeShooting(library.path(), shooting);
    for (const auto& other : others) test::placeShooting(library.path(), other);
    receiver = std::make_unique<test::LiveReceiverHarness>(library.path(), library.path() / "staging");
    EXPECT_TRUE(receiver->listening());
  }
  ~LiveLibrary() { receiver.reset(); }

  // Connects and pairs but does not join; the caller calls join() itself, which lets a test keep a
  // phone outside the shooting. A failed connection is recorded here and the null pointer is still
  // returned, so callers assert on the result before using it.
  std::shared_ptr<ScriptedPhone> phone(std::string deviceID, bool keepPushes = true) {
    auto options = test::mainQueuePhoneOptions(std::move(deviceID));
    options.keepLivePushes = keepPushes;
    auto phone = test::connectPairedPhone(receiver->port(), std::move(options));
    EXPECT_TRUE(phone);
    return phone;
  }
  fs::path container() const { return library.path() / "Shootings" / id.string(); }
  // Decodes shooting.json anew on each call, so it shows what was really written and not what the
  // store holds in memory.
  std::optional<LiveShootingSession> onDisk() const {
    return test::readShootingFile(container() / "shooting.json");
  }
  // Requires that the store holds the shooting, as the optional is dereferenced unchecked. The
  // session comes back by value, so a result kept in a variable stays a snapshot while the store
  // moves on.
  LiveShootingSession inMemory() { return *receiver->store().session(id); }
  Bytes original(const std::string& name) const { return test::fileBytes(container() / "Originals" / name); }
};

// A shooting without an attribute table and a photo without an entry both give an empty map, so a
// test can compare with an empty expectation without caring which of the two was stored.
std::map<std::string, UUID> attributesOf(const LiveShootingSession& shooting, const std::string& photoID) {
  if (!shooting.photoAttributes) return {};
  auto it = shooting.photoAttributes->find(photoID);
  return it == shooting.photoAttributes->end() ? std::map<std::string, UUID>{} : it->second.byAttribute;
}

std::optional<PhotoCropGeometry> cropOf(const LiveShootingSession& shooting, const std::string& photoID) {
  if (!shooting.crops) return std::nullopt;
  auto it = shooting.crops->find(photoID);
  return it == shooting.crops->end() ? std::nullopt : std::optional(it->second);
}

// The phone mirrors what the computer holds now: the shooting's active group (with its generation), its
// group and attribute catalogs, and every phone connected.
bool mirrors(const LiveState& state, const LiveShootingSession& now, std::size_t phones) {
  // Meant as a wait condition: a record that has not reached the phone yet makes the answer false
  // rather than an error, and the caller asks again after more messages.
  auto shooting = state.shootings.find(now.sessionID);
  auto active = state.activeGroups.find(now.sessionID);
  auto groups = state.groupCatalogs.find(now.sessionID);
  auto attributes = state.attributeCatalogs.find(now.sessionID);
  auto participants = state.participants.find(now.sessionID);
  if (shooting == state.shootings.end() || active == state.activeGroups.end() ||
      groups == state.groupCatalogs.end() || attributes == state.attributeCatalogs.end() ||
      participants == state.participants.end()) {
    return false;
  }
  // The phone holds the active group twice, in the shooting's state and in its own record. Both
  // must show the same group and generation as the computer, or a phone that has taken in just one
  // of the two pushes would pass as up to date.
  if (shooting->second.activeGroupID != now.activeGroupID ||
      shooting->second.activeGroupGeneration != now.activeGroupGeneration ||
      active->second.activeGroupID != now.activeGroupID ||
      active->second.generation != now.activeGroupGeneration)
    return false;
  // Groups are compared as lists, so their order counts as well as their IDs.
  std::vector<UUID> held, mirrored;
  for (const auto& group : now.groups) held.push_back(group.groupID);
  for (const auto& group : groups->second.groups) mirrored.push_back(group.groupID);
  if (held != mirrored) return false;
  // Values are compared as sets, so their order does not matter here. An attribute without values
  // adds nothing to either set; a missing catalog revision on the computer counts as 0.
  std::set<UUID> heldValues, mirroredValues;
  for (const auto& attribute : now.attributes.value_or(std::vector<LiveShootingAttribute>{}))
    for (const auto& value : attribute.values) heldValues.insert(value.valueID);
  for (const auto& attribute : attributes->second.attributes)
    for (const auto& value : attribute.values) mirroredValues.insert(value.valueID);
  if (heldValues != mirroredValues ||
      attributes->second.revision != now.attributesCatalogRevision.value_or(0))
    return false;
  // The count and the state are both needed: with three phones expected, a list of three in which
  // one is disconnected fails, and so does a list of two connected ones.
  const auto& list = participants->second.participants;
  return list.size() == phones && std::all_of(list.begin(), list.end(), [](const auto& p) {
           return p.connectionState == LiveShootingConnectionState::connected;
         });
}

// One photo a phone sent and what the computer must hold of it.
struct SentPhoto {
  std::string device;
  std::string photoID;
  std::string filename;
  Bytes still;
  // Set for Live Photo pairs alone; the final check looks for a paired file just when this has a
  // value.
  std::optional<Bytes> video;
  // No value means the photo must be stored without a group, which is an expectation like any
  // other and not a skipped check.
  std::optional<UUID> group;
  std::map<std::string, UUID> attributes;
  std::optional<PhotoCropGeometry> crop;
};

TEST(LiveShootingEndToEnd, ThreePhonesSendThreeHundredPhotosWhileTheyChangeGroupsAndAttributes) {
  auto seed = test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active);
  seed.attributes =
      std::vector{makeAttribute("Scene", 0, {"Ceremony", "Party"}), makeAttribute("Person", 1, {"Bride"})};
  seed.attributesCatalogRevision = 1;
  // These IDs are random, so they are taken from the seed that is written to the library; the same
  // IDs must come back in the phones' catalogs and in the stored photos.
  const UUID scene = (*seed.attributes)[0].attributeID;
  const UUID person = (*seed.attributes)[1].attributeID;
  const UUID ceremony = (*seed.attributes)[0].values[0].valueID;
  const UUID bride = (*seed.attributes)[1].values[0].valueID;
  LiveLibrary live(seed);

  std::vector<std::shared_ptr<ScriptedPhone>> phones;
  for (const char* device : {"PHONE-A", "PHONE-B", "PHONE-C"}) {
    phones.push_back(live.phone(device, false));
    ASSERT_TRUE(phones.back());
    ASSERT_TRUE(phones.back()->join(live.id));
  }
  // Waits until all three phones mirror all three participants. Without this, pushes caused by the
  // later joins could still arrive after the first baseline was taken and pass for pushes of the
  // first change. The snapshot is taken once per wait, when the condition is built.
  for (auto& phone : phones) {
    ASSERT_TRUE(phone->waitForLiveState([&, now = live.inMemory()](const LiveState& s) {
      return mirrors(s, now, 3);
    })) << phone->options().deviceID;
  }

  using Counts = std::map<MessageType, std::size_t>;
  const std::vector<MessageType> directoryKinds{
      MessageType::liveShootingSessionState, MessageType::liveShootingParticipantState,
      MessageType::liveShootingActiveGroup, MessageType::liveShootingGroupCatalog,
      MessageType::liveShootingAttributeCatalog};
  auto countsNow = [&] {
    std::vector<Counts> counts;
    for (auto& phone : phones) {
      Counts c;
      // Every kind in the range gets an entry, even with a count of 0, so that the later lookup
      // with at() finds a baseline instead of throwing.
      for (int kind = 31; kind <= 45; ++kind)
        c[static_cast<MessageType>(kind)] = phone->receivedCount(static_cast<MessageType>(kind));
      counts.push_back(c);
    }
    return counts;
  };
  // Every phone gets more frames of each of `kinds` and comes to mirror `holds`.
  auto expectPushedToAll = [&](const std::vector<Counts>& before, const std::vector<MessageType>& kinds,
                               const std::function<bool(std::size_t, const LiveState&)>& holds,
                               const std::string& change) {
    // The state is awaited first, then the counts. The state alone would not show that each kind
    // was sent again, and a count alone would not show that its content is right. With a baseline
    // of 4 frames, the fifth satisfies the count.
    for (std::size_t p = 0; p < phones.size(); ++p) {
      EXPECT_TRUE(phones[p]->waitForLiveState([&](const LiveState& s) { return holds(p, s); }))
          << change << " not mirrored by " << phones[p]->options().deviceID;
      for (auto kind : kinds) {
        EXPECT_TRUE(
            MainQueue::runUntil([&] { return phones[p]->receivedCount(kind) > before[p].at(kind); }, 5s))
            << change << ": no push " << static_cast<int>(kind) << " to " << phones[p]->options().deviceID;
      }
    }
  };
  // A change of the stored shooting (39, 40, 45): applied, then pushed to every phone in full.
  auto storedChange = [&](const std::string& change, const std::function<void()>& request,
                          const std::function<bool(const LiveShootingSession&)> applied) {
    // The baseline is taken before the request because pushes may arrive while the change is still
    // being awaited. The snapshot to mirror is taken after the change has been applied, so that it
    // carries the new generation and catalog revision.
    const auto before = countsNow();
    request();
    // A fatal failure in here leaves just this lambda, not the test; the round loop asks
    // HasFatalFailure() after each change for that reason.
    ASSERT_TRUE(MainQueue::runUntil([&] { return applied(live.inMemory()); }, 10s)) << change;
    const auto now = live.inMemory();
    expectPushedToAll(
        before, directoryKinds, [&](std::size_t, const LiveState& s) { return mirrors(s, now, 3); }, change);
  };
  // A phone's capture values (43): filed and broadcast; the phone that asked mirrors them.
  // What each phone filed last as its capture values; the test's own account, not the phone's mirror.
  std::vector<std::optional<std::map<std::string, UUID>>> filed(phones.size());
  auto captureValues = [&](std::size_t who, std::map<std::string, UUID> values) {
    // Replaces the phone's whole set rather than merging into it. PHONE-C files a Scene value in
    // round 2 and a Person value alone in round 8, and from then on its pinned photos are expected
    // to carry no Scene.
    filed[who] = values;
    const auto before = countsNow();
    // The request names the catalog revision the phone itself mirrors. at() needs the catalog to
    // be there, which the wait after joining has ensured.
    const auto revision = phones[who]->liveState().attributeCatalogs.at(live.id).revision;
    ASSERT_TRUE(phones[who]->requestActiveAttributes(live.id, revision, values));
    expectPushedToAll(
        before, {MessageType::liveShootingActiveAttributes},
        [&](std::size_t p, const LiveState& s) {
          // The other phones need to receive the broadcast, which the count checks; their own
          // capture values are not expected to change.
          if (p != who) return true;
          auto it = s.activeAttributes.find(live.id);
          return it != s.activeAttributes.end() && it->second.assignments == values;
        },
        "capture values of " + phones[who]->options().deviceID);
  };
  auto groupNamed = [](const LiveShootingSession& s, const std::string& name) -> std::optional<UUID> {
    for (const auto& group : s.groups)
      if (group.displayName == name) return group.groupID;
    return std::nullopt;
  };
  auto createGroup = [&](std::size_t who, const std::string& name) {
    // The name goes out with blanks around it, "  Ceremony ", and is looked up as "Ceremony", so
    // the change counts as applied once the computer has trimmed the name, stored the group and
    // made it the active one.
    storedChange(
        "create " + name, [&] { ASSERT_TRUE(phones[who]->requestCreateGroup(live.id, "  " + name + " ")); },
        [&](const LiveShootingSession& s) {
          auto group = groupNamed(s, name);
          return group && s.activeGroupID == group;
        });
  };
  auto activateGroup = [&](std::size_t who, std::optional<UUID> group) {
    storedChange(
        "activate", [&] { ASSERT_TRUE(phones[who]->requestActiveGroup(live.id, group)); },
        [&](const LiveShootingSession& s) { return s.activeGroupID == group; });
  };
  std::optional<UUID> kids, groom;
  auto addValue = [&](std::size_t who, const UUID& attribute, const std::string& name,
                      std::optional<UUID>& out) {
    // The ID returned by the request is what the store is searched for. If the phone returns none,
    // the condition can never hold and the wait ends in a failure after its 10 seconds.
    storedChange(
        "add " + name, [&] { out = phones[who]->requestAddAttributeValue(live.id, attribute, name); },
        [&](const LiveShootingSession& s) {
          for (const auto& a : s.attributes.value_or(std::vector<LiveShootingAttribute>{}))
            if (a.attributeID == attribute && out && a.value(*out)) return true;
          return false;
        });
  };

  // Ten rounds; each begins with one phone's change, then every phone sends ten photos at once.
  const std::vector<std::function<void()>> changes{
      [&] { createGroup(0, "Ceremony"); },
      [&] { addValue(1, scene, "Kids", kids); },
      [&] {
        captureValues(2, {{attributeKey(scene), ceremony}});
      },
      [&] { createGroup(0, "Party"); },
      [&] {
        // Dereferenced when the round runs, not when the list is built: "Kids" is added in round 1
        // and used in round 4, "Groom" in round 6 and used in round 8. Reordering the rounds must
        // keep each value's creation before its use.
        captureValues(1, {{attributeKey(person), bride}, {attributeKey(scene), *kids}});
      },
      [&] { activateGroup(2, live.inMemory().groups.front().groupID); },
      [&] { addValue(0, person, "Groom", groom); },
      [&] { createGroup(1, "Dinner"); },
      [&] {
        captureValues(2, {{attributeKey(person), *groom}});
      },
      [&] { activateGroup(0, std::nullopt); },
  };
  const auto crop = PhotoCropGeometry::stored(PhotoCropGeometry::edges(0.1, 0.2, 0.9, 0.8, 0, 0));
  ASSERT_TRUE(crop);
  // A capture as the phone pinned it, and the group and values the test expects it to carry.
  struct Pinned {
    ScriptedPhone::CaptureSnapshot snapshot;
    std::optional<UUID> group;
    std::map<std::string, UUID> values;
  };
  // Brings together three sources on purpose: the snapshot from the phone's mirror, the group from
  // the computer's store and the values from the test's own account. A wrong mirror on the phone
  // therefore shows up as a mismatch and is not copied into the expectation.
  auto pinNow = [&](std::size_t p) {
    return Pinned{phones[p]->captureSnapshot(live.id), live.inMemory().activeGroupID,
                  filed[p].value_or(std::map<std::string, UUID>{})};
  };
  std::vector<SentPhoto> sent;
  std::map<std::string, std::optional<UUID>> groupOf;  // by photo key: the group the answer must name
  // Empty during the first round, so the captures that would use an earlier pin go out unpinned
  // there.
  std::vector<std::optional<Pinned>> earlier(phones.size());
  for (std::size_t round = 0; round < changes.size(); ++round) {
    changes[round]();
    if (::testing::Test::HasFatalFailure()) return;
    // Read once after the change and valid for the whole round, as nothing alters the active group
    // while the photos are sent.
    const auto activeGroup = live.inMemory().activeGroupID;
    std::vector<std::size_t> answers(phones.size(), 0);
    // Phones take turns photo by photo, and no answer is read until all thirty photos of the round
    // are sent, so that uploads from different phones overlap.
    for (std::size_t j = 0; j < 10; ++j) {
      for (std::size_t p = 0; p < phones.size(); ++p) {
        auto& phone = *phones[p];
        const std::size_t i = round * 10 + j;
        // Gives each photo its own content: phone 2 with i = 99 uses seed 2099, and videos add
        // 500000 to stay clear of the stills. File names repeat across phones, so IMG_0005 is sent
        // by all three and must still end up as three files.
        const auto seedNumber = static_cast<std::uint32_t>(p * 1000 + i);
        // Some captures were pinned before this round's change, some now; the rest leave the group
        // and values to the computer.
        std::optional<Pinned> pinned = j % 3 == 0   ? earlier[p]
                                       : j % 3 == 1 ? std::optional(pinNow(p))
                                                    : std::nullopt;
        const auto capture = pinned ? pinned->snapshot : ScriptedPhone::CaptureSnapshot{};
        const bool pair = j % 4 == 1;
        SentPhoto photo;
        photo.device = phone.options().deviceID;
        photo.filename = fmt::format("IMG_{:04}.{}", i, pair ? "HEIC" : "JPG");
        photo.still = test::seededBytes(1'500 + (i * 37) % 2'000, seedNumber);
        if (j % 5 == 2) photo.crop = crop;
        const std::string identity = fmt::format("{}-{}", photo.device, i);
        photo.photoID = LiveShootingPhotoIdentity::photoID(live.id, photo.device, identity);
        photo.group = pinned ? pinned->group : activeGroup;
        // An unpinned photo is expected to have the computer's active group but no attribute
        // values, even if its phone has filed capture values earlier.
        photo.attributes = pinned ? pinned->values : std::map<std::string, UUID>{};
        auto header =
            phone.makeLiveHeader(live.id, photo.filename, photo.still.size(), identity, capture, photo.crop);
        if (pair) {
          photo.video = test::seededBytes(2'500, seedNumber + 500'000);
          ASSERT_TRUE(phone.sendLivePhotoPair(header, photo.still, fmt::format("IMG_{:04}.MOV", i),
                                              *photo.video, 1.5));
          // A pair is answered twice, first as staged and then as committed. With pairs at j = 1,
          // 5 and 9, each phone expects 13 answers for its ten photos.
          answers[p] += 2;
        } else {
          ASSERT_TRUE(phone.sendLivePhoto(header, photo.still));
          answers[p] += 1;
        }
        groupOf[photo.photoID] = photo.group;
        sent.push_back(std::move(photo));
      }
    }
    for (std::size_t p = 0; p < phones.size(); ++p) {
      for (std::size_t a = 0; a < answers[p]; ++a) {
        auto result = phones[p]->waitForPhotoResult();
        ASSERT_TRUE(result) << phones[p]->options().deviceID << " round " << round;
        // Staged is an interim answer that says nothing final about the photo. Final answers are
        // matched by photo key, so they may come in a different order than the photos were sent.
        if (result->result == LiveShootingPhotoAck::staged) continue;
        EXPECT_EQ(result->result, LiveShootingPhotoAck::received) << result->reason << " " << result->photoID;
        EXPECT_EQ(result->reason, "committed");
        ASSERT_TRUE(groupOf.contains(result->photoID)) << result->photoID;
        EXPECT_EQ(result->assignedGroupID, groupOf[result->photoID]) << result->photoID;
      }
    }
    // Pins the state after this round's answers, before the next round's change, so that the next
    // round can send captures that are already out of date.
    for (std::size_t p = 0; p < phones.size(); ++p) earlier[p] = pinNow(p);
  }

  // What is on disk, decoded afresh: every photo once, with its bytes, group, values and crop.
  const auto disk = live.onDisk();
  ASSERT_TRUE(disk);
  // Ten rounds of ten photos from three phones. The exact total complements the lookups below:
  // they find every photo that was sent, and the total rules out additional records under other
  // keys.
  ASSERT_EQ(disk->photos.size(), 300u);
  ASSERT_EQ(sent.size(), 300u);
  std::set<std::string> files;
  for (const auto& photo : sent) {
    const auto* stored = disk->photo(photo.photoID);
    ASSERT_TRUE(stored) << photo.photoID;
    EXPECT_EQ(stored->sourceDeviceID, photo.device);
    EXPECT_EQ(stored->filename, photo.filename);
    EXPECT_EQ(stored->groupID, photo.group) << photo.photoID;
    EXPECT_EQ(attributesOf(*disk, photo.photoID), photo.attributes) << photo.photoID;
    EXPECT_EQ(cropOf(*disk, photo.photoID), photo.crop) << photo.photoID;
    EXPECT_EQ(live.original(stored->committedName), photo.still) << photo.photoID;
    files.insert(stored->committedName);
    if (photo.video) {
      ASSERT_TRUE(stored->pairedCommittedName) << photo.photoID;
      EXPECT_EQ(live.original(*stored->pairedCommittedName), *photo.video) << photo.photoID;
      files.insert(*stored->pairedCommittedName);
    }
  }
  std::size_t onDiskFiles = 0;
  for (const auto& entry : fs::directory_iterator(live.container() / "Originals"))
    onDiskFiles += entry.is_regular_file();
  // Expects 300 stills and 90 videos. A leftover file makes the folder's count larger than the set
  // of committed names; two photos pointing at one file would already fail the byte comparison
  // above, as their contents differ.
  EXPECT_EQ(onDiskFiles, files.size()) << "no stray or shared files in Originals";
  EXPECT_TRUE(fs::is_empty(live.library.path() / "staging"));
}

// "dev" + "x-1" and "dev-x" + "1" join to one plain key. Both photos are new and kept apart; only a
// capture sent again by its own device is a duplicate, and a resend's crop lands on that device's photo.
TEST(LiveShootingEndToEnd, CollidingPhotoKeysOfTwoPhonesAreBothStoredAndATrueResendIsStillADuplicate) {
  LiveLibrary live(test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active));
  auto dev = live.phone("dev");
  auto devX = live.phone("dev-x");
  ASSERT_TRUE(dev && devX);
  ASSERT_TRUE(dev->join(live.id));
  ASSERT_TRUE(devX->join(live.id));
  // The test depends on this collision. Should the key format change so that the two differ, the
  // assertion stops the test here instead of letting it pass without trying the case.
  const std::string plainKey = LiveShootingPhotoIdentity::photoID(live.id, "dev", "x-1");
  ASSERT_EQ(plainKey, LiveShootingPhotoIdentity::photoID(live.id, "dev-x", "1"));

  const auto first = test::seededBytes(2'000, 1);
  const auto second = test::seededBytes(2'100, 2);
  const auto firstHeader = dev->makeLiveHeader(live.id, "IMG_0001.JPG", first.size(), "x-1");
  const auto secondHeader = devX->makeLiveHeader(live.id, "IMG_0001.JPG", second.size(), "1");
  // The order matters for the expectations: the photo committed first receives the plain key, and
  // the second, finding it taken by another device's capture, must be given a different one.
  auto a = dev->commitLivePhoto(firstHeader, first);
  auto b = devX->commitLivePhoto(secondHeader, second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->result, LiveShootingPhotoAck::received) << a->reason;
  EXPECT_EQ(b->result, LiveShootingPhotoAck::received) << b->reason;
  EXPECT_EQ(a->photoID, plainKey);
  EXPECT_NE(b->photoID, plainKey);

  // Live Photo pairs whose keys collide the same way.
  const auto stillA = test::seededBytes(1'800, 3), videoA = test::seededBytes(3'000, 4);
  const auto stillB = test::seededBytes(1'900, 5), videoB = test::seededBytes(3'100, 6);
  auto pairHeaderA = dev->makeLiveHeader(live.id, "IMG_0002.HEIC", stillA.size(), "x-2");
  auto pairHeaderB = devX->makeLiveHeader(live.id, "IMG_0002.HEIC", stillB.size(), "2");
  std::vector<LiveShootingPhotoResultPayload> pairResults;
  for (auto [phone, header, still, video] :
       {std::tuple{dev, pairHeaderA, &stillA, &videoA}, std::tuple{devX, pairHeaderB, &stillB, &videoB}}) {
    ASSERT_TRUE(phone->sendLivePhotoPair(header, *still, "IMG_0002.MOV", *video, 1.0));
    // One pair is finished before the next is sent, so the two answers can be read by position:
    // staged, then the commit.
    auto staged = phone->waitForPhotoResult();
    auto done = phone->waitForPhotoResult();
    ASSERT_TRUE(staged && done);
    EXPECT_EQ(staged->result, LiveShootingPhotoAck::staged) << staged->reason;
    EXPECT_EQ(done->result, LiveShootingPhotoAck::received) << done->reason;
    pairResults.push_back(*done);
  }
  EXPECT_NE(pairResults[0].photoID, pairResults[1].photoID);

  // True resends: each device's own photo, answered "duplicate" under the key it was stored under; the
  // crop of the second device's resend goes to its photo only.
  const auto crop = PhotoCropGeometry::stored(PhotoCropGeometry::edges(0.2, 0.2, 0.8, 0.8, 0, 0));
  auto again = dev->commitLivePhoto(firstHeader, first);
  // Same identity and bytes as before, with the crop as the one new thing, so a duplicate answer
  // must still let the crop through to the stored photo.
  auto againX = devX->commitLivePhoto(
      devX->makeLiveHeader(live.id, "IMG_0001.JPG", second.size(), "1", {}, crop), second);
  ASSERT_TRUE(again && againX);
  EXPECT_EQ(again->result, LiveShootingPhotoAck::duplicate) << again->reason;
  EXPECT_EQ(again->photoID, a->photoID);
  EXPECT_EQ(againX->result, LiveShootingPhotoAck::duplicate) << againX->reason;
  EXPECT_EQ(againX->photoID, b->photoID);

  const auto disk = live.onDisk();
  ASSERT_TRUE(disk);
  // Two single photos and two pairs; the two resends must not have added a record.
  ASSERT_EQ(disk->photos.size(), 4u);
  struct Expected {
    std::string photoID, device, identity;
    const Bytes* still;
    const Bytes* video;
  };
  std::set<std::string> names;
  for (const auto& e : {Expected{a->photoID, "dev", "x-1", &first, nullptr},
                        Expected{b->photoID, "dev-x", "1", &second, nullptr},
                        Expected{pairResults[0].photoID, "dev", "x-2", &stillA, &videoA},
                        Expected{pairResults[1].photoID, "dev-x", "2", &stillB, &videoB}}) {
    const auto* photo = disk->photo(e.photoID);
    ASSERT_TRUE(photo) << e.photoID;
    EXPECT_EQ(photo->sourceDeviceID, e.device);
    EXPECT_EQ(photo->receiptIdentity, e.identity);
    EXPECT_EQ(live.original(photo->committedName), *e.still) << e.photoID;
    names.insert(photo->committedName);
    if (e.video) {
      ASSERT_TRUE(photo->pairedCommittedName);
      EXPECT_EQ(live.original(*photo->pairedCommittedName), *e.video) << e.photoID;
      names.insert(*photo->pairedCommittedName);
    }
  }
  // Two stills from the single photos plus a still and a video from each pair make six distinct
  // names.
  EXPECT_EQ(names.size(), 6u) << "every resource has a file of its own";
  EXPECT_EQ(cropOf(*disk, b->photoID), crop);
  EXPECT_EQ(cropOf(*disk, a->photoID), std::nullopt);
}

// Photos and requests the computer must refuse: each photo gets exactly its failure answer, and no
// refused request changes the shooting or sends a push to any phone.
TEST(LiveShootingEndToEnd, RefusedPhotosAndRequestsChangeNothingAndPushNothing) {
  auto current = test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active);
  LiveShootingGroup ceremony{UUID::random(), "Ceremony", Date::fromSecondsSince1970(3'000), 0, std::nullopt};
  current.groups.push_back(ceremony);
  current.attributes = std::vector{makeAttribute("Scene", 0, {"Party"})};
  current.attributesCatalogRevision = 1;
  auto yesterday = test::makeShooting("Yesterday", 2'000, LiveShootingLifecycle::ended);
  // Listing PHONE-A as a past participant is what entitles it to add a batch to the ended shooting
  // later; PHONE-S is absent and has to be refused.
  yesterday.participants.push_back({"PHONE-A", std::nullopt, "Anna",
                                    LiveShootingConnectionState::disconnected,
                                    Date::fromSecondsSince1970(2'000), Date::fromSecondsSince1970(2'100)});
  LiveLibrary live(current, {yesterday});

  auto joined = live.phone("PHONE-A");
  auto stranger = live.phone("PHONE-S");
  ASSERT_TRUE(joined && stranger);
  ASSERT_TRUE(joined->join(live.id));
  const auto bytes = test::seededBytes(1'200, 9);
  auto send = [&](ScriptedPhone& phone, const UUID& shooting, const std::string& identity, bool batch) {
    auto header = phone.makeLiveHeader(shooting, identity + ".JPG", bytes.size(), identity);
    if (batch) header.ingestWithoutActivating = true;
    auto result = phone.commitLivePhoto(header, bytes);
    // A missing answer becomes a default payload, so it reaches the comparisons in the loop
    // instead of an empty optional being dereferenced.
    return result ? *result : LiveShootingPhotoResultPayload{};
  };

  // The last case is accepted on purpose. It differs from the first in the batch flag and from the
  // second in the phone, which pins the refusals to the ended shooting and to the missing
  // participation.
  const struct {
    const char* what;
    ScriptedPhone* phone;
    UUID shooting;
    bool batch;
    LiveShootingPhotoAck result;
    std::string reason;
  } photos[] = {
      {"a photo for the ended shooting", joined.get(), yesterday.sessionID, false,
       LiveShootingPhotoAck::failed, "ended"},
      {"a batch into a shooting the phone never joined", stranger.get(), yesterday.sessionID, true,
       LiveShootingPhotoAck::failed, "notParticipant"},
      {"a photo into the live shooting from a phone that never joined", stranger.get(), live.id, false,
       LiveShootingPhotoAck::failed, "notParticipant"},
      {"a photo for a shooting of no library here", joined.get(), UUID::random(), false,
       LiveShootingPhotoAck::failed, "notInActiveLibrary"},
      {"a batch into the ended shooting from one of its participants", joined.get(), yesterday.sessionID,
       true, LiveShootingPhotoAck::received, "committed"},
  };
  int n = 0;
  for (const auto& c : photos) {
    // Each case has an identity of its own, REF-0 to REF-4, so that none can be answered as a
    // resend of another.
    const auto result = send(*c.phone, c.shooting, fmt::format("REF-{}", n++), c.batch);
    EXPECT_EQ(result.result, c.result) << c.what << ": " << result.reason;
    EXPECT_EQ(result.reason, c.reason) << c.what;
    EXPECT_EQ(result.sessionID, c.shooting) << c.what;
  }
  EXPECT_TRUE(live.inMemory().photos.empty());
  ASSERT_TRUE(live.receiver->store().session(yesterday.sessionID));
  EXPECT_EQ(live.receiver->store().session(yesterday.sessionID)->photos.size(), 1u);

  // A ping's answer comes after everything the computer sent that phone before it.
  auto settle = [](ScriptedPhone& phone) {
    ASSERT_TRUE(phone.sendPing());
    ASSERT_TRUE(phone.waitFor(MessageType::pong));
  };
  // Both phones are settled before the baselines are taken, so that frames still on their way from
  // the photos above are not counted as pushes of the refused requests.
  settle(*joined);
  settle(*stranger);
  const auto before = live.inMemory();
  const auto onDiskBefore = live.onDisk();
  auto counts = [](ScriptedPhone& phone) {
    std::vector<std::size_t> c;
    for (int kind = 31; kind <= 45; ++kind) c.push_back(phone.receivedCount(static_cast<MessageType>(kind)));
    return c;
  };
  const auto joinedCounts = counts(*joined);
  const auto strangerCounts = counts(*stranger);

  const auto party = (*current.attributes)[0].values[0].valueID;
  const auto scene = (*current.attributes)[0].attributeID;
  // True here means the request was sent, not that it was granted. The IDs are real and the
  // revision is the seeded one, 1, leaving the phone's absence from the participants as the reason
  // to refuse.
  ASSERT_TRUE(stranger->requestActiveGroup(live.id, ceremony.groupID));
  ASSERT_TRUE(stranger->requestCreateGroup(live.id, "Stranger's group"));
  ASSERT_TRUE(stranger->requestActiveAttributes(live.id, 1, {{attributeKey(scene), party}}));
  ASSERT_TRUE(stranger->requestAddAttributeValue(live.id, scene, "Stranger's value"));
  // The same requests for the ended shooting, whose participant list does not hold this phone either.
  ASSERT_TRUE(stranger->requestCreateGroup(yesterday.sessionID, "Late group"));
  // The asking phone goes first: its pong shows that the computer has dealt with its requests. The
  // other phone's pong then comes after any push those requests caused; in the reverse order, such
  // a push could arrive after the counts were compared.
  settle(*stranger);
  settle(*joined);

  // Memory and disk are compared separately, since a refused request could alter either one
  // without the other.
  EXPECT_EQ(live.inMemory(), before);
  EXPECT_EQ(live.onDisk(), onDiskBefore);
  EXPECT_TRUE(live.receiver->store().session(yesterday.sessionID)->groups.empty());
  EXPECT_EQ(counts(*joined), joinedCounts);
  EXPECT_EQ(counts(*stranger), strangerCounts);
}

}  // namespace
}  // namespace kelmora
