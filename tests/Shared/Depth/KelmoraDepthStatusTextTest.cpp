// Guards the status pill's words: each action names itself while applying and once applied, a slow
// interaction says so whatever the action, and an idle status shows nothing.
#include "Shared/Depth/KelmoraDepthStatusText.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(KelmoraDepthStatusText, TitleAndIconFollowPhaseActionAndSlowness) {
  using P = KelmoraDepthStatusPhase;
  using A = KelmoraDepthStatusAction;
  struct Case {
    P phase;
    A action;
    bool slow;
    std::string_view key, icon;
  };
  const Case cases[] = {
      {P::idle, A::focus, false, "", ""},
      {P::processing, A::focus, false, "shooting.depth.status.focus.applying", "hourglass"},
      {P::presenting, A::aperture, false, "shooting.depth.status.aperture.applying", "hourglass"},
      {P::received, A::blurStrength, true, "shooting.depth.status.slow", "hourglass"},
      {P::success, A::blurStrength, false, "shooting.depth.status.blur.applied", "checkmark"},
      {P::success, A::focusB, true, "shooting.depth.status.focusB.applied", "checkmark"},
      {P::failed, A::aperture, false, "shooting.depth.status.failed", "exclamationmark.triangle"},
  };
  for (const auto& c : cases) {
    KelmoraDepthInteractionStatus status;
    status.phase = c.phase;
    status.action = c.action;
    status.slow = c.slow;
    EXPECT_EQ(KelmoraDepthStatusText::titleKey(status), c.key) << c.key;
    EXPECT_EQ(KelmoraDepthStatusText::iconName(status), c.icon) << c.key;
  }
}

}  // namespace
}  // namespace kelmora
