// Guards against key caps that read the letter printed on a US keyboard whatever the user's layout (a
// German user sees "Z" on the key that types Y), that show a symbol or digit as a letter, or that break
// without an X server.

#include "Platform/Keyboard/ShootingReviewKeyCaps.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "Platform/Keyboard/KeyboardLayout.hpp"
#include "Shared/Workspace/ShootingReviewKeys.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"

namespace kelmora {
namespace {

using Action = ShootingReviewKeys::Action;

struct LayoutCase {
  const char* layout;
  const char* pickTyped;    // what the Z position types
  const char* rejectTyped;  // what the X position types
  const char* pickLabel;
  const char* rejectLabel;
};

class ShootingReviewKeyCapsLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ShootingReviewKeyCapsLayoutTest, CapsFollowTheLayout) {
  const auto& c = GetParam();
  const auto layout = KeyboardLayout::named(c.layout);
  ASSERT_TRUE(layout) << c.layout;
  const auto pick = ShootingReviewKeyCaps::typedCharacter(ShootingReviewKeys::pickKeyCode, *layout);
  const auto reject = ShootingReviewKeyCaps::typedCharacter(ShootingReviewKeys::rejectKeyCode, *layout);
  EXPECT_EQ(pick, std::optional<std::string>(c.pickTyped));
  EXPECT_EQ(reject, std::optional<std::string>(c.rejectTyped));
  EXPECT_EQ(ShootingReviewKeys::keyLabel(Action::pick, pick), c.pickLabel);
  EXPECT_EQ(ShootingReviewKeys::keyLabel(Action::reject, reject), c.rejectLabel);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShootingReviewKeyCapsLayoutTest,
                         ::testing::Values(LayoutCase{"us", "z", "x", "Z", "X"},
                                           LayoutCase{"de", "y", "x", "Y", "X"},
                                           LayoutCase{"fr", "w", "x", "W", "X"},
                                           // The Z position types a symbol: the cap falls back.
                                           LayoutCase{"us(dvorak)", ";", "q", "P", "Q"}));

TEST(ShootingReviewKeyCapsTest, UnknownLayoutsAndKeysGiveNone) {
  EXPECT_FALSE(KeyboardLayout::named("no-such-layout"));
  const auto us = KeyboardLayout::named("us");
  ASSERT_TRUE(us);
  // 99 is no workspace key; the keymap has no keycode 5000.
  EXPECT_FALSE(ShootingReviewKeyCaps::typedCharacter(99, *us));
  EXPECT_FALSE(us->typedText(5000));
}

TEST(ShootingReviewKeyCapsTest, WithoutAnXServerTheDefaultLayoutDecides) {
  test::ScopedEnv display("DISPLAY", std::nullopt);
  {
    test::ScopedEnv layout("XKB_DEFAULT_LAYOUT", "de");
    test::ScopedEnv variant("XKB_DEFAULT_VARIANT", std::nullopt);
    EXPECT_EQ(ShootingReviewKeyCaps::typedCharacter(ShootingReviewKeys::pickKeyCode), "y");
  }
  {
    test::ScopedEnv layout("XKB_DEFAULT_LAYOUT", std::nullopt);
    EXPECT_EQ(ShootingReviewKeyCaps::typedCharacter(ShootingReviewKeys::pickKeyCode), "z");
  }
  {
    // A name the data does not know still leaves the user a working cap.
    test::ScopedEnv layout("XKB_DEFAULT_LAYOUT", "no-such-layout");
    EXPECT_EQ(ShootingReviewKeyCaps::typedCharacter(ShootingReviewKeys::rejectKeyCode), "x");
  }
}

TEST(ShootingReviewKeyCapsTest, AnXServersKeymapWinsAndFollowsItsLayoutSwitch) {
  // A server of the test's own; nothing of the machine's display is touched.
  ASSERT_TRUE(testing::toolsInstalled({"Xvfb", "setxkbmap"}));
  const auto log = std::filesystem::temp_directory_path() / "kelmora-keycaps-xvfb.log";
  testing::InteractiveProcess server({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset"}, log);
  const auto number = server.readLine(std::chrono::seconds(10));
  if (!number || number->empty()) GTEST_SKIP() << "Xvfb did not start";
  const std::string display = ":" + *number;
  test::ScopedEnv displayVariable("DISPLAY", display);
  test::ScopedEnv layout("XKB_DEFAULT_LAYOUT", "fr");  // not asked while a server answers
  const auto current = KeyboardLayout::current();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->source(), "x11");
  EXPECT_EQ(ShootingReviewKeyCaps::typedCharacter(ShootingReviewKeys::pickKeyCode), "z");
  const auto switched =
      testing::runProcess({"setxkbmap", "-display", display, "de"}, std::chrono::seconds(10));
  if (switched.exitCode != 0) GTEST_SKIP() << "setxkbmap failed: " << switched.output;
  EXPECT_EQ(ShootingReviewKeyCaps::typedCharacter(ShootingReviewKeys::pickKeyCode), "y");
  server.stop(SIGTERM);
  std::filesystem::remove(log);
}

}  // namespace
}  // namespace kelmora
