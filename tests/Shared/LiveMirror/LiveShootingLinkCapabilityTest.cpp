// Guards against a camera screen that steers groups in a shooting the phone has not joined or that is
// not running, or that reads a stale shooting as running.
#include "Shared/LiveMirror/LiveShootingLinkCapability.hpp"

#include <gtest/gtest.h>

#include "Shared/Foundation/MemoryKeyValueStore.hpp"
#include "Shared/LiveMirror/LiveShootingMirror.hpp"
#include "tests/Shared/LiveMirror/LiveMirrorTestSupport.hpp"

namespace kelmora::live_shooting_link_capability_test {
namespace {

using namespace live_mirror_test;
namespace Control = LiveShootingCameraGroupControl;
using Kind = LiveShootingCameraGroupAction::Kind;

TEST(LiveShootingLinkCapabilityTest, EndedShootingIsNotRunningButStillCounts) {
  MemoryKeyValueStore store;
  LiveShootingMirror mirror(store);
  // Before any state arrives the generation reads as 0.
  EXPECT_EQ(mirror.capability().activeGroupGeneration, 0);
  mirror.noteLink(true);
  auto ended = state(id(1), "A", false, 4);
  // Differs from the builder's count of 1, so the 3 expected below can only come from this
  // payload.
  ended.participantCount = 3;
  mirror.apply(ended);
  const auto c = mirror.capability();
  EXPECT_TRUE(c.compatibleMacConnected);
  EXPECT_TRUE(c.liveShootingAvailable);
  // The ended shooting keeps liveShootingAvailable true, but its ID and name are withheld, so a
  // caller has nothing to offer for joining.
  EXPECT_FALSE(c.runningSessionAvailable);
  EXPECT_FALSE(c.availableSessionID);
  EXPECT_FALSE(c.sessionName);
  EXPECT_EQ(c.participantCount, 3);
  EXPECT_EQ(c.activeGroupGeneration, 4);
}

TEST(LiveShootingLinkCapabilityTest, ParticipantListOutranksTheStatesCount) {
  MemoryKeyValueStore store;
  LiveShootingMirror mirror(store);
  mirror.noteLink(true);
  mirror.apply(state(id(1), "A"));
  auto list = participants(id(1), "me", true);
  // The list still holds a single device, so the 5 must come from the payload's count and not from
  // the list's length. The state applied before said 1.
  list.participantCount = 5;
  mirror.apply(list, "me");
  const auto c = mirror.capability();
  EXPECT_EQ(c.participantCount, 5);
  // Joining is a side effect of the list: the device "me" appears in it as connected and is also
  // the ID passed to apply.
  EXPECT_EQ(c.joinedSessionID, id(1));
  EXPECT_EQ(c.sessionName, "A");
}

// Fills a capability by hand instead of through a mirror, so that the joined and the available
// shooting can disagree. A missing available ID also means that nothing runs.
LiveShootingLinkCapability running(std::optional<UUID> joined, std::optional<UUID> available) {
  LiveShootingLinkCapability c;
  c.compatibleMacConnected = c.liveShootingAvailable = true;
  c.runningSessionAvailable = available.has_value();
  c.availableSessionID = available;
  c.joinedSessionID = joined;
  return c;
}

TEST(LiveShootingCameraGroupControlTest, RequestsOnlyInTheJoinedRunningShooting) {
  struct Row {
    const char* name;
    LiveShootingLinkCapability capability;
    bool connected;
    bool allowed;
  };
  // Differs from the allowed row in this one flag, so a refusal can only be due to it.
  auto noMac = running(id(1), id(1));
  noMac.compatibleMacConnected = false;
  // Only the first row meets every condition. In joinedAnother the phone joined id(1) while id(2)
  // runs, so both IDs exist and a check for mere presence would wrongly allow it.
  for (const Row& row : {Row{"joinedAndRunning", running(id(1), id(1)), true, true},
                         Row{"joinedAnother", running(id(1), id(2)), true, false},
                         Row{"notJoined", running(std::nullopt, id(1)), true, false},
                         Row{"nothingRunning", running(id(1), std::nullopt), true, false},
                         Row{"callerLinkDown", running(id(1), id(1)), false, false},
                         Row{"noCompatibleMac", noMac, true, false}}) {
    EXPECT_EQ(Control::canRequest(row.capability, row.connected), row.allowed) << row.name;
    const auto activate = Control::requestActivation(row.capability, row.connected, id(7));
    // The name and the group ID are valid in every row, so both requests must follow canRequest
    // exactly.
    const auto create = Control::requestCreation(row.capability, row.connected, "G");
    EXPECT_EQ(activate.kind, row.allowed ? Kind::activate : Kind::unavailable) << row.name;
    EXPECT_EQ(create.kind, row.allowed ? Kind::create : Kind::unavailable) << row.name;
  }
}

TEST(LiveShootingCameraGroupControlTest, PayloadsCarryTheJoinedShootingAndTrimmedName) {
  const auto c = running(id(1), id(1));
  // No group is a valid target: the request is still an activation and carries an empty group ID.
  const auto none = Control::requestActivation(c, true, std::nullopt);
  ASSERT_EQ(none.kind, Kind::activate);
  EXPECT_EQ(*none.activateRequest, (LiveShootingActiveGroupRequestPayload{id(1), std::nullopt}));
  // The capability allows requests here, so the refusal comes from a name that is blank once
  // trimmed.
  EXPECT_EQ(Control::requestCreation(c, true, " \t\n").kind, Kind::unavailable);
  const auto create = Control::requestCreation(c, true, "  Ceremony \n");
  ASSERT_EQ(create.kind, Kind::create);
  EXPECT_EQ(*create.createRequest, (LiveShootingCreateGroupRequestPayload{id(1), "Ceremony"}));
}

}  // namespace
}  // namespace kelmora::live_shooting_link_capability_test
