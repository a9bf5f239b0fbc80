// Guards against group and attribute actions that change the wrong shooting, publish when nothing
// changed (or stay silent when something did), report photos as moved that are not, or lose a
// preset's identity when it is updated from a shooting.

#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"

#include <gtest/gtest.h>

#include "Mac/Presets/ShootingPresetStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "tests/Mac/LiveShooting/LiveStatusTestSupport.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

// Drives the group, attribute and preset actions against a real store and checks each at up to
// four places: the return value, the store's session, what the workspace was told, and how many
// publications drain() counts. One shooting with three photos is opened before each test, and the
// actions work on that one, except for the create-and-activate action, which looks for the live
// shooting. Since drain() counts what has gathered since its last call, a test must drain after
// one action before it can judge the next.
struct ReceiverLiveGroupActionsTest : ::testing::Test, test::LiveStatusFixture {
  ShootingPresetStore presets{sandbox.root() / "presets.json"};
  // Holds on to the store, coordinator, status and presets, so it has to be declared after
  // presets. The base fixture is built before these members, which is why *status can already be
  // dereferenced here.
  ReceiverLiveGroupActions actions{store, coordinator, *status, presets, &workspace};
  LiveShootingSession opened;

  void SetUp() override {
    opened = shootingWithPhotos("opened", 3);
    // Opening the shooting comes before the drain, so whatever the opening publishes is not
    // counted against the first action of a test.
    ASSERT_TRUE(status->openLiveShootingHistory(opened.sessionID));
    drain();
  }
  // Reads the group from the store, not from the published status. An unknown photo ID gives
  // nullopt just as a photo without a group does, so a nullopt result alone doesn't prove that the
  // photo exists.
  std::optional<UUID> groupOf(const std::string& photoID) {
    const LiveShootingSession session = *store.session(opened.sessionID);
    for (const auto& photo : session.photos)
      if (photo.photoID == photoID) return photo.groupID;
    return std::nullopt;
  }
  UUID addAttribute(const std::string& name) {
    UUID attributeID;
    store.attributes().mutateAttributes(opened.sessionID, [&](LiveShootingSession& s) {
      auto added = LiveShootingAttributeEngine::addAttribute(s, name);
      if (added) attributeID = added->attributeID;
      // The callback reports whether the engine took the name; if it did not, attributeID keeps
      // its default value and that is what the caller gets.
      return added.has_value();
    });
    return attributeID;
  }
};

TEST_F(ReceiverLiveGroupActionsTest, ReassignPublishesOnlyWhenAPhotoChangedGroup) {
  const auto group = store.lifecycle().createGroup(opened.sessionID, "A", false);
  ASSERT_TRUE(group);
  struct Case {
    std::set<std::string> photos;
    std::optional<UUID> to;
    int pushes;
    std::optional<UUID> groupOfFirst;
    std::set<std::string> moved;
  };
  // The rows run in order on one shooting and build on each other: the first puts opened-1 into
  // the group, the next two must leave it there, and the last takes it out. Reordering them
  // changes the expected results.
  const Case cases[] = {
      {{"opened-1", "missing"}, group->groupID, 1, group->groupID, {"opened-1"}},  // the missing one skipped
      {{"opened-1"}, group->groupID, 0, group->groupID, {}},                       // already there
      {{"opened-1"}, UUID::random(), 0, group->groupID, {}},                       // no such group
      {{"opened-1", "opened-2"}, std::nullopt, 1, std::nullopt, {"opened-1"}},     // only one was in a group
  };
  for (const Case& c : cases) {
    const auto assignments = workspace.groupAssignments.size();
    EXPECT_EQ(actions.reassignOpenedLivePhotos(c.photos, c.to), c.moved);
    EXPECT_EQ(drain(), c.pushes);
    // The workspace hears of an assignment exactly when there is a publication, so one expected
    // number serves for both.
    EXPECT_EQ(workspace.groupAssignments.size() - assignments, static_cast<std::size_t>(c.pushes));
    EXPECT_EQ(groupOf("opened-1"), c.groupOfFirst);
  }
  // After the last row opened-1 is out of the group again, and opened-2 and opened-3 never were in
  // one: 3 unassigned.
  EXPECT_EQ(status->openedLiveStatus.value()->unassignedCount, 3);
}

