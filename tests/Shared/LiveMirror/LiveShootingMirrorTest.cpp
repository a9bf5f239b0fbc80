// Guards against a phone's live mirror that loses the photographer's choices across a restart or a link
// loss, keeps what only the link can confirm after the link went, or takes stale, foreign or other-library
// messages from the computer as current.
#include "Shared/LiveMirror/LiveShootingMirror.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/Foundation/MemoryKeyValueStore.hpp"
#include "tests/Shared/LiveMirror/LiveMirrorTestSupport.hpp"

namespace kelmora::live_shooting_mirror_test {
namespace {

using namespace live_mirror_test;
using M = LiveShootingMirror;

// Keeps the order of the list, so comparing the names also checks the sorting.
std::vector<std::string> names(const std::vector<LiveShootingSessionStatePayload>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.name);
  return out;
}

TEST(LiveShootingMirrorStartTest, EmptyStoreGivesEmptyMirror) {
  MemoryKeyValueStore store;
  M mirror(store);
  EXPECT_FALSE(mirror.joinedSessionID());
  EXPECT_FALSE(mirror.group());
  EXPECT_TRUE(mirror.pendingAttributeValueAdds(id(1)).empty());
  EXPECT_FALSE(mirror.capability().compatibleMacConnected);
}

// The first five fields are what the store holds before the start, and an unset one means its key
// is not written. The want fields are what the mirror must report.
struct RestoreCase {
  std::string name;
  std::optional<std::string> joined, groupSession, groupID, groupName;
  std::optional<std::int64_t> generation;
  std::optional<UUID> wantJoined;
  std::optional<LiveShootingMirroredGroup> wantGroup;
};
// GoogleTest finds this function by its name and the argument's namespace, and prints the case
// name instead of the raw bytes of the struct.
void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.name;
}

class LiveShootingMirrorRestoreTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(LiveShootingMirrorRestoreTest, ReadsWhatParsesAndLeavesTheRest) {
  const auto& c = GetParam();
  MemoryKeyValueStore store;
  // The keys are written before the mirror is made, because it reads them in its constructor.
  if (c.joined) store.setText(M::joinedKey, *c.joined);
  if (c.groupSession) store.setText(M::groupSessionKey, *c.groupSession);
  if (c.generation) store.setInteger(M::groupGenerationKey, *c.generation);
  if (c.groupID) store.setText(M::groupIDKey, *c.groupID);
  if (c.groupName) store.setText(M::groupNameKey, *c.groupName);
  M mirror(store);
  EXPECT_EQ(mirror.joinedSessionID(), c.wantJoined);
  EXPECT_EQ(mirror.group(), c.wantGroup);
  // Both sides are optional, so this also checks that no key appears where none was stored.
  EXPECT_EQ(store.text(M::joinedKey), c.joined);  // a start never rewrites what it could not read
}

