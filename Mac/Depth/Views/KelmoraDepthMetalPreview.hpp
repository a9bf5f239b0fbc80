#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "Mac/Depth/KelmoraDepthDisplaySurface.hpp"
#include "Mac/Depth/KelmoraDepthPreviewGeometry.hpp"

namespace kelmora {

// Where the hosting canvas shows its document: the viewer's scroll geometry, the document's size in
// points and the rectangle, in this view's coordinates, that the whole document covers now.
struct KelmoraDepthPreviewPlacement {
  std::optional<KelmoraDepthScrollGeometry> scroll;
  KelmoraDepthSize document;
  KelmoraDepthRect documentRect;
  double backingScale = 2;
};

// The view that shows a refocused depth frame over the viewer's canvas. The display surface creates
// it, places it in the canvas and queues each accepted frame on it; the view draws that frame into
// its drawable (a CPU image of the planned size, through the present pipeline's full-target
// triangle) on demand, checks every draw against the draw guard, retries a bounded number of times
// while it cannot draw yet, and then paints the presented drawable over the document's rectangle.
// Clicks pass through to the canvas. Main thread only.
class KelmoraDepthMetalPreview final : public QWidget, public KelmoraDepthPreviewPort {
 public:
  KelmoraDepthMetalPreview(const KelmoraDepthRect& frame, std::shared_ptr<const KelmoraDepthDevice> device,
                           QWidget* parent = nullptr);
  ~KelmoraDepthMetalPreview() override;

  // Set by the hosting canvas.
  std::function<KelmoraDepthPreviewPlacement()> placement;

  // The canvas's layout changed: coalesces drawable resizes over 0.08 s.
  void noteGeometry();

  // KelmoraDepthPreviewPort
  std::string viewID() const override { return viewID_; }
  void setCommandQueue(std::shared_ptr<const KelmoraDepthCommandQueue> queue) override {
    queue_ = std::move(queue);
  }
  void setPresentPipeline(std::shared_ptr<const KelmoraDepthRenderPipeline> pipeline) override {
    pipeline_ = std::move(pipeline);
  }
  std::shared_ptr<const KelmoraDepthDevice> device() const override { return device_; }
  int colorPixelFormat() const override { return static_cast<int>(KelmoraDepthPixelFormat::bgra8Unorm); }
  void setPresentationGate(bool enabled, std::int64_t generation) override;
  void queue(KelmoraDepthTextureRef texture) override;
  void dropFrame() override;
  void applyAttachedGeometry(bool redrawIfIdle, bool alwaysLog) override;
  void reveal() override;
  bool inWindow() const override;
  KelmoraDepthRect frame() const override;
  void setFrame(const KelmoraDepthRect& frame) override;
  KelmoraDepthSize boundsSize() const override {
    return {static_cast<double>(width()), static_cast<double>(height())};
  }
  KelmoraDepthSize drawableSize() const override { return drawableSize_; }
  bool wantsPresent() const override { return wantsPresent_; }
  bool allowsVisiblePresentation() const override { return allowsVisiblePresentation_; }
  bool framebufferOnly() const override { return true; }
  bool paused() const override { return true; }
  bool enableSetNeedsDisplay() const override { return true; }

  // State, for tests.
  bool hasPresented() const { return hasPresented_; }
  bool viewportReady() const { return viewportReady_; }
  int retries() const { return retries_; }
  double alpha() const { return alpha_; }
  const KelmoraDepthTextureRef& source() const { return source_; }
  int presentedFrames() const { return presentedFrames_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::optional<KelmoraDepthSizePlan> currentSizePlan() const;
  void draw();
  // What the draw guard is asked about drawing the queued frame into `drawable`.
  KelmoraMetalDrawRequest drawRequest(const KelmoraDepthTexture& drawable, std::int64_t generation) const;
  // The timing lines of the first frame presented after a frame was asked for.
  void logPresentPerf(const KelmoraDepthFrameInfo& info, double drawableAt, std::int64_t presentMs,
                      int layout) const;
  void viewDidMoveToWindow();
  // Asks for a draw at the next paint.
  void setNeedsDisplay();
  void report(const std::string& reason, const KelmoraDepthTexture* drawable);
  void scheduleRetry();
  void noteSkippedDraw(const std::string& reason);
  void setHiddenWithAlpha(bool hidden, double alpha);
  void log(const std::string& line) const;
  static std::string describe(const KelmoraDepthTexture& texture);

  std::string viewID_;
  std::shared_ptr<const KelmoraDepthDevice> device_;
  std::shared_ptr<const KelmoraDepthCommandQueue> queue_;
  std::shared_ptr<const KelmoraDepthRenderPipeline> pipeline_;
  bool allowsVisiblePresentation_ = true;
  KelmoraDepthTextureRef source_;
  bool wantsPresent_ = false;
  bool hasPresented_ = false;
  bool viewportReady_ = false;
  int retries_ = 0;
  bool retryScheduled_ = false;
  std::int64_t gateGeneration_ = 0;
  std::optional<KelmoraDepthSizePlan> lastValidPlan_;
  QTimer geometryCoalesce_;
  std::string skipLog_;
  double skipAt_ = 0;
  KelmoraDepthSize drawableSize_{2, 2};
  double alpha_ = 0;
  bool needsDisplay_ = false;
  // What the screen shows: the last presented drawable.
  std::shared_ptr<KelmoraDepthTexture> presented_;
  QImage presentedImage_;
  int presentedFrames_ = 0;
};

}  // namespace kelmora
