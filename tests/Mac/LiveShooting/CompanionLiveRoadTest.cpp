// Guards the companion's own rules against the real receiver over TLS on loopback: a mirror that does
// not see itself joined, group requests the computer refuses, a value created on the phone that is lost
// or kept pending after the computer confirmed it (also across a phone restart), and a transfer book
// and send queue whose states drift from what the computer answered.

#include <gtest/gtest.h>

#include <algorithm>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/MemoryKeyValueStore.hpp"
#include "Shared/LiveSend/LivePhotoSendQueue.hpp"
#include "Shared/LiveSend/LiveShootingTransferBook.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Log/LogCapture.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora::companion_live_road_test {
namespace {

using namespace std::chrono_literals;
using S = LiveShootingTrackedState;

// Members are destroyed in reverse order, so the receiver goes first, while the library folder it
// works on and the sandbox still exist.
struct CompanionRoad {
  test::XdgSandbox sandbox;
  test::TempDir library;
  LiveShootingSession seed = test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active);
  UUID id = seed.sessionID;
  UUID scene;
  std::unique_ptr<test::LiveReceiverHarness> receiver;

  CompanionRoad() {
    LiveShootingAttribute attribute;
    // The ID is also kept in scene, so that a test can name this attribute in a phone's request.
    attribute.attributeID = scene = UUID::random();
    attribute.displayName = "Scene";
    attribute.createdAt = Date::fromSecondsSince1970(3'000);
    attribute.values.push_back({UUID::random(), "Ceremony", 0, attribute.createdAt, std::nullopt});
    seed.attributes = std::vector{attribute};
    seed.attributesCatalogRevision = 1;
    // The seed must be complete and placed before the receiver is built on the same library path;
    // changing seed afterwards does not alter what was placed.
    test::placeShooting(library.path(), seed);
    receiver = std::make_unique<test::LiveReceiverHarness>(library.path(), library.path() / "staging");
    EXPECT_TRUE(receiver->listening());
  }

  // Passing the same store to two calls in turn plays a phone restart, since both connect as
  // PHONE-A and share what the first one kept. The check in here is not fatal, so a caller has to
  // assert the result before using it.
  std::shared_ptr<ScriptedPhone> phone(std::shared_ptr<KeyValueStore> store = nullptr) {
    auto options = test::mainQueuePhoneOptions("PHONE-A");
    options.mirrorStore = std::move(store);
    auto phone = test::connectPairedPhone(receiver->port(), std::move(options));
    EXPECT_TRUE(phone);
    return phone;
  }
  // Returns a copy of the computer's record at this moment, so call it again after a change. The
  // shooting has to be in the store, because the result is dereferenced unchecked.
  LiveShootingSession now() { return *receiver->store().session(id); }
};

bool joinedAndRunning(const LiveShootingMirror& mirror, const UUID& id) {
  const auto c = mirror.capability();
  return c.joinedSessionID == id && c.availableSessionID == id && c.runningSessionAvailable;
}

TEST(CompanionLiveRoad, JoinShowsTheCapabilityAndGroupRequestsAreAccepted) {
  // Declared before the road, so it is already capturing when the receiver starts.
  test::LogCapture log;
  CompanionRoad road;
  auto phone = road.phone();
  ASSERT_TRUE(phone);
  const auto token = phone->pairingToken();
  // An empty token would be found at position 0 of every log line and make the search at the end
  // fail for the wrong reason.
  ASSERT_TRUE(token && !token->empty());
  ASSERT_TRUE(phone->join(road.id));
  ASSERT_TRUE(
      phone->waitForMirror([&](const LiveShootingMirror& m) { return joinedAndRunning(m, road.id); }));
  const auto capability = phone->capability();
  EXPECT_TRUE(capability.compatibleMacConnected);
  EXPECT_TRUE(capability.liveShootingAvailable);
  EXPECT_EQ(capability.sessionName, "Wedding");

  // The name goes out with spaces around it, while the wait below looks for the trimmed one. This
  // group has nothing to do with the seeded attribute value of the same name.
  ASSERT_EQ(phone->requestCreation("  Ceremony ").kind, LiveShootingCameraGroupAction::Kind::create);
  ASSERT_TRUE(phone->waitForMirror([](const LiveShootingMirror& m) {
    return std::ranges::any_of(m.groups(), [](const auto& g) { return g.name == "Ceremony"; });
  }));
  // The wait above proved that the list is not empty, so front() is valid here.
  const auto created =
      phone->readMirror([](const LiveShootingMirror& m) { return m.groups().front().groupID; });
  ASSERT_EQ(phone->requestActivation(created).kind, LiveShootingCameraGroupAction::Kind::activate);
  ASSERT_TRUE(phone->waitForMirror(
      [&](const LiveShootingMirror& m) { return m.group() && m.group()->activeGroupID == created; }));
  // The mirror is only the phone's view; reading the receiver's store shows that the computer
  // holds the same active group.
  EXPECT_EQ(road.now().activeGroupID, created);
  // The pairing token is the phone's credential: no line of either side may carry it.
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(*token), std::string::npos) << line.text;
  // Without any captured line the loop above would pass having checked nothing.
  EXPECT_FALSE(log.lines().empty());
}