// The group's session ID decides whether a group is restored: if it does not parse, a valid group
// ID, name and generation are dropped with it. Otherwise a missing generation reads as 0 and a bad
// group ID as no group. The case names become part of the test names, so they must be unique and
// use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveShootingMirrorRestoreTest,
    ::testing::Values(
        RestoreCase{"lowerCaseJoined", id(1).lowercaseString(), {}, {}, {}, {}, id(1), {}},
        RestoreCase{"badJoinedText", "not-a-uuid", {}, {}, {}, {}, std::nullopt, {}},
        RestoreCase{"groupWithoutGeneration",
                    {},
                    id(2).string(),
                    id(3).string(),
                    "Ceremony",
                    {},
                    {},
                    LiveShootingMirroredGroup{id(2), id(3), "Ceremony", 0}},
        RestoreCase{"groupWithoutGroupID",
                    {},
                    id(2).string(),
                    {},
                    {},
                    7,
                    {},
                    LiveShootingMirroredGroup{id(2), std::nullopt, std::nullopt, 7}},
        RestoreCase{"badGroupIDReadsAsNone",
                    {},
                    id(2).string(),
                    "zz",
                    {},
                    4,
                    {},
                    LiveShootingMirroredGroup{id(2), std::nullopt, std::nullopt, 4}},
        RestoreCase{"badGroupSessionRestoresNoGroup", {}, "zz", id(3).string(), "A", 4, {}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The process's mirror restores from the store installed before its first use and keeps that store:
// an install after it would split what the phone's screens read from what the next launch restores.
// (ctest runs each case in a process of its own, so this is the first use of `shared` here.)
TEST(LiveShootingMirrorSharedTest, IsMadeOnceOverTheInstalledStore) {
  auto store = std::make_shared<MemoryKeyValueStore>();
  store->setText(M::joinedKey, id(4).string());
  // A null store is refused and does not use up the installation, so the next call still succeeds.
  EXPECT_FALSE(M::installSharedStore(nullptr));
  ASSERT_TRUE(M::installSharedStore(store));
  auto& mirror = M::shared();
  EXPECT_EQ(mirror.joinedSessionID(), id(4));
  // The shared mirror exists by now, so another store is refused and the mirror stays the same
  // object.
  EXPECT_FALSE(M::installSharedStore(std::make_shared<MemoryKeyValueStore>()));
  EXPECT_EQ(&M::shared(), &mirror);
  mirror.setJoined(id(6));
  // Reads the first store directly to show that later changes still go there.
  EXPECT_EQ(store->text(M::joinedKey), id(6).string());
}

TEST(LiveShootingMirrorPersistTest, JoinedAndGroupKeysFollowTheirValues) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.setJoined(UUID::parse(id(5).lowercaseString()));
  EXPECT_EQ(store.text(M::joinedKey), id(5).string());
  // Clearing the joined shooting removes the key, so the next start finds nothing to restore.
  mirror.setJoined(std::nullopt);
  EXPECT_FALSE(store.contains(M::joinedKey));

  mirror.noteLink(true);
  mirror.apply(activeGroup(id(1), id(9), 3, "Ceremony"));
  EXPECT_EQ(store.text(M::groupIDKey), id(9).string());
  EXPECT_EQ(store.text(M::groupNameKey), "Ceremony");
  // The generation must not be below 3 or the message would be ignored. Having no group removes
  // the ID and name keys, while the session and generation remain so that stale messages can still
  // be recognised after a restart.
  mirror.apply(activeGroup(id(1), std::nullopt, 4, ""));
  EXPECT_EQ(store.integer(M::groupGenerationKey), 4);
  EXPECT_FALSE(store.contains(M::groupIDKey));
  EXPECT_FALSE(store.contains(M::groupNameKey));

  M restarted(store);
  EXPECT_EQ(restarted.group(), (LiveShootingMirroredGroup{id(1), std::nullopt, std::nullopt, 4}));
}

TEST(LiveShootingMirrorLinkTest, LinkLossForgetsTheLinkAndKeepsThePhonesChoices) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  // Names library id(50) and generation 2. No active group message is sent in this test, so the
  // group expected after the link loss comes from this state alone.
  ASSERT_TRUE(mirror.apply(state(id(1), "A", true, 2, id(50))));
  mirror.apply(LiveShootingGroupCatalogPayload{id(1), {{id(7), "G"}}});
  // Joins the shooting through the participant list, which gives the link loss a joined ID to
  // preserve.
  mirror.apply(participants(id(1), "me", true), "me");
  ASSERT_EQ(mirror.joinedSessionID(), id(1));
  ASSERT_EQ(mirror.groups().size(), 1u);

  // What the computer reported (shootings, groups, library, participants) goes, while the joined
  // shooting and the mirrored group stay.
  mirror.noteLink(false);
  EXPECT_TRUE(mirror.knownSessions().empty());
  EXPECT_TRUE(mirror.manualDestinationSessions().empty());
  EXPECT_TRUE(mirror.groups(id(1)).empty());
  EXPECT_TRUE(mirror.groups().empty());
  EXPECT_FALSE(mirror.activeLibrary());
  EXPECT_FALSE(mirror.participants());
  EXPECT_FALSE(mirror.capability().runningSessionAvailable);
  EXPECT_EQ(mirror.joinedSessionID(), id(1));
  EXPECT_EQ(mirror.group(), (LiveShootingMirroredGroup{id(1), std::nullopt, std::nullopt, 2}));
  // The joined shooting still counts for capture without a link, so photos taken meanwhile keep
  // their shooting. No ID never counts.
  EXPECT_TRUE(mirror.isActiveCaptureSession(id(1)));
  EXPECT_FALSE(mirror.isActiveCaptureSession(std::nullopt));
}

