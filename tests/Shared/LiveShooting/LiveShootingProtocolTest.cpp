// Guards against a join that lets an unauthenticated or spoofed device in, duplicates a returning
// device, or drops the name and person a returning device had.

#include "Shared/LiveShooting/LiveShootingProtocol.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// Builds the starting point for the join tests: an active shooting with a fresh random ID and no
// participants added. The tests pass it, or a changed copy, to decideJoin together with a
// requested shooting ID, the authenticated device, the claimed device, a person, a name and a
// time. A refusal yields a reason and no session. A successful join yields an updated session, and
// the second test feeds that session back in to check the rejoin, so its two halves depend on each
// other's order.
LiveShootingSession activeShooting() {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  session.state = LiveShootingLifecycle::active;
  return session;
}

TEST(LiveShootingProtocolJoin, RefusalsComeInOrderAndChangeNothing) {
  const auto active = activeShooting();
  auto ended = active;
  ended.state = LiveShootingLifecycle::ended;
  const Date now = Date::fromSecondsSince1970(5'000);
  struct Case {
    std::optional<LiveShootingSession> session;
    UUID requested;
    std::string device;
    std::string reason;
  };
  // The first row has both a blank device and no session, and still expects "unauthenticated",
  // which pins the device check ahead of the session check. A session with a different ID counts
  // as missing.
  const Case cases[] = {
      {std::nullopt, active.sessionID, " \n\t", "unauthenticated"},
      {active, active.sessionID, "", "unauthenticated"},
      {std::nullopt, active.sessionID, "dev", "missingSession"},
      {active, UUID::random(), "dev", "missingSession"},
      {ended, ended.sessionID, "dev", "ended"},
  };
  for (const auto& c : cases) {
    // The claimed device is a valid "dev" in each row, so a blank authenticated ID must be refused
    // even though the claim looks usable.
    auto decision = LiveShootingProtocol::decideJoin(c.session, c.requested, c.device, "dev", "p", "n", now);
    EXPECT_EQ(decision.result, LiveShootingJoinResult::rejected) << c.reason;
    EXPECT_EQ(decision.reason, c.reason);
    EXPECT_FALSE(decision.session);
  }
}

TEST(LiveShootingProtocolJoin, FirstJoinRecordsTheAuthenticatedDeviceAndRejoinKeepsItsEntry) {
  const auto shooting = activeShooting();
  const Date first = Date::fromSecondsSince1970(1'000);
  auto joined = LiveShootingProtocol::decideJoin(shooting, shooting.sessionID, "  real-device \n",
                                                 "claimed-device", std::string(), "  ", first);
  ASSERT_EQ(joined.result, LiveShootingJoinResult::joined);
  EXPECT_EQ(joined.reason, "ok");
  ASSERT_EQ(joined.session->participants.size(), 1u);
  const auto& p = joined.session->participants.front();
  EXPECT_EQ(p.deviceID, "real-device");
  // The name passed was two spaces, and a blank name falls back to "iPhone".
  EXPECT_EQ(p.displayName, "iPhone");
  // The person sent as an empty string is kept as an empty string; an unset value would not
  // compare equal.
  EXPECT_EQ(p.personID, std::string());
  EXPECT_EQ(joined.session->updatedAt, first);

  auto named = *joined.session;
  named.participants[0].displayName = "Anna";
  named.participants[0].personID = "person-1";
  named.participants[0].connectionState = LiveShootingConnectionState::disconnected;
  const Date later = Date::fromSecondsSince1970(2'000);
  auto rejoined =
      LiveShootingProtocol::decideJoin(named, named.sessionID, "real-device", "x", std::string(), " ", later);
  ASSERT_EQ(rejoined.result, LiveShootingJoinResult::rejoined);
  EXPECT_EQ(rejoined.reason, "knownDevice");
  ASSERT_EQ(rejoined.session->participants.size(), 1u);
  const auto& again = rejoined.session->participants.front();
  // The rejoin sends a blank name and an empty person. Neither may overwrite the stored values,
  // nor may the "iPhone" fallback replace "Anna".
  EXPECT_EQ(again.displayName, "Anna");
  EXPECT_EQ(again.personID, "person-1");
  // Only lastSeenAt moves to the later time; joinedAt stays at 1000 seconds.
  EXPECT_EQ(again.joinedAt, first);
  EXPECT_EQ(again.lastSeenAt, later);
  EXPECT_EQ(again.connectionState, LiveShootingConnectionState::connected);
}

}  // namespace
}  // namespace kelmora
