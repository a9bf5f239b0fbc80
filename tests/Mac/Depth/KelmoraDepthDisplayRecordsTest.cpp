// Guards the draw guard against rules tried out of order or applied when their flag says they do not
// apply, and the draw line against texts other tools read field by field.
#include "Mac/Depth/KelmoraDepthDisplayRecords.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace kelmora {
namespace {

// Each test starts from this one request that may be drawn, changes what its case needs and
// compares the result with exact text. The first test feeds the request to decide and checks the
// verdict and the reason, the second turns it into the printed draw line. The fields for indexed
// drawing keep their defaults, which the cases show to be a non-indexed draw with an index count
// of 0. Each case gets its own copy, so a change made for one row can't reach the next.
KelmoraMetalDrawRequest readyDrawRequest() {
  KelmoraMetalDrawRequest r;
  r.instanceCount = 1;
  r.vertexCount = 3;
  r.buffersBound = r.geometryReady = r.targetReady = r.presentationEnabled = r.attachedToWindow = true;
  r.boundsSize = {400, 300};
  r.drawableSize = {800, 600};
  r.hasDrawable = r.hasRenderPass = r.requiresAttachment = r.requiresBounds = true;
  return r;
}

TEST(KelmoraMetalDrawDecision, TheFirstMatchingRuleNamesTheSkipAndRulesOffTheirFlagDoNotApply) {
  struct Case {
    const char* name;
    std::function<void(KelmoraMetalDrawRequest&)> change;
    const char* reason;  // empty: drawn
  };
  // Two rows break two rules at once and so fix their order: suspended wins over detached, and
  // detached wins over a missing drawable. The other skipping rows break one rule, so they prove
  // the reason text but not its rank.
  const Case cases[] = {
      {"ready", [](auto&) {}, ""},
      {"suspended", [](auto& r) { r.presentationEnabled = false; }, "presentationSuspended"},
      {"suspended and detached",
       [](auto& r) {
         r.presentationEnabled = false;
         r.attachedToWindow = false;
       },
       "presentationSuspended"},
      {"detached without drawable",
       [](auto& r) {
         r.attachedToWindow = false;
         r.hasDrawable = false;
       },
       "detached"},
      {"detached, rule off", [](auto& r) { r.attachedToWindow = r.requiresAttachment = false; }, ""},
      {"zero bounds",
       [](auto& r) {
         // One zero side is enough to count as empty, the height is still 300.
         r.boundsSize = {0, 300};
       },
       "emptyBounds"},
      {"zero bounds, rule off",
       [](auto& r) {
         // Both sides are zero and the draw still goes ahead, because requiresBounds is off.
         r.boundsSize = {0, 0};
         r.requiresBounds = false;
       },
       ""},
      {"drawable 0 x 100",
       [](auto& r) {
         r.drawableSize = {0, 100};
       },
       "emptyDrawable"},
      {"no drawable", [](auto& r) { r.hasDrawable = false; }, "noDrawable"},
      {"no render pass", [](auto& r) { r.hasRenderPass = false; }, "noRenderPass"},
      {"no target", [](auto& r) { r.targetReady = false; }, "missingTarget"},
      {"no buffers", [](auto& r) { r.buffersBound = false; }, "missingBuffers"},
      {"no geometry", [](auto& r) { r.geometryReady = false; }, "emptyGeometry"},
      {"no instances", [](auto& r) { r.instanceCount = 0; }, "instanceCount"},
      {"no vertices", [](auto& r) { r.vertexCount = 0; }, "vertexCount"},
      {"indexed without indices", [](auto& r) { r.indexed = true; }, "indexCount"},
      {"not indexed, no indices", [](auto& r) { r.indexCount = 0; }, ""},
  };
  for (const Case& c : cases) {
    KelmoraMetalDrawRequest r = readyDrawRequest();
    c.change(r);
    const auto decision = KelmoraMetalDrawDecision::decide(r);
    // The verdict and the reason must agree: a skip without a reason fails here, and so does a
    // draw that carries one.
    EXPECT_EQ(decision.draw, std::string(c.reason).empty()) << c.name;
    EXPECT_EQ(decision.reason, c.reason) << c.name;
  }
}

TEST(KelmoraMetalDrawDecision, TheDrawLineWritesEveryFieldAndTheViewsOwnWindowAndThread) {
  KelmoraMetalDrawRequest r = readyDrawRequest();
  // The fractions pin rounding to the nearest whole number: 800.5 prints as 801 and 599.4 as 599,
  // just as the view's 399.5 x 300.2 prints as 400x300.
  r.drawableSize = {800.5, 599.4};
  r.attachedToWindow = true;  // the line takes the window from the view, not from the request
  EXPECT_EQ(kelmoraDepthDrawLine("WILL", KelmoraMetalDrawSite::depthPreview, r,
                                 KelmoraDepthDrawView{{399.5, 300.2}, false}),
            "METAL DRAW WILL site=depthPreview vertexCount=3 instanceCount=1 indexCount=0 drawableWidth=801 "
            "drawableHeight=599 viewBounds=400x300 presentationEnabled=true attachedToWindow=false "
            "hasDrawable=true hasRenderPass=true thread=main");
  std::string background;
  // The line names the thread it is built on, so the call itself has to run on a second thread.
  // Joining at once ends the write to background before the comparison reads it.
  std::thread([&] {
    // Without a view the bounds print as none and the window as false, although the request still
    // says attached.
    background = kelmoraDepthDrawLine("DID", KelmoraMetalDrawSite::depthVerify, r, std::nullopt);
  }).join();
  EXPECT_EQ(background,
            "METAL DRAW DID site=depthVerify vertexCount=3 instanceCount=1 indexCount=0 drawableWidth=801 "
            "drawableHeight=599 viewBounds=none presentationEnabled=true attachedToWindow=false "
            "hasDrawable=true hasRenderPass=true thread=background");
}

}  // namespace
}  // namespace kelmora
