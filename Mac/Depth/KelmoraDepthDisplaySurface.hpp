#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Mac/Depth/KelmoraDepthDisplayRecords.hpp"
#include "Mac/Depth/KelmoraDepthMetalLayer.hpp"

namespace kelmora {

struct KelmoraDepthRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  KelmoraDepthSize size() const { return {width, height}; }
  bool operator==(const KelmoraDepthRect&) const = default;
};

// The preview view as the display surface drives it: the view draws a queued frame texture into its
// drawable on demand and calls `onPresented` after each presented frame. The Qt view implements it
// (Mac/Depth/Views); tests give their own. Main thread only.
class KelmoraDepthPreviewPort {
 public:
  virtual ~KelmoraDepthPreviewPort() = default;

  // Installed by the surface, each holding the surface weakly.
  std::function<void(const std::string&)> onLog;
  std::function<void()> onPresented;
  std::function<std::optional<KelmoraDepthFrameInfo>()> frameInfo;
  std::function<int()> layoutMilliseconds;

  virtual std::string viewID() const = 0;
  virtual void setCommandQueue(std::shared_ptr<const KelmoraDepthCommandQueue> queue) = 0;
  virtual void setPresentPipeline(std::shared_ptr<const KelmoraDepthRenderPipeline> pipeline) = 0;
  virtual std::shared_ptr<const KelmoraDepthDevice> device() const = 0;
  virtual int colorPixelFormat() const = 0;

  virtual void setPresentationGate(bool enabled, std::int64_t generation) = 0;
  virtual void queue(KelmoraDepthTextureRef texture) = 0;
  virtual void dropFrame() = 0;
  virtual void applyAttachedGeometry(bool redrawIfIdle, bool alwaysLog) = 0;
  // Not hidden, alpha 1, needs display.
  virtual void reveal() = 0;

  virtual bool inWindow() const = 0;
  virtual KelmoraDepthRect frame() const = 0;
  virtual void setFrame(const KelmoraDepthRect& frame) = 0;
  virtual KelmoraDepthSize boundsSize() const = 0;
  virtual KelmoraDepthSize drawableSize() const = 0;
  virtual bool wantsPresent() const = 0;
  virtual bool allowsVisiblePresentation() const = 0;
  virtual bool framebufferOnly() const = 0;
  virtual bool paused() const = 0;
  virtual bool enableSetNeedsDisplay() const = 0;
};

// The viewer's image canvas as the display surface reads and writes it. The canvas implements it
// (Mac/Viewer/Views) and holds it by shared pointer; the surface keeps it weakly. Main thread only.
class KelmoraDepthCanvasPort {
 public:
  virtual ~KelmoraDepthCanvasPort() = default;
  virtual KelmoraDepthRect bounds() const = 0;
  virtual bool displaysCrop() const = 0;
  // Creates the preview view with this frame on the device (the canvas knows the view's toolkit).
  virtual std::shared_ptr<KelmoraDepthPreviewPort> makeDepthPreview(
      const KelmoraDepthRect& frame, std::shared_ptr<const KelmoraDepthDevice> device) = 0;
  virtual bool hostsDepthPreview(const KelmoraDepthPreviewPort& preview) const = 0;
  // Removes the canvas's previous depth view, makes `preview` its depth view at the canvas's bounds,
  // resizing with it, directly below its focus overlay.
  virtual void hostDepthPreview(const std::shared_ptr<KelmoraDepthPreviewPort>& preview) = 0;
  virtual void setShowsMetal(bool shows) = 0;
  virtual void syncDepthCover() = 0;
  virtual void updateDisplaySize() = 0;
};

