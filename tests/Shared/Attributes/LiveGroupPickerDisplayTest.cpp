// Guards the group picker's label against naming a group not every photo is in, a group that is no
// longer listed, or treating photos without a group like photos of a group.
#include "Shared/Attributes/LiveGroupPickerDisplay.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using D = LiveGroupPickerDisplay;

TEST(LiveGroupPickerDisplay, Resolve) {
  const UUID a = UUID::random();
  const UUID b = UUID::random();
  const UUID gone = UUID::random();
  const std::vector<std::pair<UUID, std::string>> groups{{a, "Ceremony"}, {b, "Party"}, {a, "Duplicate"}};
  EXPECT_EQ(D::resolve({}, groups).kind, D::Kind::unassigned);
  EXPECT_EQ(D::resolve({a, a}, groups), (D{D::Kind::group, a, "Ceremony"}));
  EXPECT_EQ(D::resolve({gone, gone}, groups).kind, D::Kind::unassigned);
  EXPECT_EQ(D::resolve({std::nullopt, std::nullopt}, groups).kind, D::Kind::unassigned);
  EXPECT_EQ(D::resolve({a, std::nullopt}, groups).kind, D::Kind::mixed);
  EXPECT_EQ(D::resolve({std::nullopt, a}, groups).kind, D::Kind::mixed);
  EXPECT_EQ(D::resolve({a, b}, groups).kind, D::Kind::mixed);
}

}  // namespace
}  // namespace kelmora