TEST_F(ReceiverLiveGroupActionsTest, CreateForAssignmentReportsWhetherEveryPhotoMoved) {
  // With no photos to move, none failed to move, so the answer is true and the group is still
  // created.
  EXPECT_TRUE(actions.createLiveGroupForAssignment("Empty", {}));
  EXPECT_EQ(drain(), 1);
  ASSERT_EQ(store.session(opened.sessionID)->groups.size(), 1u);
  EXPECT_FALSE(store.session(opened.sessionID)->activeGroupID);

  // False means that not every photo moved, not that nothing happened: the group stays and
  // opened-2 is in it.
  EXPECT_FALSE(actions.createLiveGroupForAssignment("Half", {"opened-2", "missing"}));
  EXPECT_EQ(drain(), 1);
  const auto session = *store.session(opened.sessionID);
  ASSERT_EQ(session.groups.size(), 2u);
  EXPECT_EQ(groupOf("opened-2"), session.groups[1].groupID);
  // One entry after two creations: the empty group gave the workspace no assignment, and "Half"
  // reports only the photo that moved.
  ASSERT_EQ(workspace.groupAssignments.size(), 1u);
  EXPECT_EQ(workspace.groupAssignments[0].first, std::set<std::string>{"opened-2"});

  EXPECT_TRUE(actions.createLiveGroupForAssignment("All", {"opened-1", "opened-3"}));
  drain();
  EXPECT_EQ(status->openedLiveStatus.value()->groups.size(), 3u);
}

TEST_F(ReceiverLiveGroupActionsTest, WithoutAnOpenedShootingNothingIsAskedOrChanged) {
  status->closeOpenedShooting();
  // Clears requests recorded during setup, so that the check below sees only what the refresh asks
  // for.
  phones.attributeCatalogs.clear();
  EXPECT_FALSE(actions.createLiveGroupForAssignment("G", {}));
  EXPECT_FALSE(actions.setActiveCaptureAttribute(UUID::random(), UUID::random()));
  EXPECT_FALSE(actions.saveOpenedShootingAsPreset("P"));
  actions.refreshOpenedAttributes();
  EXPECT_TRUE(phones.attributeCatalogs.empty());
  EXPECT_TRUE(store.session(opened.sessionID)->groups.empty());
  // Nothing was drained since the shooting was closed, so the zero covers the closing as well as
  // the refused actions.
  EXPECT_EQ(drain(), 0);
}

TEST_F(ReceiverLiveGroupActionsTest, CreateAndActivateWorksOnTheLiveShootingOnly) {
  // The opened shooting is not live, and the action must not fall back on it.
  actions.createAndActivateLiveGroup("Nothing live");
  EXPECT_TRUE(store.session(opened.sessionID)->groups.empty());
  const auto live = shootingWithPhotos("live", 0, true);
  actions.createAndActivateLiveGroup("Now");
  const auto session = *store.session(live.sessionID);
  ASSERT_EQ(session.groups.size(), 1u);
  EXPECT_EQ(session.activeGroupID, session.groups[0].groupID);
  EXPECT_TRUE(store.session(opened.sessionID)->groups.empty());
}

TEST_F(ReceiverLiveGroupActionsTest, AssigningAnAttributeValueAndRemovingItReachTheWorkspace) {
  const UUID look = addAttribute("Look");
  const UUID other = addAttribute("Other");
  const auto red = store.attributes().addAttributeValue(opened.sessionID, look, "Red", std::nullopt);
  const auto tag = store.attributes().addAttributeValue(opened.sessionID, other, "Tag", std::nullopt);
  ASSERT_TRUE(red && tag);
  // Set directly in the store, so the workspace hears nothing of it. It gives opened-1 a second
  // attribute that has to survive the removal of "Look".
  ASSERT_EQ(store.attributes().assignAttribute(opened.sessionID, {"opened-1"}, other, tag->valueID), 1);

  actions.assignOpenedAttribute({"opened-1", "opened-2"}, look, red->valueID);
  EXPECT_EQ(drain(), 1);
  ASSERT_EQ(workspace.attributeAssignments.size(), 1u);
  EXPECT_EQ(workspace.attributeAssignments[0].at("opened-2").valueID(look), red->valueID);
  EXPECT_EQ(status->openedLiveStatus.value()->photoAttributes.at("opened-2").valueID(look), red->valueID);

  // Removing the value hands the workspace each photo's remaining map.
  actions.assignOpenedAttribute({"opened-1", "opened-2"}, look, std::nullopt);
  EXPECT_EQ(drain(), 1);
  ASSERT_EQ(workspace.attributeAssignments.size(), 2u);
  const auto& remaining = workspace.attributeAssignments[1];
  EXPECT_EQ(remaining.at("opened-1").byAttribute,
            (std::map<std::string, UUID>{{attributeKey(other), tag->valueID}}));
  // A photo left without values is still handed over, with an empty map; at() would throw if it
  // were missing.
  EXPECT_TRUE(remaining.at("opened-2").isEmpty());

  // Nothing left to remove, and an unknown attribute: no publication.
  actions.assignOpenedAttribute({"opened-2"}, look, std::nullopt);
  actions.assignOpenedAttribute({"opened-2"}, UUID::random(), red->valueID);
  EXPECT_EQ(drain(), 0);
}

