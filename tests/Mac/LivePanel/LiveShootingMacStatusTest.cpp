// Guards against a shooting snapshot that counts photos in the wrong group, reorders groups or
// attributes that share a sort order, shows capture values the catalog no longer has, loses the culling
// of the photos without a group, or captions the next photos from the wrong phone or group.

#include "Mac/LivePanel/LiveShootingMacStatus.hpp"

#include <gtest/gtest.h>

#include "Shared/Selection/PhotoSelectionEngine.hpp"

namespace kelmora {
namespace {

TEST(LiveShootingMacStatus, CountsGroupsStablyAndDropsStaleCaptureValues) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  const UUID first = UUID::random(), second = UUID::random(), last = UUID::random(), deleted = UUID::random();
  // "First" and "Second" share sort order 1 and must keep their given order, while "Last" with 5
  // moves from the front to the end.
  session.groups = {
      {last, "Last", Date(), 5, {}}, {first, "First", Date(), 1, {}}, {second, "Second", Date(), 1, {}}};
  // Four photos: two in the first group, one in a group the session does not have, and one without
  // a group.
  for (const std::optional<UUID>& group :
       {std::optional(first), std::optional(first), std::optional(deleted), std::optional<UUID>{}}) {
    LiveShootingPhoto photo;
    photo.groupID = group;
    session.photos.push_back(photo);
  }
  session.participants = {{"a", {}, "A", LiveShootingConnectionState::connected, Date(), Date()},
                          {"b", {}, "B", LiveShootingConnectionState::disconnected, Date(), Date()}};
  const UUID attribute = UUID::random(), value = UUID::random();
  session.attributes =
      std::vector<LiveShootingAttribute>{{attribute, "Look", 0, Date(), {{value, "Red", 0, Date(), {}}}, {}}};
  // All three entries hold the same existing value, so the key alone decides. Only the first
  // survives: the second names an attribute the catalog lacks, and the third has an extra
  // character and matches no attribute's key.
  session.activeCaptureAttributes = std::map<std::string, UUID>{{attributeKey(attribute), value},
                                                                {attributeKey(UUID::random()), value},
                                                                {attributeKey(attribute) + "x", value}};

  const LiveShootingMacStatus status(session, {{session.sessionID, "phone", 0, {}, 1}});
  ASSERT_EQ(status.groups.size(), 3u);
  EXPECT_EQ(status.groups[0].name, "First");
  EXPECT_EQ(status.groups[1].name, "Second");
  EXPECT_EQ(status.groups[2].name, "Last");
  EXPECT_EQ(status.groups[0].photoCount, 2);
  EXPECT_EQ(status.groups[1].photoCount, 0);
  // The total covers all four photos, although the groups hold 2 and the unassigned count is 1.
  EXPECT_EQ(status.photoCount, 4);
  EXPECT_EQ(status.unassignedCount, 1);  // the photo of the deleted group counts nowhere
  EXPECT_EQ(status.connectedCount, 1);
  EXPECT_EQ(status.participantCount, 2);
  EXPECT_EQ(status.activeCaptureAttributes, (std::map<std::string, UUID>{{attributeKey(attribute), value}}));
  EXPECT_EQ(status.deviceActiveAttributes.size(), 1u);
  // The session has neither selections nor comparisons set, and the status shows that as empty
  // collections.
  EXPECT_TRUE(status.selections.empty());
  EXPECT_TRUE(status.comparisons.empty());
}

// One photo is selected, one rejected, and u3 has no decision.
TEST(LiveShootingMacStatus, CarriesTheCullingOfThePhotosWithoutAGroup) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  for (const char* id : {"u1", "u2", "u3"}) {
    LiveShootingPhoto photo;
    photo.photoID = id;
    session.photos.push_back(photo);
  }
  // The selections are optional, so the map has to be created before entries can be written
  // through it.
  session.selections.emplace();
  (*session.selections)["u1"] = PortablePhotoSelection{PhotoSelectionState::selected, 1};
  (*session.selections)["u2"] = PortablePhotoSelection{PhotoSelectionState::rejected, 1};
  PhotoSelectionCursor cursor;
  cursor.phase = PhotoSelectionPhase::completed;
  // Photos without a group have a cursor too, stored under the key that groupKey() gives for no
  // group. Its completed phase is what the finished progress below depends on, even though u3 is
  // undecided.
  session.selectionCursors =
      std::map<std::string, SessionSelectionCursor>{{PhotoSelectionEngine::groupKey(std::nullopt), cursor}};

