/*
 * Takes a finished frame texture, checks that it belongs to the current photo and generation, and
 * hands it to a preview view hosted in the canvas. attach() creates and hosts that view and can
 * run repeatedly; present() calls it again for each accepted frame while the canvas is alive. The
 * view reports back through closures, and framePresented() then switches the canvas over and
 * records which generation was shown. The last texture is kept, so a frame that arrived before the
 * view was in a window can be queued by a later attach().
 */
#include "Mac/Depth/KelmoraDepthDisplaySurface.hpp"

#include <chrono>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

namespace {

using SurfaceClock = std::chrono::steady_clock;

const char* surfaceBool(bool value) {
  return value ? "true" : "false";
}

// Rounds each side to a whole number, so 799.5 by 600 is written "800x600".
std::string sizeText(const KelmoraDepthSize& size) {
  return std::to_string(kelmoraDepthRounded(size.width)) + "x" +
         std::to_string(kelmoraDepthRounded(size.height));
}

// Uses the steady clock, so a change of the system time cannot distort a duration. The cast drops
// the fraction: 16.9 ms counts as 16.
int millisecondsSince(SurfaceClock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SurfaceClock::now() - start).count());
}

bool sameFrame(const KelmoraDepthRect& a, const KelmoraDepthRect& b) {
  return a == b;
}

}  // namespace

KelmoraDepthDisplaySurface::KelmoraDepthDisplaySurface(std::shared_ptr<const KelmoraDepthDevice> device,
                                                       std::shared_ptr<const KelmoraDepthCommandQueue> queue)
    : surfaceID_(UUID::random().string().substr(0, 8)),
      queue_(std::move(queue)),
      device_(std::move(device)),
      self_(std::make_shared<KelmoraDepthDisplaySurface*>(this)) {
  // A missing device, library or shader function leaves both pipelines null. The surface still
  // exists then, but available_ is false and present() stops with a log line.
  if (device_) {
    if (const KelmoraDepthLibrary* library = device_->defaultLibrary()) {
      const KelmoraDepthFunction* vertex = library->function("kelmoraDepthPresentVertex");
      const KelmoraDepthFunction* fragment = library->function("kelmoraDepthPresentFragment");
      if (vertex && fragment) {
        // The screen format must equal the view's colour format, which present() checks before it
        // queues a frame.
        screenPipeline_ =
            KelmoraDepthRenderPipeline::make(vertex, fragment, KelmoraDepthPixelFormat::bgra8Unorm);
        verifyPipeline_ =
            KelmoraDepthRenderPipeline::make(vertex, fragment, KelmoraDepthPixelFormat::rgba8Unorm);
      }
    }
  }
  available_ = queue_ && screenPipeline_ && verifyPipeline_;
  // Balanced by the -1 in the destructor; the class cannot be copied, so each surface counts once.
  KelmoraDepthResourceLedger::adjustSurfaces(1);
  logLifecycle("create", "");
}

KelmoraDepthDisplaySurface::~KelmoraDepthDisplaySurface() {
  // Goes first, so that the weak pointers in the view's closures can no longer be locked. The
  // closures are then dropped too, because the view may outlive the surface.
  self_.reset();
  if (preview_) {
    preview_->onLog = nullptr;
    preview_->onPresented = nullptr;
    preview_->frameInfo = nullptr;
    preview_->layoutMilliseconds = nullptr;
    // The renderer that owns the surface may end on its render queue; the view is the toolkit's and
    // goes on the main thread.
    if (!DispatchQueue::main().isCurrent()) DispatchQueue::main().async([view = std::move(preview_)] {});
  }
  KelmoraDepthResourceLedger::adjustSurfaces(-1);
}

void KelmoraDepthDisplaySurface::log(const std::string& line) const {
  if (onLog) onLog(line);
}

