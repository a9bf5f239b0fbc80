// Guards the switch of the live shooting: ending the live one when the new one is the same, leaving
// no shooting live when the new one fails though the old one could come back.
#include "Mac/Store/ShootingLiveSwitch.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kelmora {
namespace {

using ShootingLiveSwitch::Outcome;

TEST(ShootingLiveSwitch, EndsFirstAndFallsBackToThePreviousShooting) {
  const UUID a = UUID::random();
  const UUID b = UUID::random();
  struct Case {
    const char* name;
    std::optional<UUID> active;
    UUID next;
    std::set<UUID> activatable;
    Outcome expected;
    int ends;
    std::vector<UUID> activations;
  };
  const Case cases[] = {
      {"nothing live, new works", std::nullopt, b, {b}, Outcome::activated, 0, {b}},
      {"nothing live, new fails", std::nullopt, b, {}, Outcome::failed, 0, {b}},
      {"switch works", a, b, {a, b}, Outcome::activated, 1, {b}},
      {"new fails, old comes back", a, b, {a}, Outcome::restoredPrevious, 1, {b, a}},
      {"both fail", a, b, {}, Outcome::failed, 1, {b, a}},
      {"same shooting", a, a, {a}, Outcome::activated, 0, {a}},
      {"same shooting fails", a, a, {}, Outcome::failed, 0, {a}},
  };
  for (const auto& c : cases) {
    int ends = 0;
    std::vector<UUID> activations;
    const auto outcome = ShootingLiveSwitch::perform(
        c.next, c.active, [&] { ++ends; },
        [&](const UUID& id) {
          activations.push_back(id);
          return c.activatable.contains(id);
        });
    EXPECT_EQ(outcome, c.expected) << c.name;
    EXPECT_EQ(ends, c.ends) << c.name;
    EXPECT_EQ(activations, c.activations) << c.name;
  }
}

}  // namespace
}  // namespace kelmora