TEST(LiveShootingMirrorDirectoryTest, KnownSessionsSortByNameAndFilterByLibrary) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  mirror.apply(state(id(1), "beta"));
  mirror.apply(state(id(2), "Alpha", false));
  mirror.apply(state(id(3), "alpha2"));
  // The ended "Alpha" is listed too: the directory is not limited to running shootings.
  EXPECT_EQ(names(mirror.knownSessions()), (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
  EXPECT_TRUE(mirror.manualDestinationSessions().empty());  // no library known

  mirror.apply(state(id(4), "lib", true, 0, id(50)));    // first library seen becomes the active one
  mirror.apply(state(id(5), "other", true, 0, id(51)));  // another library: ignored entirely
  // Shootings that name no library stay listed once a library is active; only the one naming
  // id(51) is missing.
  EXPECT_EQ(names(mirror.knownSessions()), (std::vector<std::string>{"Alpha", "alpha2", "beta", "lib"}));
  // The ignored state of id(5) came last and was active, yet it did not become the available
  // shooting.
  EXPECT_EQ(mirror.available()->sessionID, id(4));
}

TEST(LiveShootingMirrorDirectoryTest, ManualDestinationsAreTheAnnouncedOnes) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  // Names a library but no shootings, which makes id(50) the active library with an empty list of
  // destinations.
  mirror.apply(announcement(id(50), {}));
  mirror.apply(state(id(1), "Late", true, 0, id(50)));
  // A running shooting of the right library is known at once but is no destination until an
  // announcement lists it.
  EXPECT_TRUE(mirror.manualDestinationSessions().empty());
  EXPECT_EQ(names(mirror.knownSessions()), (std::vector<std::string>{"Late"}));

  // The result is false although the destination list changes, so it cannot be used to tell
  // whether that list needs reading again.
  EXPECT_FALSE(mirror.apply(announcement(id(50), {id(1)})));
  EXPECT_EQ(names(mirror.manualDestinationSessions()), (std::vector<std::string>{"Late"}));
}

TEST(LiveShootingMirrorGroupTest, StaleGenerationsOfOneShootingAreIgnored) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  EXPECT_TRUE(mirror.apply(activeGroup(id(1), id(7), 3)));
  EXPECT_TRUE(mirror.apply(activeGroup(id(1), id(8), 5)));
  // Generation 4 is below the 5 already held for the same shooting, so the group and its
  // generation stay.
  EXPECT_FALSE(mirror.apply(activeGroup(id(1), id(9), 4)));
  EXPECT_EQ(mirror.group()->generation, 5);
  EXPECT_TRUE(mirror.apply(activeGroup(id(1), id(9), 5)));  // equal generation, other group: replaces
  EXPECT_EQ(mirror.group()->activeGroupID, id(9));
  // Generations are compared only within one shooting, so 1 replaces 5 here.
  EXPECT_TRUE(mirror.apply(activeGroup(id(2), id(6), 1)));  // other shooting: any generation
  EXPECT_EQ(mirror.group()->sessionID, id(2));
}

TEST(LiveShootingMirrorGroupTest, ForeignShootingsGroupIsDroppedOnlyWhileOneRuns) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  mirror.apply(state(id(1), "A", true, 1));
  mirror.apply(LiveShootingGroupCatalogPayload{id(1), {{id(7), "G"}}});
  // Generation 9 is higher than the current 1, but id(1) is running and the message belongs to
  // id(2).
  EXPECT_FALSE(mirror.apply(activeGroup(id(2), id(6), 9)));
  EXPECT_EQ(mirror.groups().size(), 1u);

  // The end of the followed shooting empties the current groups, yet it stays available in its
  // ended state.
  EXPECT_TRUE(mirror.apply(state(id(1), "A", false, 1)));
  EXPECT_TRUE(mirror.groups().empty());
  EXPECT_EQ(mirror.available()->state, LiveShootingLifecycle::ended);
  // The very message refused above is taken now, since no running shooting stands against it.
  EXPECT_TRUE(mirror.apply(activeGroup(id(2), id(6), 9)));
}

TEST(LiveShootingMirrorSessionTest, AnotherActiveShootingIsFollowedButKeepsTheOldLists) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  mirror.apply(state(id(1), "A"));
  // A device listed as disconnected does not join, so the joined ID is still empty at the end.
  mirror.apply(participants(id(1), "me", false), "me");
  mirror.apply(LiveShootingAttributeCatalogPayload{id(1), 1, {}});
  EXPECT_TRUE(mirror.apply(state(id(2), "B")));
  EXPECT_EQ(mirror.available()->sessionID, id(2));
  // The participants and the catalog still belong to id(1) while id(2) is followed. Code that
  // pairs them with the available shooting has to compare the session IDs first.
  EXPECT_EQ(mirror.participants()->sessionID, id(1));
  EXPECT_EQ(mirror.attributeCatalog()->sessionID, id(1));
  EXPECT_FALSE(mirror.joinedSessionID());  // seen disconnected: not joined
}