TEST(CompanionLiveRoad, AValueAddedOnThePhoneStaysPendingUntilTheComputerConfirmsIt) {
  CompanionRoad road;
  // The store outlives both phones and is all that passes from the first to the second.
  auto store = std::make_shared<MemoryKeyValueStore>();
  std::optional<UUID> phoneValue;
  {
    auto phone = road.phone(store);
    ASSERT_TRUE(phone && phone->join(road.id));
    // The catalog has to arrive before the link closes, because the offline add names an attribute
    // the phone learns of from it.
    ASSERT_TRUE(phone->waitForMirror(
        [&](const LiveShootingMirror& m) { return joinedAndRunning(m, road.id) && m.attributeCatalog(); }));
    phone->close();
    // Closing is not immediate; without this wait the add could still happen on a live link.
    ASSERT_TRUE(phone->waitUntilClosed());
    // Offline: the value is the phone's alone and survives the restart below.
    const auto added = phone->addAttributeValueOnPhone(road.scene, " Party ");
    ASSERT_TRUE(added) << added.error().caseName();
    phoneValue = added->valueID;
    EXPECT_EQ(
        phone->readMirror([](const LiveShootingMirror& m) { return m.pendingAttributeValueAdds().size(); }),
        1u);
  }
  // The session is copied into a local first, since a reference into the temporary from now()
  // would dangle. Index 0 is the seeded Scene attribute, and the name is compared trimmed although
  // it was typed as " Party ".
  const auto hasParty = [&] {
    const LiveShootingSession session = road.now();
    const auto& attributes = *session.attributes;
    return std::ranges::any_of(attributes[0].values, [](const auto& v) { return v.displayName == "Party"; });
  };
  EXPECT_FALSE(hasParty());

  auto restarted = road.phone(store);
  ASSERT_TRUE(restarted);
  // Read before join(), so the pending add comes from the store and not from anything done on this
  // connection.
  EXPECT_EQ(restarted->readMirror([](const LiveShootingMirror& m) {
    return m.pendingAttributeValueAdds(m.joinedSessionID()).size();
  }),
            1u);
  ASSERT_TRUE(restarted->join(road.id));
  ASSERT_TRUE(restarted->waitForMirror(
      [&](const LiveShootingMirror& m) { return m.attributeCatalog().has_value(); }));
  // The computer's catalog of before does not hold the value: it stays pending and is merged in.
  EXPECT_EQ(
      restarted->readMirror([](const LiveShootingMirror& m) { return m.pendingAttributeValueAdds().size(); }),
      1u);
  // Resending the pending add is the companion's own step; the computer confirms it in its next catalog.
  const auto pending =
      restarted->readMirror([](const LiveShootingMirror& m) { return m.pendingAttributeValueAdds(); });
  ASSERT_EQ(pending.size(), 1u);
  // The add is resent under the value ID the phone gave it offline, which the last check looks for
  // on the computer.
  ASSERT_TRUE(restarted->requestAddAttributeValue(road.id, pending[0].attributeID, pending[0].displayName,
                                                  pending[0].valueID));
  ASSERT_TRUE(restarted->waitForMirror(
      [](const LiveShootingMirror& m) { return m.pendingAttributeValueAdds().empty(); }));
  EXPECT_TRUE(hasParty());
  const auto values = (*road.now().attributes)[0].values;
  // The name alone would also match a value created anew under another ID; the ID proves it is the
  // phone's own.
  EXPECT_TRUE(std::ranges::any_of(values, [&](const auto& v) { return v.valueID == *phoneValue; }));
}

