// Guards the viewer's native RAW rules: a wrong threshold flickers between fit and native, a wrong
// acceptance shows a proxy as native, and a wrong skip leaves a native develop never done.
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelmora {
namespace {

// For the fit, the last flag switches to the draft variant while the size stays 3200. For native
// inspection the result has 2400 and true in its third field even though that flag is false, and
// the two middle flags select which reason string is reported.
TEST(ShootingViewerFitDevelopPolicy, ResolutionByIntent) {
  using namespace ShootingViewerFitDevelopPolicy;
  EXPECT_EQ(resolution(Intent::fitDisplay, false, false, false),
            (Resolution{false, 3200, false, "viewerFit", "directFit"}));
  EXPECT_EQ(resolution(Intent::fitDisplay, false, false, true),
            (Resolution{false, 3200, true, "viewerFitDraft", "directFit"}));
  EXPECT_EQ(resolution(Intent::inspectionNative, false, true, false),
            (Resolution{true, 2400, true, "viewer", "nativeOnDemand"}));
  EXPECT_EQ(resolution(Intent::inspectionNative, true, false, false),
            (Resolution{true, 2400, true, "viewer", "fullNativeOriginal"}));
}

// The factor is the limit divided by the long edge, capped at 1: 2400 / 6000 gives 0.4, while a
// 1000 pixel source under a 3200 limit stays at 1. Passing true as the last argument ignores the
// limit.
TEST(ShootingRawScale, NeverUpscalesAndBoundsEdges) {
  EXPECT_EQ(ShootingRawScale::factor(1000, 3200, false), 1);
  EXPECT_DOUBLE_EQ(ShootingRawScale::factor(6000, 2400, false), 0.4);
  EXPECT_EQ(ShootingRawScale::factor(6000, 2400, true), 1);
  // A source edge of 1 or NaN falls back to 1, so no unusable scale comes out of the division.
  EXPECT_EQ(ShootingRawScale::factor(1, 2400, false), 1);
  EXPECT_EQ(ShootingRawScale::factor(std::nan(""), 2400, false), 1);
  // A limit of 0 counts as 1 pixel, which keeps the scale above zero.
  EXPECT_DOUBLE_EQ(ShootingViewerFitRAWScale::scaleFactor(6000, 0), 1.0 / 6000);

  // The expected edge is the longer side cut to the limit, and never less than 1 even when all
  // inputs are 0. A source smaller than the limit keeps its own size, so 1000 by 800 under 3200
  // gives 1000.
  EXPECT_EQ(ShootingViewerFitRAWScale::expectedLongEdge(0, 0, 0), 1);
  EXPECT_EQ(ShootingViewerFitRAWScale::expectedLongEdge(6000, 4000, 2400), 2400);
  EXPECT_EQ(ShootingViewerFitRAWScale::expectedLongEdge(1000, 800, 3200), 1000);
  // The longer side is compared whichever way the image is turned, and the limit itself still
  // fits: 2560 passes, 2561 does not.
  EXPECT_TRUE(ShootingViewerFitRAWScale::fitsScreenBudget(2560, 1600, 2560));
  EXPECT_FALSE(ShootingViewerFitRAWScale::fitsScreenBudget(1600, 2561, 2560));
}

// With a fit of 3200, native starts only above 3360, which is 5 percent more, and once requested
// is kept down to 2880, which is 10 percent less. Between the two the last argument, the previous
// answer, decides: 3300 is refused when native was off, and 2900 is kept when it was on.
TEST(ShootingViewerNativeDemand, HysteresisAroundTheFitSize) {
  using ShootingViewerNativeDemand::shouldRequestNative;
  EXPECT_FALSE(shouldRequestNative(3200, 3300.0, false));
  EXPECT_FALSE(shouldRequestNative(3200, 3360.0, false));
  EXPECT_TRUE(shouldRequestNative(3200, 3361.0, false));
  EXPECT_TRUE(shouldRequestNative(3200, 2900.0, true));
  EXPECT_TRUE(shouldRequestNative(3200, 2880.0, true));
  EXPECT_FALSE(shouldRequestNative(3200, 2879.0, true));
  // Magnification 0 counts as 0.001, backing scale below 1 as 1.
  EXPECT_DOUBLE_EQ(ShootingViewerNativeDemand::neededLongEdge(2000, 0, 0.5), 2);
  // This form works out the needed edge itself: 2000 at magnification 1 and backing scale 2 needs
  // 4000, which is above 3360. With magnification 0 it needs only 2000 * 0.001 * 2 = 4, so native
  // is given up even though it was on.
  EXPECT_TRUE(shouldRequestNative(3200, 2000.0, 1.0, 2.0, false));
  EXPECT_FALSE(shouldRequestNative(3200, 2000.0, 0.0, 2.0, true));
}

TEST(ShootingNativeRawBackgroundPolicy, StartsOnlyWhenEnabledAndEverythingMatches) {
  using namespace ShootingNativeRawBackgroundPolicy;
  // The same delay exists as a nanosecond count and as a duration; the build stops if the two ever
  // drift apart.
  static_assert(std::chrono::nanoseconds(delayNanoseconds) == nativeRawBackgroundDelay);
  Facts f;
  f.elapsed = std::chrono::milliseconds(500);
  f.selectedPhotoID = f.scheduledPhotoID = "p";
  f.isRaw = true;
  EXPECT_FALSE(shouldStartBackground(f));  // disabled by the constant
  f.autoPrepareEnabled = true;
  EXPECT_TRUE(shouldStartBackground(f));
  // Every case changes a fresh copy of facts that are known to pass, so a refusal can only come
  // from that one change and not from an earlier case.
  const auto refuses = [&](auto change) {
    auto g = f;
    change(g);
    return !shouldStartBackground(g);
  };
  // The two IDs match here, but matching empty IDs mean that no photo is selected, so equality
  // alone is not enough.
  EXPECT_TRUE(refuses([](Facts& g) { g.selectedPhotoID = g.scheduledPhotoID = ""; }));
  EXPECT_TRUE(refuses([](Facts& g) { g.scheduledPhotoID = "q"; }));
  // One millisecond less than the accepted 500 is refused, which fixes the delay as an inclusive
  // lower bound.
  EXPECT_TRUE(refuses([](Facts& g) { g.elapsed = std::chrono::milliseconds(499); }));
  EXPECT_TRUE(refuses([](Facts& g) { g.scheduledGeneration = 1; }));
  EXPECT_TRUE(refuses([](Facts& g) { g.scheduledRevision = 1; }));
  EXPECT_TRUE(refuses([](Facts& g) { g.isRaw = false; }));
  EXPECT_TRUE(refuses([](Facts& g) { g.nativeAlreadyAvailable = true; }));
  EXPECT_TRUE(refuses([](Facts& g) { g.identicalFlightInProgress = true; }));
}

// The arguments come in three pairs, and each refusal breaks exactly one of them. A result is
// taken only when both numbers and the key match, so a matching key cannot rescue a late render.
TEST(ShootingRawDelivery, AcceptsOnlyTheCurrentRender) {
  EXPECT_TRUE(ShootingRawDelivery::accepts(2, 2, 5, 5, "k", "k"));
  EXPECT_FALSE(ShootingRawDelivery::accepts(1, 2, 5, 5, "k", "k"));
  EXPECT_FALSE(ShootingRawDelivery::accepts(2, 2, 4, 5, "k", "k"));
  EXPECT_FALSE(ShootingRawDelivery::accepts(2, 2, 5, 5, "k", "k2"));
}

// Long edges are compared, so a landscape bitmap can be checked against portrait dimensions. A
// bitmap needs at least 90 percent of the expected edge: 5400 of 6000 passes and 5000 does not;
// 1800 of 2000 passes and 1799 does not.
TEST(ShootingFullNativeBitmapAcceptance, RejectionReasons) {
  struct Case {
    int w, h, ew, eh, screen, thumb;
    std::optional<std::string> reason;
  };
  // The screen-size check applies only when the original is larger than the screen, which is why
  // 2560 is refused for a 6000 pixel photo but 1800 is accepted for one of 2000. With unknown
  // dimensions of 0 only the thumbnail size is left to judge by, so 400 is refused and 900 passes.
  const Case cases[] = {
      {0, 100, 6000, 4000, 2560, 512, "emptyBitmap"},
      {512, 300, 6000, 4000, 2560, 512, "thumbSized"},
      {2560, 1700, 4000, 6000, 2560, 512, "fitSized"},
      {5000, 3000, 6000, 4000, 2560, 512, "belowNativeEdge"},
      {5400, 3600, 6000, 4000, 2560, 512, std::nullopt},
      {1800, 1200, 2000, 1000, 2560, 512, std::nullopt},
      {1799, 1200, 2000, 1000, 2560, 512, "belowExpectedEdge"},
      {400, 300, 0, 0, 2560, 512, "thumbSizedUnknownMeta"},
      {900, 300, 0, 0, 2560, 512, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingFullNativeBitmapAcceptance::rejectionReason(c.w, c.h, c.ew, c.eh, c.screen, c.thumb),
              c.reason)
        << c.w << "x" << c.h;
    EXPECT_EQ(ShootingFullNativeBitmapAcceptance::accepts(c.w, c.h, c.ew, c.eh, c.screen, c.thumb),
              !c.reason);
  }
}

// Keys are trimmed before they are compared, so " k\n" matches "k ". A blank key never causes a
// skip, even with both flags set, because it identifies no render. When the viewer and the
// inspection both have the same key in flight, the viewer is reported.
TEST(ShootingFullNativeDevelopDedupe, SkipReasons) {
  using namespace ShootingFullNativeDevelopDedupe;
  EXPECT_EQ(inspectionCIRAWSkipReason(" \n", {}, {}, true, true), std::nullopt);
  EXPECT_EQ(inspectionCIRAWSkipReason("k", {}, {}, true, true), SkipReason::adoptPublishedNative);
  EXPECT_EQ(inspectionCIRAWSkipReason("k", {}, {}, true, false), std::nullopt);
  EXPECT_EQ(inspectionCIRAWSkipReason(" k\n", std::string("k "), std::string("k"), false, false),
            SkipReason::viewerInFlightSameKey);
  EXPECT_EQ(inspectionCIRAWSkipReason("k", std::string("j"), std::string(" k"), false, false),
            SkipReason::inspectionInFlightSameKey);
  EXPECT_EQ(inspectionCIRAWSkipReason("k", std::string(" "), std::string("j"), false, false), std::nullopt);
  // Each reason must survive the trip through its raw string, and unknown text gives an empty
  // result.
  for (auto r : {SkipReason::viewerInFlightSameKey, SkipReason::inspectionInFlightSameKey,
                 SkipReason::adoptPublishedNative}) {
    EXPECT_EQ(skipReason(rawValue(r)), r);
  }
  EXPECT_EQ(skipReason("other"), std::nullopt);
  EXPECT_EQ(shootingNativeRawTrigger(rawValue(ShootingNativeRawTrigger::automatic)),
            ShootingNativeRawTrigger::automatic);
  EXPECT_EQ(shootingNativeRawTrigger("zoom"), ShootingNativeRawTrigger::zoom);
  // The lookup is exact, so a string that differs from a known trigger only in its spelling or
  // case is not accepted.
  EXPECT_EQ(shootingNativeRawTrigger("Auto"), std::nullopt);
}

// Two conditions must hold together: the edge is above the screen size and the flag is false. An
// edge of exactly 2560 is already small enough to keep.
TEST(ShootingFullNativeDemotionPolicy, DropsOnlyWithoutProxy) {
  EXPECT_TRUE(
      ShootingFullNativeDemotionPolicy::shouldDropCacheEntryInsteadOfBuildingProxy(6000, false, 2560));
  EXPECT_FALSE(
      ShootingFullNativeDemotionPolicy::shouldDropCacheEntryInsteadOfBuildingProxy(6000, true, 2560));
  EXPECT_FALSE(
      ShootingFullNativeDemotionPolicy::shouldDropCacheEntryInsteadOfBuildingProxy(2560, false, 2560));
}

}  // namespace
}  // namespace kelmora
