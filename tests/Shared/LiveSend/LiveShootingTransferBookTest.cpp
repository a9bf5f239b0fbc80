// Guards against a transfer book that sends a confirmed photo again, forgets what a shooting still owes,
// lets a library scan offer a photo the computer already has, or reads a stored book that lost a key.
#include "Shared/LiveSend/LiveShootingTransferBook.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/Json/JsonDocument.hpp"

namespace kelmora::live_shooting_transfer_book_test {
namespace {

using S = LiveShootingTrackedState;
using Ack = LiveShootingPhotoAck;
// Two shootings let the tests queue the same identity twice. kGroup also serves as an attribute
// value where any valid id will do.
const UUID kA = *UUID::parse("00000000-0000-4000-8000-00000000000A");
const UUID kB = *UUID::parse("00000000-0000-4000-8000-00000000000B");
const UUID kGroup = *UUID::parse("00000000-0000-4000-8000-0000000000C1");
const Date kT0 = Date::fromSecondsSince1970(1797303600);

// Builds the smallest usable request. Locks, media type and crop stay absent, which matters
// because an absent value and a false one are treated differently on a second queueing. The
// default filename is shared by most entries, so they are told apart by shooting and identity.
LiveShootingEnqueueRequest request(const UUID& session, std::string identity,
                                   std::string filename = "IMG_1.HEIC") {
  LiveShootingEnqueueRequest r;
  r.sessionID = session;
  r.sourceIdentity = std::move(identity);
  r.filename = std::move(filename);
  r.createdAt = kT0;
  // This reads the stored name and not the parameter, which has just been moved from.
  r.filePath = "/tmp/" + r.filename;
  return r;
}

S stateOf(const LiveShootingTransferBook& book, const UUID& session, const std::string& identity) {
  for (const auto& p : book.photos) {
    if (p.sessionID == session && p.sourceIdentity == identity) return p.state;
  }
  // The failure is recorded without stopping the test, so a value must still be returned. A caller
  // that happens to expect queued fails all the same.
  ADD_FAILURE() << "no entry " << identity;
  return S::queued;
}

TEST(LiveShootingTransferBookTest, RefusedQueueingsAndWhatTheyStillRecord) {
  LiveShootingTransferBook book;
  // Legacy confirmations name no shooting, so they block an identity in whichever shooting it is
  // queued for.
  book.legacyAcknowledged = {"legacy"};
  EXPECT_FALSE(book.enqueue(request(kA, " \n\t")));
  EXPECT_FALSE(book.enqueue(request(kA, "legacy")));
  // A blank or legacy identity leaves no trace in the book, unlike the refusal of an already
  // confirmed photo further down.
  EXPECT_FALSE(book.lastSessionID);
  ASSERT_TRUE(book.enqueue(request(kA, " p1 ")));
  EXPECT_EQ(book.photos[0].sourceIdentity, "p1");
  book.applyReceipt(kA, "p1", Ack::received, {});
  ASSERT_TRUE(book.enqueue(request(kB, "p2")));
  EXPECT_FALSE(book.enqueue(request(kA, "p1")));
  EXPECT_EQ(book.lastSessionID, kA);             // refused, yet the shooting is recorded
  EXPECT_TRUE(book.enqueue(request(kB, "p1")));  // another shooting: a second entry
  // The one received photo is p1 in kA; the two queued ones are p2 and p1 in kB. The call with kA
  // leaves out both entries of kB.
  EXPECT_EQ(book.counts(), (LiveShootingTransferCounts{1, 0, 2, 0}));
  EXPECT_EQ(book.counts(kA), (LiveShootingTransferCounts{1, 0, 0, 0}));
}

TEST(LiveShootingTransferBookTest, RequeueKeepsWhatCaptureFixed) {
  LiveShootingTransferBook book;
  auto first = request(kA, "p");
  first.groupLocked = true;
  first.lockedGroupID = kGroup;
  first.attributeAssignmentLocked = true;
  first.lockedAttributeAssignments = std::map<std::string, UUID>{{"ATTR", kGroup}};
  first.lockedAttributeCatalogRevision = 3;
  ASSERT_TRUE(book.enqueue(first));
  // The failure makes the photo free to be queued again. A received one would be refused.
  book.applyReceipt(kA, "p", Ack::failed, {});

  // The second request deliberately conflicts with the first in date, filename and attributes, so
  // that each check below shows whether the old or the new value won.
  auto again = request(kA, "p", "IMG_2.HEIC");
  again.createdAt = kT0.addingSeconds(60);
  again.ownsFile = true;
  again.attributeAssignmentLocked = true;
  again.lockedAttributeAssignments = std::map<std::string, UUID>{{"OTHER", kA}};
  again.captureCrop = PhotoCropGeometry{0.1, 0.1, 0.9, 0.9, 0, 0, std::nullopt};
  ASSERT_TRUE(book.enqueue(again));
  const auto& p = book.photos.at(0);
  // Requeueing reuses the entry. Facts about the file are refreshed, namely its name and who owns
  // it, while the capture date and the locked attributes with revision 3 stay as first recorded.
  EXPECT_EQ(p.state, S::queued);
  EXPECT_EQ(p.createdAt, kT0);
  EXPECT_EQ(p.filename, "IMG_2.HEIC");
  EXPECT_TRUE(p.ownsFile);
  EXPECT_EQ(p.lockedAttributeAssignments->begin()->first, "ATTR");
  EXPECT_EQ(p.lockedAttributeCatalogRevision, 3);
  EXPECT_EQ(p.lockedGroupID, kGroup);  // groupLocked absent: both kept
  ASSERT_TRUE(p.captureCrop);

  // An explicit false is an unlock and not the same as an absent value: it also removes the group,
  // even though this request still carries one.
  auto unlock = request(kA, "p");
  unlock.groupLocked = false;
  unlock.lockedGroupID = kGroup;
  unlock.captureCrop = PhotoCropGeometry{0.2, 0.2, 0.8, 0.8, 0, 0, std::nullopt};
  book.enqueue(unlock);
  EXPECT_EQ(book.photos[0].groupLocked, false);
  EXPECT_FALSE(book.photos[0].lockedGroupID);
  EXPECT_DOUBLE_EQ(book.photos[0].captureCrop->left, 0.1);  // filled only when it had none

  auto identity = request(kB, "q");
  // A crop that covers the complete picture without rotation changes nothing, so it is stored as
  // no crop.
  identity.captureCrop = PhotoCropGeometry{0, 0, 1, 1, 0, 0, std::nullopt};
  book.enqueue(identity);
  EXPECT_FALSE(book.photos.back().captureCrop);
}

TEST(LiveShootingTransferBookTest, AliasesBeforeAndAfterQueueing) {
  LiveShootingTransferBook book;
  // The photo is not in the book yet, so its alias waits under the identity. The same alias with
  // spaces and the blank one add nothing.
  book.rememberAlias("p", "lib-1");
  book.rememberAlias("p", " lib-1 ");
  book.rememberAlias("p", "  ");
  EXPECT_EQ(book.pendingAliases.at("p"), (std::vector<std::string>{"lib-1"}));
  // Queueing moves the waiting aliases into the entry and clears them from the pending map, so
  // they are held in one place.
  ASSERT_TRUE(book.enqueue(request(kA, "p")));
  EXPECT_EQ(book.photos[0].aliases, (std::vector<std::string>{"lib-1"}));
  EXPECT_TRUE(book.pendingAliases.empty());

  // Staged is not a final confirmation, so the photo stays queued. Its aliases are still learned:
  // the empty one is skipped, lib-1 is known and lib-2 is appended.
  book.applyReceipt(kA, "p", Ack::staged, {"", "lib-2", "lib-1"});
  EXPECT_EQ(book.photos[0].state, S::queued);
  EXPECT_EQ(book.photos[0].aliases, (std::vector<std::string>{"lib-1", "lib-2"}));
  book.applyReceipt(kA, "p", Ack::duplicate, {});
  // A confirmation also covers the aliases, so a library copy is recognised under its other name,
  // but only within the shooting that received it.
  EXPECT_TRUE(book.isAcknowledged(kA, "lib-2"));
  EXPECT_FALSE(book.isAcknowledged(kB, "lib-2"));
  book.markTransferring(kA, "p");
  EXPECT_EQ(book.photos[0].state, S::transferring);
}

TEST(LiveShootingTransferBookTest, EndRetryAndUnresolved) {
  LiveShootingTransferBook book;
  // The four entries are brought into different states: q stays queued, t is transferring, f
  // failed and r received.
  for (const char* id : {"q", "t", "f", "r"}) book.enqueue(request(kA, id));
  book.markTransferring(kA, "t");
  book.applyReceipt(kA, "f", Ack::failed, {});
  book.applyReceipt(kA, "r", Ack::received, {});
  book.markUnresolved(kA, "r");  // acknowledged: untouched
  EXPECT_EQ(stateOf(book, kA, "r"), S::received);

  book.enqueue(request(kB, "other"));
  // The failed "f" does not count as unresolved before the shooting has ended, so nothing is
  // retried. An empty retry must also leave the last shooting at kB.
  EXPECT_TRUE(book.retryUnresolved(kA).empty());
  EXPECT_EQ(book.lastSessionID, kB);
  // Ending the shooting turns queued, transferring and failed photos into unresolved ones, which
  // gives 3, and leaves the received one alone. What the shooting still owes is therefore not
  // lost.
  book.endSession(kA);
  EXPECT_EQ(book.counts(kA), (LiveShootingTransferCounts{1, 0, 0, 3}));
  // The retry hands back the entries in book order, already queued again, and makes kA the last
  // shooting. "r" is not among them and is not in the active queue afterwards.
  const auto retried = book.retryUnresolved(kA);
  ASSERT_EQ(retried.size(), 3u);
  EXPECT_EQ(retried[2].sourceIdentity, "f");
  EXPECT_EQ(retried[2].state, S::queued);
  EXPECT_EQ(book.lastSessionID, kA);
  EXPECT_EQ(book.activeQueueIdentities(kA), (std::set<std::string>{"q", "t", "f"}));
}

TEST(LiveShootingTransferBookTest, DiscoveryBlocksCaptureFilesAndTheirLibraryItems) {
  LiveShootingTransferBook book;
  book.enqueue(request(kA, "file:CAP1"));
  book.enqueue(request(kA, "file:CAP2"));
  book.applyReceipt(kA, "file:CAP2", Ack::failed, {});
  book.enqueue(request(kA, "lib-9"));
  book.applyReceipt(kA, "lib-9", Ack::received, {"alias-9"});
  book.legacyAcknowledged = {"file:CAP3"};
  // Maps a library item to the capture it came from. The values lack the "file:" prefix that the
  // book uses for identities, so the two have to be matched across that difference.
  const std::map<std::string, std::string> owners{
      {"lib-1", "CAP1"}, {"lib-1b", "CAP1"}, {"lib-2", "CAP2"}, {"lib-3", "CAP3"}, {"lib-4", "CAP4"}};
  // The queued CAP1 blocks itself and both of its library items. CAP2 failed, so lib-2 may be
  // offered again. CAP3 is confirmed through the legacy list, which blocks lib-3. CAP4 is unknown
  // to the book, so lib-4 stays free. lib-9 is received and blocks its alias too.
  EXPECT_EQ(book.discoveryBlockedIdentities(kA, owners),
            (std::set<std::string>{"file:CAP1", "lib-1", "lib-1b", "lib-3", "lib-9", "alias-9"}));
  // kB has no entries, yet lib-3 is blocked there as well, because the legacy list applies across
  // shootings.
  EXPECT_TRUE(book.discoveryBlockedIdentities(kB, owners).contains("lib-3"));
  // This set is wider in one way, as it includes the failed CAP2 and the legacy identity, and
  // narrower in another, as it takes no library owners.
  EXPECT_EQ(book.pipelineIdentities(),
            (std::set<std::string>{"file:CAP1", "file:CAP2", "file:CAP3", "lib-9", "alias-9"}));
  // Tracked identities are the entries of one shooting in any state, without aliases and without
  // the legacy list.
  EXPECT_EQ(book.trackedIdentities(kA), (std::set<std::string>{"file:CAP1", "file:CAP2", "lib-9"}));
}

TEST(LiveShootingTransferBookTest, CensusCountsAbsentMediaTypeAsPhoto) {
  LiveShootingTransferBook book;
  auto live = request(kA, "l");
  live.mediaType = ShootingMediaType::livePhoto;
  auto video = request(kA, "v");
  video.mediaType = ShootingMediaType::video;
  // "p" has no media type and must count as a photo. "open" gets no receipt, so it shows that a
  // queued entry is left out of the census.
  for (const auto& r : {request(kA, "p"), live, video, request(kA, "open")}) book.enqueue(r);
  for (const char* id : {"p", "l"}) book.applyReceipt(kA, id, Ack::received, {});
  // A duplicate means the computer already has the video, so it counts as received like the
  // others.
  book.applyReceipt(kA, "v", Ack::duplicate, {});
  EXPECT_EQ(book.receivedCensus(kA), (LiveMediaCensus{1, 1, 1}));
}

TEST(LiveShootingOutboundRulesTest, AdmissionTable) {
  using LiveShootingOutboundRules::shouldQueueLiveTransfer;
  const std::set<std::string> acked{"a"}, tracked{"t"};
  const auto live = ShootingWorkflow::liveShooting;
  // A photo may be up to 2.0 seconds older than the reference date, with the limit included; 2.001
  // seconds is too old. The identity is trimmed before it is judged.
  EXPECT_TRUE(shouldQueueLiveTransfer(live, true, kT0.addingSeconds(-2.0), kT0, " new ", acked, tracked));
  EXPECT_FALSE(shouldQueueLiveTransfer(live, true, kT0.addingSeconds(-2.001), kT0, "new", acked, tracked));
  // Each refusal from here on changes one condition of the accepted case, so no other rule can be
  // the cause. The last one has a leading space and must still match the tracked "t".
  EXPECT_FALSE(
      shouldQueueLiveTransfer(ShootingWorkflow::saveToFolder, true, kT0, kT0, "new", acked, tracked));
  EXPECT_FALSE(shouldQueueLiveTransfer(live, false, kT0, kT0, "new", acked, tracked));
  EXPECT_FALSE(shouldQueueLiveTransfer(live, true, kT0, kT0, " \n", acked, tracked));
  EXPECT_FALSE(shouldQueueLiveTransfer(live, true, kT0, kT0, "a", acked, tracked));
  EXPECT_FALSE(shouldQueueLiveTransfer(live, true, kT0, kT0, " t", acked, tracked));
}

// The first photo carries the optional keys and the second leaves them out, so one fixture covers
// both forms of an entry.
constexpr std::string_view kBookFixture = R"({
  "photos": [
    {"sessionID": "00000000-0000-4000-8000-00000000000A", "sourceIdentity": "file:CAP1", "state": "duplicate",
     "filename": "IMG_1.HEIC", "createdAt": "2026-12-17T06:20:00Z", "filePath": "/var/x/IMG_1.HEIC",
     "ownsFile": true, "aliases": ["lib-1"], "groupLocked": true,
     "lockedGroupID": "00000000-0000-4000-8000-0000000000C1",
     "lockedAttributeAssignments": {"ATTR": "00000000-0000-4000-8000-0000000000C1"},
     "attributeAssignmentLocked": true, "lockedAttributeCatalogRevision": 4, "ingestWithoutActivating": false,
     "mediaType": "livePhoto", "pairedFilePath": "/var/x/IMG_1.MOV", "pairedFilename": "IMG_1.MOV",
     "durationSeconds": 1.5,
     "captureCrop": {"left": 0.1, "top": 0.1, "right": 0.9, "bottom": 0.9, "angleDegrees": 0.0,
                     "rotationQuarterTurns": 0}},
    {"sessionID": "00000000-0000-4000-8000-00000000000A", "sourceIdentity": "lib-2", "state": "queued",
     "filename": "IMG_2.JPG", "createdAt": "2026-12-17T06:21:00Z", "ownsFile": false, "aliases": []}
  ],
  "lastSessionID": "00000000-0000-4000-8000-00000000000A",
  "pendingAliases": {"lib-3": ["file:CAP3"]},
  "legacyAcknowledged": ["old"]
})";