TEST_F(ReceiverLiveGroupActionsTest, RefusedAssignmentIsLoggedAndChangesNothingElse) {
  const UUID look = addAttribute("Look");
  test::LogCapture log;
  // The attribute exists but the value ID belongs to none of its values.
  actions.assignOpenedAttribute({"opened-1"}, look, UUID::random());
  EXPECT_TRUE(log.contains("MAC LIVE ATTRIBUTES action=assign result=failed"));
  EXPECT_TRUE(workspace.attributeAssignments.empty());
  EXPECT_EQ(drain(), 0);
}

TEST_F(ReceiverLiveGroupActionsTest, LegacyGroupValueMovesPhotosAndAValueWithoutGroupTakesThemOut) {
  const auto group = store.lifecycle().createGroup(opened.sessionID, "Mirrored", false);
  ASSERT_TRUE(group);
  // The legacy-group attribute with a value mirroring the group and one that mirrors none.
  const UUID legacyID = UUID::random(), mirroredValue = UUID::random(), loose = UUID::random();
  store.attributes().mutateAttributes(opened.sessionID, [&](LiveShootingSession& s) {
    // Replaces the whole list, because the values need their group link and the attribute its
    // legacyGroup role, neither of which addAttribute() here sets.
    s.attributes = std::vector<LiveShootingAttribute>{
        {legacyID,
         "Gruppe",
         0,
         Date::now(),
         {{mirroredValue, "Mirrored", 0, Date::now(), group->groupID}, {loose, "Loose", 1, Date::now(), {}}},
         LiveShootingAttributeRole::legacyGroup}};
    return true;
  });

  actions.assignOpenedAttribute({"opened-1"}, legacyID, mirroredValue);
  EXPECT_EQ(groupOf("opened-1"), group->groupID);
  EXPECT_EQ(drain(), 1);

  // "Loose" carries no group ID, so choosing it takes the photo out of the group that the previous
  // step put it into.
  actions.assignOpenedAttribute({"opened-1"}, legacyID, loose);
  EXPECT_EQ(groupOf("opened-1"), std::nullopt);
  EXPECT_EQ(drain(), 1);
}

TEST_F(ReceiverLiveGroupActionsTest, CaptureChoicePublishesOnlyWhenTheCoordinatorTookIt) {
  const UUID look = addAttribute("Look");
  const auto red = store.attributes().addAttributeValue(opened.sessionID, look, "Red", std::nullopt);
  ASSERT_TRUE(red);
  EXPECT_TRUE(actions.setActiveCaptureAttribute(look, red->valueID));
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(status->openedLiveStatus.value()->activeCaptureAttributes.at(attributeKey(look)), red->valueID);
  EXPECT_FALSE(actions.setActiveCaptureAttribute(look, red->valueID));  // already set
  EXPECT_EQ(drain(), 0);

  // Drops the requests recorded so far, so the single ID expected below comes from the refresh
  // alone.
  phones.attributeCatalogs.clear();
  actions.refreshOpenedAttributes();
  EXPECT_EQ(phones.attributeCatalogs, std::vector<UUID>{opened.sessionID});
  // A refresh publishes even though no attribute changed, unlike the repeated choice above.
  EXPECT_EQ(drain(), 1);
}

TEST_F(ReceiverLiveGroupActionsTest, PresetsAreSavedAnewAndUpdatedInPlace) {
  addAttribute("Look");
  const auto first = actions.saveOpenedShootingAsPreset("Studio");
  // The same name again makes a second preset with its own ID; saving doesn't overwrite by name.
  const auto second = actions.saveOpenedShootingAsPreset("Studio");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->presetID, second->presetID);
  EXPECT_EQ(first->attributes.size(), 1u);

  ShootingPreset named = presets.create("Named", std::string("detail"));
  // Added after "Look", so the updated preset must hold 2 attributes where the first saved one
  // held 1.
  addAttribute("Light");
  const auto updated = actions.updatePresetFromOpenedShooting(named.presetID);
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->presetID, named.presetID);
  EXPECT_EQ(updated->name, "Named");
  EXPECT_EQ(updated->detail, std::optional<std::string>("detail"));
  EXPECT_EQ(updated->createdAt, named.createdAt);
  EXPECT_EQ(updated->attributes.size(), 2u);
  // The returned preset must equal the stored one, so the update reached the preset store and not
  // just the result.
  EXPECT_EQ(presets.preset(named.presetID), updated);
  EXPECT_FALSE(actions.updatePresetFromOpenedShooting(UUID::random()));
}

}  // namespace
}  // namespace kelmora
