// Guards the presentation rules: a late render committed over a newer request, a stale bitmap shown as
// final, or a duplicate render enqueued, each shows the user pixels of an edit they already left.

#include "Shared/Viewer/ShootingViewerPresentationRevision.hpp"

#include <gtest/gtest.h>

#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {
namespace {

using Bind = ShootingViewerCropDetailBind;

TEST(ShootingViewerPresentationRevisionTest, RequestCommitAndFailure) {
  ShootingViewerPresentationRevision fresh;
  // With nothing shown yet there is no old picture to hold on to, so the first request does not
  // wait and its crop steers the layout at once.
  fresh.request("r1", "c1", true);
  EXPECT_FALSE(fresh.awaitingPresentation);
  EXPECT_EQ(fresh.layoutCropToken(), "c1");

  ShootingViewerPresentationRevision shown{"r1", "r1", "c0", "c0", true, false};
  auto same = shown;
  // The edit revision is unchanged and only the crop token moves; the last argument then decides
  // between no wait here and a wait in the mismatch case below.
  same.request("r1", "c1", true);
  EXPECT_FALSE(same.awaitingPresentation);
  auto mismatch = shown;
  mismatch.request("r1", "c1", false);
  EXPECT_TRUE(mismatch.awaitingPresentation);
  EXPECT_EQ(mismatch.layoutCropToken(), "c0");  // the old geometry stays until the commit

  auto revision = shown;
  revision.request("r2", "c2", false);
  // The copy lets the next check compare the whole state, so a refused commit cannot leave a trace
  // such as the crop c9.
  const auto before = revision;
  // r1 was on screen before, but r2 is now the requested revision, so a late r1 render is turned
  // away.
  EXPECT_FALSE(revision.commit("r1", "c9", false));
  EXPECT_EQ(revision, before);
  revision.failOrCancel("r1");  // an older request's failure does not end the wait
  EXPECT_TRUE(revision.awaitingPresentation);
  // Only a commit for the requested revision gets through; it makes the requested revision and
  // crop the shown ones and ends the wait.
  EXPECT_TRUE(revision.commit("r2", "c2", true));
  EXPECT_EQ(revision, (ShootingViewerPresentationRevision{"r2", "r2", "c2", "c2", true, false}));
}

TEST(ShootingViewerPresentationRevisionTest, BindActions) {
  using ShootingViewerOpenPresentation::bindAction;
  struct Case {
    bool revisionChanged, imageChanged;
    std::optional<std::string> source;
    std::string content;
    Bind expected;
  };
  // A changed image binds whatever the tokens say, and without any change nothing happens. When
  // only the revision changed, the source token decides: a missing one binds, "t" binds to "x|t"
  // because the develop part agrees, and "t" against "other" drops the bitmap and waits. An empty
  // token is not the same as a missing one: against empty content it drops.
  const Case cases[] = {
      {false, true, "t", "", Bind::bindAndSchedule},
      {true, false, std::nullopt, "", Bind::bindAndSchedule},
      {false, false, std::nullopt, "x", Bind::none},
      {true, false, "", "", Bind::dropWaitForImage},
      {true, false, "", "x", Bind::bindAndSchedule},
      {true, false, "t", "x|t", Bind::bindAndSchedule},
      {true, false, "t", "other", Bind::dropWaitForImage},
      {false, false, "t", "other", Bind::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bindAction(c.revisionChanged, c.imageChanged, c.source, c.content), c.expected) << c.content;
  }
}

TEST(ShootingViewerPresentationRevisionTest, RenderFlightDeduplication) {
  using namespace ShootingViewerRenderFlightPolicy;
  // A key of blanks names no render, so it is not enqueued even with nothing in flight.
  EXPECT_FALSE(shouldEnqueue(std::optional<std::string>{}, "  "));
  EXPECT_TRUE(shouldEnqueue(std::optional<std::string>{}, "k"));
  // For a plain string key both sides are trimmed, so " k " in flight already covers "k".
  EXPECT_FALSE(shouldEnqueue(std::optional<std::string>{" k "}, "k"));
  // A blank key in flight counts as no flight and must not block real work.
  EXPECT_TRUE(shouldEnqueue(std::optional<std::string>{" "}, "k"));
  const std::optional<ShootingViewerRenderFlight> flight = ShootingViewerRenderFlight{" k ", 3};
  EXPECT_TRUE(shouldEnqueue(flight, "k", 3));  // the stored key is not trimmed
  // The requested key is trimmed to "k", and key and number both match, so this is a duplicate.
  EXPECT_FALSE(shouldEnqueue(std::optional<ShootingViewerRenderFlight>{{"k", 3}}, " k", 3));
  // The same key under another number is different work and has to run.
  EXPECT_TRUE(shouldEnqueue(std::optional<ShootingViewerRenderFlight>{{"k", 2}}, "k", 3));
  EXPECT_TRUE(shouldClearInFlight(flight, 3));
  // With nothing in flight there is nothing to clear.
  EXPECT_FALSE(shouldClearInFlight(std::nullopt, 3));
}

TEST(ShootingViewerPresentationRevisionTest, FinalityAndCommitRules) {
  using ShootingViewerDisplayedBitmapPolicy::mayRestoreAsFinal;
  EXPECT_FALSE(mayRestoreAsFinal(std::nullopt, ""));
  // Two empty tokens are equal but prove nothing about the edit, so equality alone does not make a
  // bitmap final.
  EXPECT_FALSE(mayRestoreAsFinal(std::string(), ""));
  EXPECT_TRUE(mayRestoreAsFinal(std::string("t"), "t"));
  // The tokens match, yet the last flag alone keeps the bitmap from being published as final.
  EXPECT_FALSE(ShootingViewerDisplayedBitmapPolicy::mayPublishAsFinal(std::string("t"), "t", true));
  EXPECT_FALSE(ShootingViewerPresentationPolicy::mayCommitPresentation(1, 1, "", "", true));
  EXPECT_TRUE(ShootingViewerPresentationPolicy::mayCommitPresentation(1, 1, "p", "p", true));
  // Each requested ID gets an answer: "b" has an empty token and "c" has no entry, and both come
  // back as false instead of being left out.
  const auto allowed = ShootingViewerDisplayedBitmapPolicy::warmCacheRestoreAllowed(
      {"a", "b", "c"}, {{"a", "t"}, {"b", ""}}, "t");
  EXPECT_EQ(allowed, (std::map<std::string, bool>{{"a", true}, {"b", false}, {"c", false}}));
  EXPECT_EQ(ShootingViewerWhiteBalanceLivePreview::publish(std::string(), "", false),
            ShootingViewerWhiteBalanceLivePreview::Publish::rejectStale);
  // A matching token with the flag set yields a preview, not a final picture; the empty pair above
  // is rejected as stale even though its tokens are equal.
  EXPECT_EQ(ShootingViewerWhiteBalanceLivePreview::publish(std::string("t"), "t", true),
            ShootingViewerWhiteBalanceLivePreview::Publish::showAsPreview);
}

TEST(ShootingViewerPresentationRevisionTest, BitmapRolesReadOnlyTheirRawValues) {
  EXPECT_EQ(shootingViewerDisplayedBitmapRole("jpeg"), ShootingViewerDisplayedBitmapRole::jpeg);
  // Matching is exact and case-sensitive. "placeholder" is no stored value either; the constant
  // checked at the end stands for medium.
  for (const char* other : {"JPEG", "placeholder", "nativeRAW", ""}) {
    EXPECT_EQ(shootingViewerDisplayedBitmapRole(other), std::nullopt) << other;
  }
  // "jpeg" is a bitmap role but not a resource hint, so the two parsers must not be swapped.
  EXPECT_EQ(shootingViewerDisplayedResourceHint("jpeg"), std::nullopt);
  EXPECT_EQ(placeholderBitmapRole, ShootingViewerDisplayedBitmapRole::medium);
}

}  // namespace
}  // namespace kelmora