TEST(LiveShootingTransferBookJsonTest, FixtureDecodesAndEncodesBack) {
  const auto parsed = parseJsonText(kBookFixture);
  ASSERT_TRUE(parsed);
  const auto book = decodeJsonValue<LiveShootingTransferBook>(*parsed);
  ASSERT_TRUE(book) << book.error().message;
  EXPECT_EQ(book->photos[0].state, S::duplicate);
  EXPECT_EQ(book->photos[0].mediaType, ShootingMediaType::livePhoto);
  EXPECT_EQ(book->photos[1].filePath, std::nullopt);
  // Going back to an equal document means that absent values are left out and not written as null,
  // and that the second photo gains no keys with default values.
  EXPECT_EQ(encodeJsonValue(*book).value(), *parsed);
}

TEST(LiveShootingTransferBookJsonTest, EveryRequiredKeyAndAKnownStateAreNeeded) {
  const auto parsed = *parseJsonText(kBookFixture);
  for (const char* key : {"photos", "pendingAliases", "legacyAcknowledged"}) {
    auto damaged = parsed;
    damaged.erase(key);
    EXPECT_FALSE(decodeJsonValue<LiveShootingTransferBook>(damaged)) << key;
  }
  // The keys are removed from the second photo, which holds nothing but required ones. One damaged
  // entry must reject the complete book, since a silently skipped photo would be lost.
  for (const char* key :
       {"sessionID", "sourceIdentity", "state", "filename", "createdAt", "ownsFile", "aliases"}) {
    auto damaged = parsed;
    damaged["photos"][1].erase(key);
    EXPECT_FALSE(decodeJsonValue<LiveShootingTransferBook>(damaged)) << key;
  }
  // A book without a last shooting is valid, as a new one has none until the first queueing.
  auto noLast = parsed;
  noLast.erase("lastSessionID");
  EXPECT_TRUE(decodeJsonValue<LiveShootingTransferBook>(noLast));
  auto badState = parsed;
  // An unknown state is refused instead of being read as queued, which could send a photo again.
  badState["photos"][0]["state"] = "sent";
  EXPECT_FALSE(decodeJsonValue<LiveShootingTransferBook>(badState));
}

}  // namespace
}  // namespace kelmora::live_shooting_transfer_book_test
