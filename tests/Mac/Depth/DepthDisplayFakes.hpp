/*
 * Stands in for the two ports through which the display surface reaches the screen, so a test can
 * step through a frame by hand. The canvas counts and returns each preview it makes, but hosts
 * none until hostDepthPreview hands one back. A frame then runs from queue, which stores the
 * texture and asks for a present, to drawQueued, which clears that request and reports through
 * onPresented. The state sits in public members, so tests can read what was asked and set answers
 * such as window, crop or drawable.
 */
#pragma once

// A canvas and a preview view for driving the depth display surface without a toolkit: the view
// records what the surface asks of it and draws only when a test says so.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Mac/Depth/KelmoraDepthDisplaySurface.hpp"

namespace kelmora::test {

class FakePreview final : public KelmoraDepthPreviewPort {
 public:
  explicit FakePreview(std::shared_ptr<const KelmoraDepthDevice> device) : device_(std::move(device)) {
    // Paired with the destructor, so the ledger's view count shows whether the surface let go of
    // its previews.
    KelmoraDepthResourceLedger::adjustViews(1);
  }
  ~FakePreview() override { KelmoraDepthResourceLedger::adjustViews(-1); }
  std::string viewID() const override { return "VIEW0001"; }
  void setCommandQueue(std::shared_ptr<const KelmoraDepthCommandQueue>) override {}
  void setPresentPipeline(std::shared_ptr<const KelmoraDepthRenderPipeline> p) override { pipeline = p; }
  std::shared_ptr<const KelmoraDepthDevice> device() const override { return device_; }
  int colorPixelFormat() const override { return 80; }
  // Closing the gate withdraws the pending present but keeps the texture. Opening it again does
  // not bring the request back: wantsPresent stays false until the next queue.
  void setPresentationGate(bool enabled, std::int64_t) override {
    gate = enabled;
    if (!enabled) wants = false;
  }
  void queue(KelmoraDepthTextureRef texture) override {
    source = texture;
    wants = true;
    ++queued;
  }
  void dropFrame() override {
    source = nullptr;
    wants = false;
  }
  void applyAttachedGeometry(bool, bool) override {}
  void reveal() override { revealed = true; }
  bool inWindow() const override { return window; }
  KelmoraDepthRect frame() const override { return rect; }
  void setFrame(const KelmoraDepthRect& r) override { rect = r; }
  KelmoraDepthSize boundsSize() const override { return rect.size(); }
  KelmoraDepthSize drawableSize() const override { return drawable; }
  bool wantsPresent() const override { return wants; }
  bool allowsVisiblePresentation() const override { return gate; }
  bool framebufferOnly() const override { return true; }
  bool paused() const override { return true; }
  bool enableSetNeedsDisplay() const override { return true; }

  // What the view does once it drew the queued frame.
  void drawQueued() {
    ASSERT_TRUE(source && gate);
    // Cleared before the callback, so that a frame queued from inside onPresented keeps its own
    // request.
    wants = false;
    if (onPresented) onPresented();
  }

  std::shared_ptr<const KelmoraDepthDevice> device_;
  std::shared_ptr<const KelmoraDepthRenderPipeline> pipeline;
  KelmoraDepthTextureRef source;
  bool gate = true, wants = false, revealed = false, window = true;
  int queued = 0;
  KelmoraDepthRect rect;
  KelmoraDepthSize drawable{1, 1};
};

class FakeCanvas final : public KelmoraDepthCanvasPort {
 public:
  KelmoraDepthRect bounds() const override { return {0, 0, 640, 480}; }
  bool displaysCrop() const override { return crop; }
  std::shared_ptr<KelmoraDepthPreviewPort> makeDepthPreview(
      const KelmoraDepthRect& frame, std::shared_ptr<const KelmoraDepthDevice> device) override {
    ++made;
    auto view = std::make_shared<FakePreview>(device);
    view->rect = frame;
    return view;
  }
  // Compares addresses, so a different preview does not match, and nothing matches while hosted is
  // empty.
  bool hostsDepthPreview(const KelmoraDepthPreviewPort& p) const override { return hosted.get() == &p; }
  void hostDepthPreview(const std::shared_ptr<KelmoraDepthPreviewPort>& p) override { hosted = p; }
  void setShowsMetal(bool shows) override { showsMetal = shows; }
  void syncDepthCover() override {}
  void updateDisplaySize() override {}

  bool crop = false, showsMetal = false;
  int made = 0;
  std::shared_ptr<KelmoraDepthPreviewPort> hosted;
};

}  // namespace kelmora::test