// What the phone's live sender does with a book and a queue, one photo at a time, against the computer.
struct PhoneSender {
  // Held by reference, so the phone must outlive the sender.
  ScriptedPhone& phone;
  UUID shooting;
  LiveShootingTransferBook book;
  LivePhotoSendQueue queue;
  std::map<std::string, std::vector<std::uint8_t>> files;

  // Read afresh on each call, so the queue's next step sees a link that has dropped in the
  // meantime.
  LiveSendConditions link() const {
    const auto c = phone.capability();
    return {phone.isReady(), c.runningSessionAvailable, c.joinedSessionID == c.availableSessionID,
            c.joinedSessionID};
  }
  void take(const std::string& identity) {
    LiveShootingEnqueueRequest r;
    r.sessionID = shooting;
    r.sourceIdentity = identity;
    r.filename = identity + ".JPG";
    r.createdAt = Date::now();
    // The right side is evaluated before the new entry is inserted, so the first photo gets seed 1
    // and the second seed 2, which gives each its own content.
    files[identity] = test::seededBytes(900, static_cast<std::uint32_t>(files.size() + 1));
    if (book.enqueue(r)) queue.enqueue({identity, std::nullopt, false});
  }
  // Sends whatever the queue puts in flight until it stops; the answers go into the book.
  void run() {
    // Only the first photo is started here. After that completeInFlight() both ends the current
    // photo and puts the next one in flight, which keeps the loop going until nothing is left or
    // the link does not allow it.
    queue.drainNext(link());
    while (queue.inFlight) {
      // A copy, because completing the photo replaces inFlight while the name is still needed.
      const auto identity = queue.inFlight->sourceIdentity;
      book.markTransferring(shooting, identity);
      EXPECT_EQ(state(identity), S::transferring);
      const auto& bytes = files.at(identity);
      const auto result = phone.commitLivePhoto(
          phone.makeLiveHeader(shooting, identity + ".JPG", bytes.size(), identity), bytes, 10s);
      // No result, for example when no answer comes within the 10 seconds, counts as a failed
      // photo.
      const auto ack = result ? result->result : LiveShootingPhotoAck::failed;
      book.applyReceipt(shooting, identity, ack, {});
      const auto terminal = ack == LiveShootingPhotoAck::received    ? ManualShootingTerminal::acked
                            : ack == LiveShootingPhotoAck::duplicate ? ManualShootingTerminal::duplicate
                                                                     : ManualShootingTerminal::failed;
      queue.completeInFlight(terminal, link());
    }
  }
  // A photo the book does not know reads as queued too, so that answer alone does not prove it was
  // enqueued.
  S state(const std::string& identity) const {
    for (const auto& p : book.photos) {
      if (p.sourceIdentity == identity) return p.state;
    }
    return S::queued;
  }
};

