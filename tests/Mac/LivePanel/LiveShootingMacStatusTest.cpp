// Guards against a shooting snapshot that counts photos in the wrong group, reorders groups or
// attributes that share a sort order, or shows capture values the catalog no longer has.

#include "Mac/LivePanel/LiveShootingMacStatus.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(LiveShootingMacStatus, CountsGroupsStablyAndDropsStaleCaptureValues) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  const UUID first = UUID::random(), second = UUID::random(), last = UUID::random(), deleted = UUID::random();
  session.groups = {
      {last, "Last", Date(), 5, {}}, {first, "First", Date(), 1, {}}, {second, "Second", Date(), 1, {}}};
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
  EXPECT_EQ(status.photoCount, 4);
  EXPECT_EQ(status.unassignedCount, 1);  // the photo of the deleted group counts nowhere
  EXPECT_EQ(status.connectedCount, 1);
  EXPECT_EQ(status.participantCount, 2);
  EXPECT_EQ(status.activeCaptureAttributes, (std::map<std::string, UUID>{{attributeKey(attribute), value}}));
  EXPECT_EQ(status.deviceActiveAttributes.size(), 1u);
  EXPECT_TRUE(status.selections.empty());
  EXPECT_TRUE(status.comparisons.empty());
}

}  // namespace
}  // namespace kelmora