// Puts refocused frames on screen through a preview view inside the viewer's canvas. Decides whether
// a frame may be shown (ownership by photo and render generation), keeps the view aligned with the
// canvas, shows nothing while the canvas displays a crop, tells the canvas when the view covers it
// and tells the workspace when a frame was actually drawn. Made by the compute refocus renderer on
// its device and queue; lines go to `onLog` only. Main thread only, except `available`.
class KelmoraDepthDisplaySurface {
 public:
  KelmoraDepthDisplaySurface(std::shared_ptr<const KelmoraDepthDevice> device,
                             std::shared_ptr<const KelmoraDepthCommandQueue> queue);
  ~KelmoraDepthDisplaySurface();
  KelmoraDepthDisplaySurface(const KelmoraDepthDisplaySurface&) = delete;
  KelmoraDepthDisplaySurface& operator=(const KelmoraDepthDisplaySurface&) = delete;

  std::function<void(const std::string&)> onLog;
  std::function<void(const std::string& photoID, std::int64_t generation)> onFramePresented;

  // Fixed at creation: queue, screen pipeline and verification pipeline all exist. Any thread.
  bool available() const { return available_; }
  const std::string& surfaceID() const { return surfaceID_; }

  void attach(const std::shared_ptr<KelmoraDepthCanvasPort>& canvas);
  void present(KelmoraDepthTextureRef texture, const KelmoraDepthFrameInfo& info, const std::string& photoID,
               std::int64_t generation);
  void clear();
  void retarget(const std::string& photoID, std::int64_t generation);
  // A frame was accepted whose generation the view has not drawn yet.
  bool isAwaitingPresentation() const;

  static std::string drawLine(std::string_view verb, KelmoraMetalDrawSite site,
                              const KelmoraMetalDrawRequest& request,
                              const std::optional<KelmoraDepthDrawView>& view) {
    return kelmoraDepthDrawLine(verb, site, request, view);
  }

  // State, for the workspace and tests.
  const std::string& ownerPhotoID() const { return ownerPhotoID_; }
  std::int64_t ownerGeneration() const { return ownerGeneration_; }
  std::int64_t presentationGeneration() const { return presentationGeneration_; }
  std::int64_t presentedGenerationShown() const { return presentedGenerationShown_; }
  const KelmoraDepthTextureRef& latest() const { return latest_; }
  const std::optional<KelmoraDepthFrameInfo>& pendingInfo() const { return pendingInfo_; }
  const std::shared_ptr<KelmoraDepthPreviewPort>& preview() const { return preview_; }
  bool hasVerifyPipeline() const { return verifyPipeline_ != nullptr; }

 private:
  void log(const std::string& line) const;
  void logLifecycle(std::string_view action, const std::string& photoID) const;
  void logSurface();
  void logStale(std::string_view stage, const std::string& photoID, std::int64_t generation) const;
  void logDevice(const KelmoraDepthTexture& texture);
  void framePresented();
  void showIfPresentable();

  bool available_ = false;
  std::string surfaceID_;
  std::shared_ptr<const KelmoraDepthCommandQueue> queue_;
  std::shared_ptr<const KelmoraDepthRenderPipeline> screenPipeline_;
  std::shared_ptr<const KelmoraDepthRenderPipeline> verifyPipeline_;
  std::shared_ptr<const KelmoraDepthDevice> device_;
  std::shared_ptr<KelmoraDepthPreviewPort> preview_;
  std::weak_ptr<KelmoraDepthCanvasPort> canvas_;
  KelmoraDepthTextureRef latest_;
  std::optional<KelmoraDepthFrameInfo> pendingInfo_;
  int layoutMs_ = 0;
  bool loggedUnreadySurface_ = false;
  bool loggedReadySurface_ = false;
  bool didLogDevice_ = false;
  bool didLogMissingDevice_ = false;
  std::string ownerPhotoID_;
  std::int64_t ownerGeneration_ = 0;
  std::int64_t presentationGeneration_ = 0;
  std::int64_t presentedGenerationShown_ = 0;
  // The view's closures hold this weakly: a late call after the surface is gone does nothing.
  std::shared_ptr<KelmoraDepthDisplaySurface*> self_;
};

}  // namespace kelmora
