// Guards against pushed state that reorders groups, misorders attributes of equal sort order, names an
// active group that is gone, or miscounts participants; and against phone-side rules that accept stale
// reports.

#include "Shared/LiveShooting/LiveShootingProtocol.hpp"
#include "Shared/LiveShooting/ShootingCameraChoice.hpp"
#include "Shared/LiveShooting/TransferPickerSession.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace LiveShootingProtocol;

LiveShootingAttributeValue value(const char* name, std::int64_t order) {
  return {UUID::random(), name, order, Date(), std::nullopt};
}

TEST(LiveShootingBuilders, StateOfAShootingWithoutCatalogGroupsOrActiveGroup) {
  LiveShootingSession s;
  s.sessionID = UUID::random();
  s.name = "N";
  s.state = LiveShootingLifecycle::active;
  s.activeGroupGeneration = 3;
  const auto state = sessionState(s);
  EXPECT_EQ(state.participantCount, 0);
  EXPECT_FALSE(state.activeGroupID);
  EXPECT_FALSE(state.libraryID);
  EXPECT_FALSE(state.libraryIsLocalDefault);
  EXPECT_FALSE(state.announcesActiveLibrary);
  const auto participants = participantState(s);
  EXPECT_EQ(participants.participantCount, 0);
  EXPECT_TRUE(participants.participants.empty());
  EXPECT_TRUE(groupCatalog(s).groups.empty());
  const auto catalog = attributeCatalog(s);
  EXPECT_EQ(catalog.revision, 0);
  EXPECT_TRUE(catalog.attributes.empty());
  EXPECT_EQ(activeGroup(s), (LiveShootingActiveGroupPayload{s.sessionID, std::nullopt, std::nullopt, 3}));
}

TEST(LiveShootingBuilders, OrdersAndNamesFollowTheStoredShooting) {
  LiveShootingSession s;
  s.sessionID = UUID::random();
  const UUID b = UUID::random(), a = UUID::random();
  s.groups = {{b, "B", Date(), 2, {}}, {a, "A", Date(), 1, {}}};
  s.activeGroupID = a;
  s.participants = {{"d1", "p", "One", LiveShootingConnectionState::disconnected, Date(), Date()},
                    {"d2", std::nullopt, "Two", LiveShootingConnectionState::connected, Date(), Date()}};
  LiveShootingAttribute later{UUID::random(), "Later", 5, Date(), {}, std::nullopt};
  LiveShootingAttribute first{
      UUID::random(), "First", 1, Date(), {value("y", 2), value("x", 1), value("z", 1)}, std::nullopt};
  LiveShootingAttribute tie{UUID::random(), "Tie", 1, Date(), {}, LiveShootingAttributeRole::legacyGroup};
  s.attributes = std::vector{later, first, tie};
  s.attributesCatalogRevision = 12;

  const auto groups = groupCatalog(s);
  ASSERT_EQ(groups.groups.size(), 2u);
  EXPECT_EQ(groups.groups[0].name, "B");
  EXPECT_EQ(sessionState(s).activeGroupName, "A");
  EXPECT_EQ(sessionState(s).participantCount, 2);
  const auto participants = participantState(s);
  EXPECT_EQ(participants.participants[0],
            (LiveShootingParticipantWire{"d1", "p", "One", LiveShootingConnectionState::disconnected}));

  const auto catalog = attributeCatalog(s);
  EXPECT_EQ(catalog.revision, 12);
  ASSERT_EQ(catalog.attributes.size(), 3u);
  EXPECT_EQ(catalog.attributes[0].displayName, "First");
  EXPECT_EQ(catalog.attributes[1].displayName, "Tie");
  EXPECT_EQ(catalog.attributes[1].role, LiveShootingAttributeRole::legacyGroup);
  EXPECT_EQ(catalog.attributes[2].displayName, "Later");
  ASSERT_EQ(catalog.attributes[0].values.size(), 3u);
  EXPECT_EQ(catalog.attributes[0].values[0].displayName, "x");
  EXPECT_EQ(catalog.attributes[0].values[1].displayName, "z");
  EXPECT_EQ(catalog.attributes[0].values[2].displayName, "y");

  s.groups.pop_back();  // the active group is gone: its ID stays, its name does not
  EXPECT_EQ(activeGroup(s).activeGroupID, a);
  EXPECT_FALSE(activeGroup(s).activeGroupName);
  EXPECT_FALSE(sessionState(s).activeGroupName);
}

TEST(LiveShootingMirrorRules, StaleReportsAndOlderCatalogsAreRefused) {
  const UUID shootingID = UUID::random();
  const LiveShootingMirroredGroup copy{shootingID, UUID::random(), "Old", 5};
  const UUID g = UUID::random();
  EXPECT_EQ(applyActiveGroup(shootingID, g, "New", 4, copy), (LiveShootingMirroredGroupUpdate{copy, false}));
  EXPECT_EQ(applyActiveGroup(shootingID, g, "New", 5, copy),
            (LiveShootingMirroredGroupUpdate{{shootingID, g, "New", 5}, true}));
  const UUID other = UUID::random();
  EXPECT_TRUE(
      applyActiveGroup(other, std::nullopt, std::nullopt, 0, LiveShootingMirroredGroup{shootingID, g, "x", 9})
          .accepted);
  EXPECT_TRUE(applyActiveGroup(shootingID, g, "x", -1, std::nullopt).accepted);
  EXPECT_FALSE(shouldAcceptAttributeCatalog(3, 4));
  EXPECT_TRUE(shouldAcceptAttributeCatalog(3, 3));
  EXPECT_TRUE(shouldAcceptAttributeCatalog(3, std::nullopt));
}

TEST(ShootingCameraChoiceRules, StoredThenExternalThenOwnCamera) {
  using ShootingCameraChoice::resolveStoredSelection;
  EXPECT_EQ(resolveStoredSelection(" \n", false, "  com.other.cam "), "com.other.cam");
  EXPECT_EQ(resolveStoredSelection(" cam ", true, "x"), "cam");
  EXPECT_EQ(resolveStoredSelection(std::nullopt, true, "x"), "kelmora");
  EXPECT_EQ(resolveStoredSelection(std::nullopt, false, ""), "kelmora");
  EXPECT_EQ(ShootingCameraChoice::source("kelmora"), ShootingCameraSource::kelmoraCamera);
  EXPECT_EQ(ShootingCameraChoice::source("Kelmora"), ShootingCameraSource::otherCamera);
  EXPECT_EQ(ShootingCameraChoice::source(" kelmora"), ShootingCameraSource::otherCamera);
}

TEST(TransferPickerSessionRules, TheWorkspaceShootingAlwaysWins) {
  const UUID workspace = UUID::random(), presenter = UUID::random();
  const auto opened = TransferPickerSession::open(workspace, presenter);
  EXPECT_EQ(opened.resolvedSourceSessionID, workspace);
  EXPECT_FALSE(opened.mismatched);
  EXPECT_FALSE(TransferPickerSession::open(std::nullopt, presenter).resolvedSourceSessionID);
  EXPECT_EQ(opened, TransferPickerSession::open(workspace, presenter));
}

}  // namespace
}  // namespace kelmora