void KelmoraDepthDisplaySurface::logLifecycle(std::string_view action, const std::string& photoID) const {
  // Leaves before the ledger lock is taken and the line is built when nobody listens.
  if (!onLog) return;
  const auto [surfaces, views] = KelmoraDepthResourceLedger::counts();
  std::string line = "MAC DEPTH LIFECYCLE action=";
  line += action;
  line += " surfaceID=" + surfaceID_;
  line += " mtkViewID=" + (preview_ ? preview_->viewID() : std::string("none"));
  line += " rendererID=" + surfaceID_;
  line += " photoID=" + photoID;
  line += " selectedPhotoID=" + ownerPhotoID_;
  line += " generation=" + std::to_string(ownerGeneration_);
  line += " liveDisplaySurfaces=" + std::to_string(surfaces);
  line += " liveMTKViews=" + std::to_string(views);
  log(line);
}

// Writes at most two lines per surface: one the first time the view is found not ready and one the
// first time it is ready. Ready means in a window with bounds and drawable both larger than 1 in
// each direction.
void KelmoraDepthDisplaySurface::logSurface() {
  if (!preview_) return;
  const KelmoraDepthSize bounds = preview_->boundsSize();
  const KelmoraDepthSize drawable = preview_->drawableSize();
  const bool ready = preview_->inWindow() && bounds.width > 1 && bounds.height > 1 && drawable.width > 1 &&
                     drawable.height > 1;
  bool& guard = ready ? loggedReadySurface_ : loggedUnreadySurface_;
  if (guard) return;
  guard = true;
  const auto device = preview_->device();
  log(std::string("MAC DEPTH DISPLAY SURFACE created=true attachedToWindow=") +
      surfaceBool(preview_->inWindow()) + " bounds=" + sizeText(bounds) +
      " drawableSize=" + sizeText(drawable) + " device=" + (device ? device->name() : std::string("none")) +
      " framebufferOnly=" + surfaceBool(preview_->framebufferOnly()) +
      " paused=" + surfaceBool(preview_->paused()) +
      " enableSetNeedsDisplay=" + surfaceBool(preview_->enableSetNeedsDisplay()));
}

void KelmoraDepthDisplaySurface::logStale(std::string_view stage, const std::string& photoID,
                                          std::int64_t generation) const {
  std::string line = "MAC DEPTH STALE stage=";
  line += stage;
  line += " resultPhotoID=" + photoID + " selectedPhotoID=" + ownerPhotoID_ +
          " resultGeneration=" + std::to_string(generation) +
          " currentGeneration=" + std::to_string(ownerGeneration_) + " action=discardResultOnly";
  log(line);
}

// Logs the comparison of texture and view device once, and the case without a view device once,
// each under its own flag. A first frame without a view therefore does not use up the later
// comparison.
void KelmoraDepthDisplaySurface::logDevice(const KelmoraDepthTexture& texture) {
  const auto viewDevice = preview_ ? preview_->device() : nullptr;
  const std::string renderer =
      "MAC DEPTH DISPLAY DEVICE rendererRegistryID=" + std::to_string(texture.deviceRegistryID());
  if (viewDevice) {
    if (didLogDevice_) return;
    didLogDevice_ = true;
    log(renderer + " displayRegistryID=" + std::to_string(viewDevice->registryID()) +
        " sameDevice=" + surfaceBool(viewDevice->registryID() == texture.deviceRegistryID()));
  } else {
    if (didLogMissingDevice_) return;
    didLogMissingDevice_ = true;
    log(renderer + " displayRegistryID=none sameDevice=false");
  }
}

// Needs an existing preview_. A view that is gated, outside a window or no larger than 1 in a
// direction is left as it is.
void KelmoraDepthDisplaySurface::showIfPresentable() {
  const KelmoraDepthSize bounds = preview_->boundsSize();
  if (preview_->allowsVisiblePresentation() && preview_->inWindow() && bounds.width > 1 && bounds.height > 1)
    preview_->reveal();
}

