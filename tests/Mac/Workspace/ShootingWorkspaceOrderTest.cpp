// Guards the drop rule of a grouped filmstrip: a reorder that would carry photos into another group
// (or mix two groups), a drop at the end that lands in a group the photos do not belong to, and photos
// without a group value that do not count as the group "unassigned".

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(WorkspaceDropStaysInOneGroup, Cases) {
  const UUID a = UUID::random();
  const UUID b = UUID::random();
  FilmstripAttributeGroupingResult grouping;
  grouping.groups = {{a, "A", {"a1", "a2"}}, {b, "B", {"b1", "b2"}}, {std::nullopt, std::nullopt, {"u1"}}};
  const std::vector<std::string> visible = {"a1", "a2", "b1", "b2", "u1"};
  FilmstripAttributeGroupingResult endsInB = grouping;
  endsInB.groups.pop_back();
  const FilmstripAttributeGroupingResult none;

  const struct Case {
    const char* name;
    std::vector<std::string> moved;
    std::optional<std::string> before;
    const FilmstripAttributeGroupingResult* grouping;
    bool stays;
  } cases[] = {
      {"within its group", {"a2"}, "a1", &grouping, true},
      {"two groups never stay", {"a1", "b1"}, "a2", &grouping, false},
      {"in front of B's first photo, after A's last", {"a1"}, "b1", &grouping, true},
      {"in front of B's second photo", {"a1"}, "b2", &grouping, false},
      {"in front of the first visible photo of another group", {"b1"}, "a1", &grouping, false},
      {"a target that is not visible", {"a1"}, "zz", &grouping, false},
      {"at the end, last group unassigned", {"u1"}, std::nullopt, &grouping, true},
      {"at the end from another group", {"a1"}, std::nullopt, &grouping, false},
      {"at the end into B as last group", {"b2"}, std::nullopt, &endsInB, true},
      {"moved photos without a group are ignored", {"a1", "x"}, "a2", &grouping, true},
      {"no moved photo has a group", {"x"}, "a2", &grouping, false},
      {"no groups", {"a1"}, std::nullopt, &none, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShootingWorkspaceOrder::dropStaysInOneGroup(c.moved, c.before, *c.grouping, visible), c.stays)
        << c.name;
  }

  // A photo listed in two groups keeps the later group's key.
  FilmstripAttributeGroupingResult twice;
  twice.groups = {{a, "A", {"p", "a1"}}, {b, "B", {"p", "b1"}}};
  EXPECT_TRUE(ShootingWorkspaceOrder::dropStaysInOneGroup({"p"}, "b1", twice, {"p", "a1", "b1"}));
  EXPECT_FALSE(ShootingWorkspaceOrder::dropStaysInOneGroup({"p"}, "a1", twice, {"a1", "p", "b1"}));
}

}  // namespace
}  // namespace kelmora