TEST(LiveShootingMirrorSessionTest, EndedOtherShootingIsStoredOnlyAndUnjoins) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  mirror.apply(state(id(1), "A"));
  // Joins id(2) while id(1) is the followed shooting, so the end of a shooting that is not
  // followed can be seen to undo the joining.
  mirror.setJoined(id(2));
  // The result is false because the followed shooting is unchanged, even though the directory and
  // the joined ID both change.
  EXPECT_FALSE(mirror.apply(state(id(2), "B", false)));
  EXPECT_EQ(mirror.available()->sessionID, id(1));
  EXPECT_EQ(names(mirror.knownSessions()), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(mirror.joinedSessionID());
  EXPECT_FALSE(store.contains(M::joinedKey));
}

TEST(LiveShootingMirrorSessionTest, OtherLibraryIsIgnoredEvenWhenJoined) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  mirror.apply(state(id(1), "A", true, 0, id(50)));
  mirror.setJoined(id(2));
  // This state reports the joined shooting as ended, which would undo the joining if it were
  // taken. The library id(51) rules it out first.
  EXPECT_FALSE(mirror.apply(state(id(2), "B", false, 0, id(51))));
  EXPECT_EQ(mirror.joinedSessionID(), id(2));
  EXPECT_TRUE(mirror.apply(state(id(3), "C")));  // no library named: always taken
}

TEST(LiveShootingMirrorSessionTest, EmptyAnnouncementClearsEverythingOfTheLibrary) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  mirror.apply(state(id(1), "A", true, 0, id(50)));
  mirror.apply(LiveShootingGroupCatalogPayload{id(1), {{id(7), "G"}}});
  mirror.apply(LiveShootingAttributeCatalogPayload{id(1), 1, {}});
  mirror.apply(participants(id(1), "me", true), "me");
  // Sets a group with generation 2, so that the last check has something that could have been
  // lost.
  mirror.apply(activeGroup(id(1), id(7), 2));

  // With neither a library nor shootings, the announcement clears the directory, the per-shooting
  // lists, the followed shooting and the joined ID. It still returns false, so a caller that
  // refreshes only on true would miss this.
  EXPECT_FALSE(mirror.apply(announcement(std::nullopt, {})));
  EXPECT_TRUE(mirror.knownSessions().empty());
  EXPECT_TRUE(mirror.groups(id(1)).empty());
  EXPECT_TRUE(mirror.attributes(id(1)).empty());
  EXPECT_FALSE(mirror.activeLibrary());
  EXPECT_FALSE(mirror.available());
  EXPECT_FALSE(mirror.attributeCatalog());
  EXPECT_FALSE(mirror.joinedSessionID());
  EXPECT_EQ(mirror.group()->activeGroupID, id(7));  // the group is never cleared
}

TEST(LiveShootingMirrorParticipantsTest, OnlyTheFollowedOrJoinedShootingsListCounts) {
  MemoryKeyValueStore store;
  M mirror(store);
  mirror.noteLink(true);
  mirror.apply(state(id(1), "A"));
  // The device is connected in this list, so only the foreign shooting ID can keep it from being
  // stored and from joining.
  mirror.apply(participants(id(2), "me", true), "me");  // neither followed nor joined
  EXPECT_FALSE(mirror.participants());
  EXPECT_FALSE(mirror.joinedSessionID());
  // The shooting is the followed one, but the list names another device than the one passed to
  // apply, so the phone does not join.
  mirror.apply(participants(id(1), "someone-else", true), "me");
  EXPECT_FALSE(mirror.joinedSessionID());
  mirror.apply(participants(id(1), "me", true), "me");
  EXPECT_EQ(mirror.joinedSessionID(), id(1));
  // A disconnect seen later does not undo the joining. The connection state matters for joining,
  // while leaving takes something else, such as the shooting's end.
  mirror.apply(participants(id(1), "me", false), "me");
  EXPECT_EQ(mirror.joinedSessionID(), id(1));
}

}  // namespace
}  // namespace kelmora::live_shooting_mirror_test