TEST(CompanionLiveRoad, TheBookAndQueueFollowTheComputersAnswers) {
  CompanionRoad road;
  auto phone = road.phone();
  ASSERT_TRUE(phone && phone->join(road.id));
  ASSERT_TRUE(
      phone->waitForMirror([&](const LiveShootingMirror& m) { return joinedAndRunning(m, road.id); }));
  PhoneSender sender{*phone, road.id, {}, {}, {}};

  sender.take("a");
  sender.take("b");
  EXPECT_EQ(sender.state("a"), S::queued);
  sender.run();
  EXPECT_EQ(sender.state("a"), S::received);
  EXPECT_EQ(sender.state("b"), S::received);
  EXPECT_EQ(road.now().photos.size(), 2u);

  // A photo the computer already has comes back as a duplicate.
  sender.book.markTransferring(road.id, "a");
  // Goes straight to the queue, as the book already holds this photo; files still has its bytes,
  // so the same content is sent again.
  sender.queue.enqueue({"a", std::nullopt, false});
  sender.run();
  EXPECT_EQ(sender.state("a"), S::duplicate);
  // A duplicate counts as delivered: "a" as duplicate and "b" as received make 2.
  EXPECT_EQ(sender.book.counts(road.id), (LiveShootingTransferCounts{2, 0, 0, 0}));

  // Ending the shooting's sending leaves what was not answered unresolved; a retry queues it again.
  sender.take("c");
  sender.take("d");
  sender.book.endSession(road.id);
  EXPECT_EQ(sender.book.counts(road.id).unresolved, 2);
  const auto retried = sender.book.retryUnresolved(road.id);
  ASSERT_EQ(retried.size(), 2u);
  // The queue still holds "c" and "d" from take(), since endSession() was called on the book
  // alone, so they need no new enqueue.
  sender.run();
  EXPECT_EQ(sender.book.counts(road.id), (LiveShootingTransferCounts{4, 0, 0, 0}));
  // Five sends leave four photos, because the second "a" added none.
  EXPECT_EQ(road.now().photos.size(), 4u);
}

TEST(CompanionLiveRoad, ADroppedLinkFailsAnOpenBatchAndParksTheLiveQueue) {
  CompanionRoad road;
  auto phone = road.phone();
  ASSERT_TRUE(phone && phone->join(road.id));
  ASSERT_TRUE(
      phone->waitForMirror([&](const LiveShootingMirror& m) { return joinedAndRunning(m, road.id); }));
  PhoneSender sender{*phone, road.id, {}, {}, {}};
  sender.queue.manualBatchOpen = true;
  for (const char* id : {"m1", "m2", "m3"}) sender.take(id);
  // Stepped by hand instead of through run(), so that the link can drop between the answer for
  // "m1" and its completion.
  sender.queue.drainNext(sender.link());
  ASSERT_EQ(sender.queue.inFlight->sourceIdentity, "m1");
  const auto& bytes = sender.files.at("m1");
  const auto first =
      phone->commitLivePhoto(phone->makeLiveHeader(road.id, "m1.JPG", bytes.size(), "m1"), bytes);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->result, LiveShootingPhotoAck::received);

  phone->close();
  ASSERT_TRUE(phone->waitUntilClosed());
  EXPECT_FALSE(phone->capability().compatibleMacConnected);
  // The answer for "m1" came before the drop and stands, while link() now reports a closed
  // connection, so the two photos still waiting in the open batch fail at once.
  sender.queue.completeInFlight(ManualShootingTerminal::acked, sender.link());
  EXPECT_EQ(sender.queue.terminals,
            (std::map<std::string, ManualShootingTerminal>{{"m1", ManualShootingTerminal::acked},
                                                           {"m2", ManualShootingTerminal::failed},
                                                           {"m3", ManualShootingTerminal::failed}}));

  // A new queue without an open batch, on the same dead link: both photos leave the waiting list,
  // yet none is sent and none gets an outcome, unlike "m2" and "m3".
  LivePhotoSendQueue live;
  live.enqueue({"l1", std::nullopt, false});
  live.enqueue({"l2", std::nullopt, false});
  live.drainNext(sender.link());
  EXPECT_TRUE(live.waiting.empty());
  EXPECT_FALSE(live.inFlight);
  EXPECT_TRUE(live.terminals.empty());
}

}  // namespace
}  // namespace kelmora::companion_live_road_test
