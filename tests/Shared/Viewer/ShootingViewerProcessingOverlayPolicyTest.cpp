// Guards against a busy card over a finished photo (or none over a loading one), and sticky busy flags
// cleared while work is still running.
#include "Shared/Viewer/ShootingViewerProcessingOverlayPolicy.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

namespace Policy = ShootingViewerProcessingOverlayPolicy;
using T = ShootingPreviewTier;

TEST(ShootingViewerProcessingOverlayPolicyTest, SingleViewerTable) {
  struct Case {
    T tier;
    bool commitBusy, awaiting, loadingOriginal, expected;
  };
  // The first four tiers are busy by themselves, with no flag set. A ready preview is busy only
  // while a presentation is awaited or the original loads. A failed tier ignores those two flags,
  // since the card would otherwise stay over the failure, but a busy commit still shows it.
  const Case cases[] = {
      {T::thumbnailOnly, false, false, false, true},
      {T::loadingLargePreview, false, false, false, true},
      {T::developingNativeRaw, false, false, false, true},
      {T::loadingInspection, false, false, false, true},
      {T::largePreviewReady, false, false, false, false},
      {T::largePreviewReady, false, true, false, true},
      {T::largePreviewReady, false, false, true, true},
      {T::failed, false, true, true, false},
      {T::failed, true, false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Policy::isSingleViewerProcessing(c.tier, c.commitBusy, c.awaiting, c.loadingOriginal),
              c.expected)
        << rawValue(c.tier);
  }
  // The flag decides here, not the tier: a developed pane can be busy and a placeholder can be
  // idle.
  EXPECT_TRUE(Policy::isComparePaneProcessing(true, ShootingCompareDisplay::Tier::developed));
  EXPECT_FALSE(Policy::isComparePaneProcessing(false, ShootingCompareDisplay::Tier::placeholder));
  // Being busy is not enough to reveal the card; the second condition has to hold as well.
  EXPECT_FALSE(Policy::shouldReveal(true, false));
  EXPECT_TRUE(Policy::shouldReveal(true, true));
}

TEST(ShootingViewerProcessingOverlayPolicyTest, StickyFlagsClearOnlyWithoutWork) {
  // One unit of work in the first count keeps the flags, although both are set.
  EXPECT_FALSE(Policy::shouldClearStickyBusyFlags(1, 0, T::loadingLargePreview, true, true, false));
  EXPECT_FALSE(Policy::shouldClearStickyBusyFlags(0, 2, T::loadingLargePreview, false, false, false));
  // Both counts are zero, but the last argument alone still blocks clearing.
  EXPECT_FALSE(Policy::shouldClearStickyBusyFlags(0, 0, T::loadingInspection, false, false, true));
  // Either flag left over on a ready preview is enough to clear, as this call and the next show
  // one at a time.
  EXPECT_TRUE(Policy::shouldClearStickyBusyFlags(0, 0, T::largePreviewReady, true, false, false));
  EXPECT_TRUE(Policy::shouldClearStickyBusyFlags(0, 0, T::largePreviewReady, false, true, false));
  // No flag is set here; the developing tier itself is the leftover state once no work remains.
  EXPECT_TRUE(Policy::shouldClearStickyBusyFlags(0, 0, T::developingNativeRaw, false, false, false));
  // Ready with no flags set leaves nothing to clear.
  EXPECT_FALSE(Policy::shouldClearStickyBusyFlags(0, 0, T::largePreviewReady, false, false, false));
  EXPECT_FALSE(Policy::shouldClearStickyBusyFlags(0, 0, T::thumbnailOnly, false, false, false));
  EXPECT_TRUE(ShootingViewerBusyHintUI::showsDevelopingCapsule(T::developingNativeRaw, false));
  // The flag shows the capsule even when the tier is already ready.
  EXPECT_TRUE(ShootingViewerBusyHintUI::showsDevelopingCapsule(T::largePreviewReady, true));
  EXPECT_FALSE(ShootingViewerBusyHintUI::showsDevelopingCapsule(T::loadingInspection, false));
}

}  // namespace
}  // namespace kelmora
