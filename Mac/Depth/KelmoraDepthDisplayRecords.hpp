#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelmora {

// A size in points or pixels, as the display surface and its view measure their bounds and drawables.
struct KelmoraDepthSize {
  double width = 0;
  double height = 0;
  bool operator==(const KelmoraDepthSize&) const = default;
};

// The timing record that travels with each refocused frame from the workspace model to the screen.
// Moments are seconds since the epoch (0 when unknown); durations are whole milliseconds.
struct KelmoraDepthFrameInfo {
  double event = 0;           // the input event that caused the render
  double acceptedAt = 0;      // the render request was accepted
  double submittedAt = 0;     // the refocus work was submitted
  double gpuCompletedAt = 0;  // the refocus work completed
  double mainArrivedAt = 0;   // the result reached the main thread
  std::int64_t encodeMs = 0;
  std::int64_t gpuMs = 0;
  std::int64_t mainDispatchWaitMs = 0;
  int outputWidth = 0;
  int outputHeight = 0;
  int sampleCount = 0;
  bool operator==(const KelmoraDepthFrameInfo&) const = default;
};

// Process-wide counts of live display surfaces and preview views. Every read and change happens under
// `lock()`, held for that one read or update only.
namespace KelmoraDepthResourceLedger {
std::mutex& lock();
int surfaces();
int views();
void adjustSurfaces(int delta);
void adjustViews(int delta);
// (surfaces, views), both read under one hold of the lock.
std::pair<int, int> counts();
}  // namespace KelmoraDepthResourceLedger

// One draw the preview view is about to issue.
struct KelmoraMetalDrawRequest {
  int instanceCount = 0;
  int vertexCount = 0;
  int indexCount = 0;
  bool indexed = false;
  bool buffersBound = false;
  bool geometryReady = false;
  bool targetReady = false;
  bool presentationEnabled = false;
  bool attachedToWindow = false;
  KelmoraDepthSize boundsSize;    // points
  KelmoraDepthSize drawableSize;  // pixels
  bool hasDrawable = false;
  bool hasRenderPass = false;
  bool requiresAttachment = false;
  bool requiresBounds = false;
};

enum class KelmoraMetalDrawSite { depthPreview, depthVerify };
std::string_view label(KelmoraMetalDrawSite site);

// Whether a draw may be issued, with the reason when it may not. The rules are tried in a fixed order
// and the first that matches names the skip, so a request that fails several says the earliest.
struct KelmoraMetalDrawDecision {
  bool draw = true;
  std::string reason;  // empty when drawn

  static KelmoraMetalDrawDecision decide(const KelmoraMetalDrawRequest& request);
  bool operator==(const KelmoraMetalDrawDecision&) const = default;
};

// What the draw line reads of the drawing view: its bounds and whether it is in a window.
struct KelmoraDepthDrawView {
  KelmoraDepthSize bounds;
  bool inWindow = false;
};

// The "METAL DRAW" line of one draw. The thread is named from the caller's thread: "main" on the
// main thread, "background" elsewhere.
std::string kelmoraDepthDrawLine(std::string_view verb, KelmoraMetalDrawSite site,
                                 const KelmoraMetalDrawRequest& request,
                                 const std::optional<KelmoraDepthDrawView>& view);

// Halves away from zero, as every size in the display's log lines is written.
long long kelmoraDepthRounded(double value);

}  // namespace kelmora
