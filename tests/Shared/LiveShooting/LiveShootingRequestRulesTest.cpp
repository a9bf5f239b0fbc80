// Guards against group and attribute requests from devices that are not connected participants, rules
// that answer with a reason text the phone does not know, and attribute requests that smuggle unknown
// attributes or values into a device's capture record.

#include "Shared/LiveShooting/LiveShootingProtocol.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace LiveShootingProtocol;

// Checks the four rules that answer a device's requests: switch group, create group, add an
// attribute value, and set active attributes. One fixture shooting feeds all the tests, and these
// fixed IDs let its groups, attributes and values be named in the expected decisions. Each rule
// first authorizes the device against the shooting, then judges the request itself, and returns a
// decision that is compared whole or field by field. For active attributes the caller also hands
// in the previous assignments and generation, so a decision's record becomes the input for the
// next call.
const UUID kAttribute = *UUID::parse("AAAAAAAA-0000-0000-0000-000000000001");
const UUID kLegacy = *UUID::parse("AAAAAAAA-0000-0000-0000-000000000002");
const UUID kRed = *UUID::parse("BBBBBBBB-0000-0000-0000-000000000001");
const UUID kBlue = *UUID::parse("BBBBBBBB-0000-0000-0000-000000000002");
const UUID kCafe = *UUID::parse("BBBBBBBB-0000-0000-0000-000000000003");
const UUID kGroup = *UUID::parse("CCCCCCCC-0000-0000-0000-000000000001");

// Holds one connected and one disconnected participant, so authorization can be tested both ways.
// The two attributes differ in role: an ordinary one with values, and one marked as the legacy
// group, which takes no new values.
LiveShootingSession shooting() {
  LiveShootingSession s;
  s.sessionID = UUID::random();
  s.state = LiveShootingLifecycle::active;
  s.participants = {{"on", std::nullopt, "On", LiveShootingConnectionState::connected, Date(), Date()},
                    {"off", std::nullopt, "Off", LiveShootingConnectionState::disconnected, Date(), Date()}};
  s.groups = {{kGroup, "G", Date(), 0, {}}};
  LiveShootingAttribute colour{kAttribute, "Colour", 0, Date(), {}, std::nullopt};
  // The stored names are awkward on purpose: " Red " carries spaces to show that matching trims
  // but the answer does not, and the last name uses the composed accent so that a decomposed
  // request can be matched against it.
  colour.values = {
      {kRed, " Red ", 0, Date(), {}}, {kBlue, "Blue", 1, Date(), {}}, {kCafe, "Caf\u00E9", 2, Date(), {}}};
  LiveShootingAttribute legacy{kLegacy, "Gruppe", 1, Date(), {}, LiveShootingAttributeRole::legacyGroup};
  s.attributes = std::vector{colour, legacy};
  return s;
}

TEST(LiveShootingRequestRules, EveryRuleRefusesWithTheAuthorizationReasonsInOrder) {
  const auto active = shooting();
  auto ended = active;
  ended.state = LiveShootingLifecycle::ended;
  struct Case {
    std::optional<LiveShootingSession> session;
    UUID requested;
    std::string device;
    std::string reason;
  };
  // Device IDs are compared with letter case, so "ON" is a stranger to the participant "on". A
  // known but disconnected device gets the same reason as an unknown one.
  const Case cases[] = {
      {active, active.sessionID, " \n ", "unauthenticated"},
      {std::nullopt, active.sessionID, "on", "missingSession"},
      {active, UUID::random(), "on", "missingSession"},
      {ended, ended.sessionID, "on", "ended"},
      {active, active.sessionID, "off", "notParticipant"},
      {active, active.sessionID, "stranger", "notParticipant"},
      {active, active.sessionID, "ON", "notParticipant"},
  };
  for (const auto& c : cases) {
    // The rest of each request is acceptable, here a group that exists, so a refusal can come only
    // from authorization.
    EXPECT_EQ(decideActiveGroupRequest(c.session, c.device, c.requested, kGroup),
              LiveShootingActiveGroupDecision::reject(c.reason));
    EXPECT_EQ(decideCreateGroupRequest(c.session, c.device, c.requested, "n"),
              LiveShootingCreateGroupDecision::reject(c.reason));
    EXPECT_EQ(
        decideAddAttributeValueRequest(c.session, c.device, c.requested, kAttribute, "n", UUID::random()),
        LiveShootingAddAttributeValueDecision::reject(c.reason));
    EXPECT_EQ(decideActiveAttributesRequest(c.session, c.device, c.requested, 1, {}, std::nullopt, 0),
              LiveShootingActiveAttributesDecision::reject(c.reason));
  }
  // Surrounding white space of the authenticated ID does not matter.
  EXPECT_EQ(decideActiveGroupRequest(active, " on\n", active.sessionID, std::nullopt),
            LiveShootingActiveGroupDecision::activate(std::nullopt));
}