void KelmoraDepthDisplaySurface::attach(const std::shared_ptr<KelmoraDepthCanvasPort>& canvas) {
  if (!canvas) return;
  // Stored before the view can fail to be made, so clear() and later present() calls still reach
  // the canvas.
  canvas_ = canvas;
  if (!preview_) {
    if (!device_ || !screenPipeline_ || !queue_) return;
    preview_ = canvas->makeDepthPreview(canvas->bounds(), device_);
    // preview_ stays null here, so the next attach() tries again.
    if (!preview_) return;
    preview_->setCommandQueue(queue_);
    preview_->setPresentPipeline(screenPipeline_);
    // Points to the cell that holds the surface's address; the surface owns the only lasting
    // reference, so locking fails once the destructor has reset it.
    std::weak_ptr<KelmoraDepthDisplaySurface*> weak = self_;
    preview_->onLog = [weak](const std::string& line) {
      if (auto self = weak.lock()) (*self)->log(line);
    };
    preview_->onPresented = [weak] {
      if (auto self = weak.lock()) (*self)->framePresented();
    };
    // Read when the view asks, not copied at attach time, so the view gets the record held at that
    // moment.
    preview_->frameInfo = [weak]() -> std::optional<KelmoraDepthFrameInfo> {
      if (auto self = weak.lock()) return (*self)->pendingInfo_;
      return std::nullopt;
    };
    preview_->layoutMilliseconds = [weak] {
      if (auto self = weak.lock()) return (*self)->layoutMs_;
      return 0;
    };
    logLifecycle("create", ownerPhotoID_);
  }
  // Skipped when the canvas already hosts this view, which keeps the repeated calls from present()
  // from hosting it again.
  if (!canvas->hostsDepthPreview(*preview_)) {
    canvas->hostDepthPreview(preview_);
    canvas->syncDepthCover();
    logLifecycle(preview_->inWindow() ? "retarget" : "attach", ownerPhotoID_);
  }
  if (!sameFrame(preview_->frame(), canvas->bounds())) preview_->setFrame(canvas->bounds());
  // The gate is closed while the canvas displays a crop.
  preview_->setPresentationGate(!canvas->displaysCrop(), 0);
  logSurface();
  if (preview_->inWindow()) {
    preview_->applyAttachedGeometry(true, false);
    // Covers a frame that was accepted while the view was outside a window: latest_ still holds
    // it, and it is queued now if the view wants one.
    if (latest_ && preview_->wantsPresent()) {
      preview_->queue(latest_);
      showIfPresentable();
    }
  }
}

void KelmoraDepthDisplaySurface::framePresented() {
  // Updated before onFramePresented runs, so isAwaitingPresentation() already answers false inside
  // that callback.
  presentedGenerationShown_ = presentationGeneration_;
  if (auto canvas = canvas_.lock()) {
    canvas->setShowsMetal(true);
    canvas->syncDepthCover();
    canvas->updateDisplaySize();
  }
  if (onFramePresented) onFramePresented(ownerPhotoID_, presentationGeneration_);
}