  const LiveShootingMacStatus status(session, {});
  EXPECT_TRUE(status.groups.empty());
  EXPECT_EQ(status.unassignedCount, 3);
  // The count is checked against the literal and against the shared summary, so the two
  // calculations cannot drift apart unnoticed.
  const auto expected = ShootingSelectionSummary::make(std::nullopt, session);
  EXPECT_EQ(status.unassignedSelectedCount, 1);
  EXPECT_EQ(status.unassignedSelectedCount, expected.selected);
  EXPECT_EQ(status.unassignedSelectionEntry, ShootingSelectionEntry::edit);
  EXPECT_EQ(status.unassignedSelectionProgress,
            (ShootingSelectionProgress{ShootingSelectionProgress::Finished{2, 1}}));
  EXPECT_EQ(status.selectionCursors.size(), 1u);

  LiveShootingMacStatus other = status;
  EXPECT_EQ(other, status);
  other.unassignedSelectionProgress = {};
  EXPECT_NE(other, status);
  // Starting again from the original leaves the storage flag as the only difference in the next
  // comparison.
  other = status;
  other.storage.canLocate = !other.storage.canLocate;
  EXPECT_NE(other, status) << "every storage field takes part in equality";
}

// With a catalog, the summary names one value per attribute in sort order and uses the caller's
// placeholder where none is active. Without one, it falls back to the active group's name or to no
// value at all.
TEST(LiveShootingMacStatus, ActiveCaptureCombinationSummary) {
  const UUID look = UUID::random(), red = UUID::random(), blue = UUID::random();
  const UUID client = UUID::random(), anna = UUID::random();
  const UUID group = UUID::random();
  // "Client" has sort order 0 and comes first in the summary, although "Look" is listed first. In
  // the first case device "a" sets only Look to Blue, which gives "None / Blue"; Anna from device
  // "b" and the session's own Red are ignored.
  const std::vector<LiveShootingAttribute> catalog{
      {look, "Look", 1, Date(), {{red, "Red", 0, Date(), {}}, {blue, "Blue", 1, Date(), {}}}, {}},
      {client, "Client", 0, Date(), {{anna, "Anna", 0, Date(), {}}}, {}}};
  const auto payload = [](std::string device, LiveShootingAssignmentMap assignments) {
    // The payload carries a default UUID instead of the session's ID, and the first case shows
    // that its values are used all the same.
    return LiveShootingActiveAttributesPayload{UUID(), std::move(device), 1, std::move(assignments), 1};
  };
  const struct Case {
    const char* name;
    bool withCatalog;
    std::map<std::string, UUID> own;
    std::vector<LiveShootingActiveAttributesPayload> devices;
    std::optional<UUID> activeGroup;
    std::optional<std::string> expected;
  } cases[] = {
      {"the lowest device's payload only",
       true,
       {{attributeKey(look), red}},
       {payload("a", {{attributeKey(look), blue}}), payload("b", {{attributeKey(client), anna}})},
       std::nullopt,
       "None / Blue"},
      {"no payload: the shooting's own values",
       true,
       {{attributeKey(look), red}, {attributeKey(client), anna}},
       {},
       std::nullopt,
       "Anna / Red"},
      {"the shooting's stale value was dropped",
       true,
       {{attributeKey(look), UUID::random()}},
       {},
       std::nullopt,
       "None / None"},
      {"a catalog wins over the active group", true, {}, {}, group, "None / None"},
      {"no catalog: the active group's name", false, {}, {payload("a", {})}, group, "Ceremony"},
      {"no catalog: an active group not among the rows", false, {}, {}, UUID::random(), std::nullopt},
      {"no catalog, no active group", false, {}, {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    LiveShootingSession session;
    session.sessionID = UUID::random();
    // This is the only group, so a random active group ID finds no row and yields no summary.
    session.groups = {{group, "Ceremony", Date(), 0, {}}};
    session.activeGroupID = c.activeGroup;
    // Leaving the attributes unset, rather than empty, is what stands for a shooting without a
    // catalog.
    if (c.withCatalog) session.attributes = catalog;
    session.activeCaptureAttributes = c.own;
    const LiveShootingMacStatus status(session, c.devices);
    EXPECT_EQ(status.activeCaptureCombinationSummary("None"), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kelmora
