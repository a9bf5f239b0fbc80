/*
 * Keeps the live surface and view counts behind one mutex, decides whether a draw may be issued,
 * and formats the log line of a draw. The counts are shared by the whole process; the decision
 * depends on its request alone. Decision and line are separate calls: the line takes its verb from
 * the caller and does not run the rules.
 */
#include "Mac/Depth/KelmoraDepthDisplayRecords.hpp"

#include <cmath>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

namespace {

int liveSurfaces = 0;
int liveViews = 0;

const char* boolText(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::mutex& KelmoraDepthResourceLedger::lock() {
  // A function-local static is built on the first call, thread-safely, so the lock is usable even
  // during static initialisation elsewhere.
  static std::mutex ledgerLock;
  return ledgerLock;
}

int KelmoraDepthResourceLedger::surfaces() {
  std::lock_guard guard(lock());
  return liveSurfaces;
}

int KelmoraDepthResourceLedger::views() {
  std::lock_guard guard(lock());
  return liveViews;
}

void KelmoraDepthResourceLedger::adjustSurfaces(int delta) {
  std::lock_guard guard(lock());
  liveSurfaces += delta;
}

void KelmoraDepthResourceLedger::adjustViews(int delta) {
  std::lock_guard guard(lock());
  liveViews += delta;
}

// Reads the two variables directly instead of calling surfaces() and views(): the mutex is not
// recursive, and two separate holds would let a change slip in between.
std::pair<int, int> KelmoraDepthResourceLedger::counts() {
  std::lock_guard guard(lock());
  return {liveSurfaces, liveViews};
}

std::string_view label(KelmoraMetalDrawSite site) {
  return site == KelmoraMetalDrawSite::depthPreview ? "depthPreview" : "depthVerify";
}

// A default request fails several rules but reports "presentationSuspended", the first one tried.
KelmoraMetalDrawDecision KelmoraMetalDrawDecision::decide(const KelmoraMetalDrawRequest& r) {
  auto skip = [](const char* reason) { return KelmoraMetalDrawDecision{false, reason}; };
  if (!r.presentationEnabled) return skip("presentationSuspended");
  // Attachment and bounds count against a draw only when the request asks for them; the drawable
  // size is checked regardless.
  if (r.requiresAttachment && !r.attachedToWindow) return skip("detached");
  if (r.requiresBounds && (r.boundsSize.width <= 0 || r.boundsSize.height <= 0)) return skip("emptyBounds");
  if (r.drawableSize.width <= 0 || r.drawableSize.height <= 0) return skip("emptyDrawable");
  if (!r.hasDrawable) return skip("noDrawable");
  if (!r.hasRenderPass) return skip("noRenderPass");
  if (!r.targetReady) return skip("missingTarget");
  if (!r.buffersBound) return skip("missingBuffers");
  if (!r.geometryReady) return skip("emptyGeometry");
  if (r.instanceCount < 1) return skip("instanceCount");
  if (r.vertexCount < 1) return skip("vertexCount");
  if (r.indexed && r.indexCount < 1) return skip("indexCount");
  return {};
}

long long kelmoraDepthRounded(double value) {
  return std::llround(value);
}

// The bounds and attachedToWindow come from `view`, not from the request, so a call without a view
// writes "none" and "false" there.
std::string kelmoraDepthDrawLine(std::string_view verb, KelmoraMetalDrawSite site,
                                 const KelmoraMetalDrawRequest& r,
                                 const std::optional<KelmoraDepthDrawView>& view) {
  std::string line = "METAL DRAW ";
  line += verb;
  line += " site=";
  line += label(site);
  line += " vertexCount=" + std::to_string(r.vertexCount);
  line += " instanceCount=" + std::to_string(r.instanceCount);
  line += " indexCount=" + std::to_string(r.indexCount);
  line += " drawableWidth=" + std::to_string(kelmoraDepthRounded(r.drawableSize.width));
  line += " drawableHeight=" + std::to_string(kelmoraDepthRounded(r.drawableSize.height));
  line += " viewBounds=";
  line += view ? std::to_string(kelmoraDepthRounded(view->bounds.width)) + "x" +
                     std::to_string(kelmoraDepthRounded(view->bounds.height))
               : std::string("none");
  line += std::string(" presentationEnabled=") + boolText(r.presentationEnabled);
  line += std::string(" attachedToWindow=") + boolText(view && view->inWindow);
  line += std::string(" hasDrawable=") + boolText(r.hasDrawable);
  line += std::string(" hasRenderPass=") + boolText(r.hasRenderPass);
  line += std::string(" thread=") + (DispatchQueue::main().isCurrent() ? "main" : "background");
  return line;
}

}  // namespace kelmora