TEST(LiveShootingRequestRules, GroupRequests) {
  const auto s = shooting();
  EXPECT_EQ(decideActiveGroupRequest(s, "on", s.sessionID, kGroup),
            LiveShootingActiveGroupDecision::activate(kGroup));
  // An ID that is not in the shooting is refused, whereas no group at all is a valid choice.
  EXPECT_EQ(decideActiveGroupRequest(s, "on", s.sessionID, UUID::random()),
            LiveShootingActiveGroupDecision::reject("unknownGroup"));
  // The trimmed name equals that of the existing group "G" and is still accepted, so this rule
  // does not refuse duplicate names.
  EXPECT_EQ(decideCreateGroupRequest(s, "on", s.sessionID, "  G \n"),
            LiveShootingCreateGroupDecision::create("G"));
  EXPECT_EQ(decideCreateGroupRequest(s, "on", s.sessionID, " \t "),
            LiveShootingCreateGroupDecision::reject("emptyName"));
}

TEST(LiveShootingRequestRules, AddValueResolvesNamesBeforeCheckingTheValueID) {
  auto s = shooting();
  const UUID fresh = UUID::random();
  struct Case {
    UUID attribute;
    std::string name;
    UUID clientID;
    LiveShootingAddAttributeValueDecision expected;
  };
  // The name is looked up before the client's ID is checked. " RED\n" matches " Red " once spaces
  // and case are ignored, so the answer carries kRed although the client sent kBlue. "Green"
  // matches nothing, so the same kBlue is now a conflict, because it already belongs to another
  // value.
  const Case cases[] = {
      {kAttribute, "  ", fresh, LiveShootingAddAttributeValueDecision::reject("emptyName")},
      {UUID::random(), "x", fresh, LiveShootingAddAttributeValueDecision::reject("unknownAttribute")},
      {kLegacy, "x", fresh, LiveShootingAddAttributeValueDecision::reject("legacyGroupUseCreateGroup")},
      // The existing value wins, with its stored (untrimmed) name, even when the client ID is another's.
      {kAttribute, " RED\n", kBlue, LiveShootingAddAttributeValueDecision::add(" Red ", kRed)},
      {kAttribute, "Green", kBlue, LiveShootingAddAttributeValueDecision::reject("valueIDConflict")},
      {kAttribute, " Green ", fresh, LiveShootingAddAttributeValueDecision::add("Green", fresh)},
      // A decomposed spelling names the composed value stored, as the store's catalog would find it.
      {kAttribute, "CAFE\u0301", kBlue, LiveShootingAddAttributeValueDecision::add("Caf\u00E9", kCafe)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decideAddAttributeValueRequest(s, "on", s.sessionID, c.attribute, c.name, c.clientID),
              c.expected)
        << c.name;
  }
  // The attribute list is optional; a shooting without one must answer like a shooting that lacks
  // the attribute.
  s.attributes.reset();
  EXPECT_EQ(decideAddAttributeValueRequest(s, "on", s.sessionID, kAttribute, "x", fresh),
            LiveShootingAddAttributeValueDecision::reject("unknownAttribute"));
}

TEST(LiveShootingRequestRules, ActiveAttributesKeepOnlyKnownPairsAndCountGenerations) {
  const auto s = shooting();
  const std::string lowerKey = "aaaaaaaa-0000-0000-0000-000000000001";
  // Entries that do not fit are dropped one by one without refusing the request: of these four
  // only the first survives. Its lower-case key matches the attribute because keys are parsed as
  // UUIDs, not compared as text.
  const LiveShootingAssignmentMap request = {
      {lowerKey, kRed},                 // kept under the key as sent
      {"not-a-uuid", kRed},             // unparsable key
      {UUID::random().string(), kRed},  // unknown attribute
      {kLegacy.string(), kRed},         // value of another attribute
  };
  const auto first = decideActiveAttributesRequest(s, " on ", s.sessionID, 7, request, std::nullopt, 0);
  ASSERT_EQ(first.kind, LiveShootingActiveAttributesDecision::Kind::accept);
  // The device was sent as " on " and is recorded trimmed. With no previous assignments and
  // generation 0, the accepted choice gets generation 1.
  const LiveShootingActiveAttributesPayload expected{s.sessionID, "on", 7, {{lowerKey, kRed}}, 1};
  EXPECT_EQ(first.record, expected);

  // The same choice under another revision changes nothing but carries the new revision.
  const auto again =
      decideActiveAttributesRequest(s, "on", s.sessionID, 8, request, first.record->assignments, 1);
  ASSERT_EQ(again.kind, LiveShootingActiveAttributesDecision::Kind::unchanged);
  // The comparison uses the filtered assignments, so the three dropped entries do not make a
  // repeated request look like a change, and the generation stays at 1.
  EXPECT_EQ(again.record->generation, 1);
  EXPECT_EQ(again.record->catalogRevision, 8);

  // The only entry has an unparsable key, so filtering leaves an empty map. That differs from the
  // stored choice and is accepted as a clearing, which moves the generation from 1 to 2.
  const auto cleared =
      decideActiveAttributesRequest(s, "on", s.sessionID, 8, {{"x", kRed}}, first.record->assignments, 1);
  ASSERT_EQ(cleared.kind, LiveShootingActiveAttributesDecision::Kind::accept);
  EXPECT_TRUE(cleared.record->assignments.empty());
  EXPECT_EQ(cleared.record->generation, 2);
}

}  // namespace
}  // namespace kelmora