void KelmoraDepthDisplaySurface::present(KelmoraDepthTextureRef texture, const KelmoraDepthFrameInfo& info,
                                         const std::string& photoID, std::int64_t generation) {
  // A surface without an owner takes any frame. Otherwise the photo must match and the generation
  // must not be older: with owner "A" at 7, "A" at 6 is discarded while "A" at 7 or 8 is accepted.
  // An owner generation below 1 puts no limit on the generation.
  if (!ownerPhotoID_.empty() &&
      (photoID != ownerPhotoID_ || (ownerGeneration_ >= 1 && generation < ownerGeneration_))) {
    logStale("present", photoID, generation);
    return;
  }
  ownerPhotoID_ = photoID;
  ownerGeneration_ = presentationGeneration_ = generation;
  const auto start = SurfaceClock::now();

  // Set before attach(), which may queue latest_, and before the checks below, so a frame that
  // cannot be shown yet is kept.
  latest_ = texture;
  auto canvas = canvas_.lock();
  if (canvas) attach(canvas);

  const auto layoutStart = SurfaceClock::now();
  if (canvas && preview_ && !sameFrame(preview_->frame(), canvas->bounds()))
    preview_->setFrame(canvas->bounds());
  layoutMs_ = millisecondsSince(layoutStart);

  // Set before the frame is queued below, since the view fetches this record through frameInfo.
  pendingInfo_ = info;
  if (texture) logDevice(*texture);
  logSurface();

  const auto viewDevice = preview_ ? preview_->device() : nullptr;
  // The checks run from the surface to the view to the texture, and the first failure names the
  // reason. None of them undoes the ownership taken above.
  if (!available_) return log("MAC DEPTH DISPLAY waiting reason=noPresentPipeline");
  if (!preview_) return log("MAC DEPTH DISPLAY waiting reason=noMTKView");
  if (!texture || texture->width() < 2 || texture->height() < 2)
    return log("MAC DEPTH DISPLAY waiting reason=invalidDimensions");
  // A Metal texture can be used only on the device that made it, so the registry IDs must match; a
  // view without a device fails here as well.
  if (!viewDevice || viewDevice->registryID() != texture->deviceRegistryID())
    return log("MAC DEPTH DISPLAY waiting reason=deviceMismatch");
  if (preview_->colorPixelFormat() != static_cast<int>(KelmoraDepthPixelFormat::bgra8Unorm))
    return log("MAC DEPTH DISPLAY waiting reason=textureMismatch");

  // With the canvas gone there is no crop to respect, so the gate is opened.
  preview_->setPresentationGate(!canvas || !canvas->displaysCrop(), 0);
  preview_->queue(texture);
  auto ownership = [&](bool attached, bool valid) {
    log("MAC DEPTH OWNERSHIP selectedPhotoID=" + photoID + " preparedPhotoID=" + photoID +
        " rendererPhotoID=" + photoID + " surfacePhotoID=" + ownerPhotoID_ +
        " renderGeneration=" + std::to_string(generation) +
        " presentationGeneration=" + std::to_string(presentationGeneration_) + " surfaceID=" + surfaceID_ +
        " viewAttached=" + surfaceBool(attached) + " ownerValid=" + surfaceBool(valid));
  };
  // The texture is already queued at this point; only revealing the view is left out.
  if (!preview_->inWindow()) {
    log("MAC DEPTH DISPLAY waiting reason=viewNotAttached");
    return ownership(false, false);
  }
  const KelmoraDepthSize bounds = preview_->boundsSize();
  if (bounds.width <= 1 || bounds.height <= 1)
    return log("MAC DEPTH DISPLAY waiting reason=invalidDimensions");
  showIfPresentable();
  ownership(true, photoID == ownerPhotoID_);
  // Reached only by a frame that passed every check, so the early returns above are not timed.
  if (const int ms = millisecondsSince(start); ms >= 17)
    log("MAC DEPTH MAIN STALL operation=present durationMs=" + std::to_string(ms));
}

// Drops the frame but keeps the owner and the generations, so stale results are still refused
// afterwards. With latest_ null, isAwaitingPresentation() is false.
void KelmoraDepthDisplaySurface::clear() {
  latest_ = nullptr;
  pendingInfo_ = std::nullopt;
  if (preview_) preview_->dropFrame();
  if (auto canvas = canvas_.lock()) {
    canvas->setShowsMetal(false);
    canvas->syncDepthCover();
    canvas->updateDisplaySize();
  }
}

// Moves ownership without touching the shown frame, so results for the previous photo are
// discarded by present() from here on. A new generation for the same photo is taken over without a
// log line.
void KelmoraDepthDisplaySurface::retarget(const std::string& photoID, std::int64_t generation) {
  const bool same = photoID == ownerPhotoID_;
  ownerPhotoID_ = photoID;
  ownerGeneration_ = generation;
  if (!same) logLifecycle("retarget", photoID);
}

// After generation 5 is accepted with 4 shown, this is true until framePresented() copies 5
// across.
bool KelmoraDepthDisplaySurface::isAwaitingPresentation() const {
  return latest_ && presentationGeneration_ >= 1 && presentationGeneration_ != presentedGenerationShown_;
}

}  // namespace kelmora
