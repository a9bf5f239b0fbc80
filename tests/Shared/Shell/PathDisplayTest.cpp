// Guards the one-line folder labels: short paths stay intact, long ones keep their last three folders
// with no empty pieces from stray slashes.
#include "Shared/Shell/PathDisplay.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelmora {
namespace {

TEST(PathDisplayTest, KeepsTheLastThreeComponentsOfLongPaths) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"/Users/user/Pictures", "/Users/user/Pictures"},
      {"/Users/user/Pictures/Shoot", "\u2026/user/Pictures/Shoot"},
      {"Volumes//Card/DCIM/100/", "\u2026/Card/DCIM/100"},
      {"//a//b//c//", "//a//b//c//"},
      {"", ""},
      {"/", "/"},
      {"a/b/c/d/e/f", "\u2026/d/e/f"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathDisplay::shortened(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace kelmora
