/*
 * Shows one queued depth frame by drawing it into a CPU image and painting that image over the
 * canvas. A queued texture becomes the source, the placement callback gives the drawable size, and
 * a display request leads through the paint event into the draw, which replaces the presented
 * image. The waiting flag stays set until a draw succeeds, so retries, geometry changes and a move
 * to another parent can pick the frame up again. The presentation gate and its generation number
 * decide whether a finished draw may still be shown.
 */
#include "Mac/Depth/Views/KelmoraDepthMetalPreview.hpp"

#include <chrono>

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

namespace {

// Wall clock time, since it is subtracted from the frame info's time stamps; those must be epoch
// seconds as well.
double epochSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// For intervals measured inside this view only: this clock never jumps back, but its values cannot
// be compared with epoch stamps.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Cuts the fraction off instead of rounding: 0.0129 s gives 12.
std::int64_t wholeMs(double seconds) {
  return static_cast<std::int64_t>(seconds * 1000);
}

const char* previewBool(bool value) {
  return value ? "true" : "false";
}

}  // namespace

KelmoraDepthMetalPreview::KelmoraDepthMetalPreview(const KelmoraDepthRect& frame,
                                                   std::shared_ptr<const KelmoraDepthDevice> device,
                                                   QWidget* parent)
    : QWidget(parent), viewID_(UUID::random().string().substr(0, 8)), device_(std::move(device)) {
  // Fractions of a point are dropped, so an x of 10.9 places the view at 10; setFrame does the
  // same.
  setGeometry(QRect(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
                    static_cast<int>(frame.height)));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without a system background, the canvas beneath stays visible wherever this view paints
  // nothing.
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName("depthPreview");
  geometryCoalesce_.setSingleShot(true);
  geometryCoalesce_.setInterval(80);
  connect(&geometryCoalesce_, &QTimer::timeout, this, [this] { applyAttachedGeometry(true, true); });
  // Starts hidden, so the view covers nothing until a frame is queued or the view is revealed.
  setHiddenWithAlpha(true, 0);
  KelmoraDepthResourceLedger::adjustViews(1);
}

KelmoraDepthMetalPreview::~KelmoraDepthMetalPreview() {
  // Balances the count added at the end of the constructor.
  KelmoraDepthResourceLedger::adjustViews(-1);
}

void KelmoraDepthMetalPreview::log(const std::string& line) const {
  if (onLog) onLog(line);
}

// Alpha is kept beside the widget's visibility and is not used as an opacity: painting only tests
// whether it is above zero.
void KelmoraDepthMetalPreview::setHiddenWithAlpha(bool hidden, double alpha) {
  alpha_ = alpha;
  setVisible(!hidden);
}

// A widget without a parent is its own window, so it counts as detached here even while it is
// visible.
bool KelmoraDepthMetalPreview::inWindow() const {
  const QWidget* top = window();
  return top && top != this && top->isVisible();
}

KelmoraDepthRect KelmoraDepthMetalPreview::frame() const {
  const QRect g = geometry();
  return {static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
          static_cast<double>(g.height())};
}

void KelmoraDepthMetalPreview::setFrame(const KelmoraDepthRect& f) {
  setGeometry(QRect(static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.width),
                    static_cast<int>(f.height)));
}

void KelmoraDepthMetalPreview::setNeedsDisplay() {
  // The flag outlives a paint that does not come at once: a hidden widget ignores update(), and
  // the draw then happens at the first paint after it is shown.
  needsDisplay_ = true;
  update();
}

void KelmoraDepthMetalPreview::reveal() {
  setHiddenWithAlpha(false, 1);
  setNeedsDisplay();
}

// Closing the gate gives up the waiting frame but keeps the source texture. Opening it neither
// shows the view nor asks for a draw; a later queue, reveal or geometry update does that.
void KelmoraDepthMetalPreview::setPresentationGate(bool enabled, std::int64_t generation) {
  allowsVisiblePresentation_ = enabled;
  gateGeneration_ = generation;
  if (!enabled) wantsPresent_ = false;
  geometryCoalesce_.stop();
  // This does not cancel a retry already posted to the event loop; that one still runs and tests
  // the gate itself.
  retryScheduled_ = false;
  if (!enabled) setHiddenWithAlpha(true, 0);
}

// A newer texture replaces one not drawn yet, and it starts with a full set of retries. With the
// gate closed the frame is kept and sized, but the view stays hidden.
void KelmoraDepthMetalPreview::queue(KelmoraDepthTextureRef texture) {
  source_ = std::move(texture);
  wantsPresent_ = true;
  retries_ = 0;
  retryScheduled_ = false;
  setHiddenWithAlpha(!allowsVisiblePresentation_, allowsVisiblePresentation_ ? 1 : 0);
  geometryCoalesce_.stop();
  // Must follow the lines above, because it reads the source and the waiting flag. The timer is
  // stopped first since the size is brought up to date right here.
  applyAttachedGeometry(false, true);
  if (allowsVisiblePresentation_) setNeedsDisplay();
}

// The drawable size and the last valid plan survive, so the next queued frame can be drawn even if
// the viewport gives no plan at that moment.
void KelmoraDepthMetalPreview::dropFrame() {
  source_ = nullptr;
  wantsPresent_ = false;
  retries_ = 0;
  hasPresented_ = false;
  presented_.reset();
  presentedImage_ = QImage();
  setHiddenWithAlpha(true, 0);
}

std::optional<KelmoraDepthSizePlan> KelmoraDepthMetalPreview::currentSizePlan() const {
  if (!placement) return std::nullopt;
  const KelmoraDepthPreviewPlacement p = placement();
  return KelmoraDepthPreviewGeometry::sizePlan(p.backingScale, p.document, p.scroll);
}

// Brings the drawable size in line with the current plan, or holds on to the last good one when
// there is none.
void KelmoraDepthMetalPreview::applyAttachedGeometry(bool redrawIfIdle, bool alwaysLog) {
  const auto plan = currentSizePlan();
  if (plan && plan->actual.width > 1 && plan->actual.height > 1) {
    lastValidPlan_ = plan;
    viewportReady_ = true;
    bool changed = false;
    // Small differences keep the old size: with a limit of 24 pixels, a 1000 x 800 drawable stays
    // for a plan of 1020 x 815 but is resized for 1030 x 800. Painting scales the image to the
    // document anyway.
    if (KelmoraDepthPreviewGeometry::differsBeyondHysteresis(plan->actual, drawableSize_) ||
        drawableSize_.width < 2) {
      drawableSize_ = plan->actual;
      changed = true;
    }
    if (changed || alwaysLog) log(KelmoraDepthPreviewGeometry::sizeLine(*plan));
    // An idle view is redrawn only if the caller allows it and the size really changed; a waiting
    // frame is drawn in either case.
    if (allowsVisiblePresentation_ && width() > 0 && height() > 0 && (redrawIfIdle || wantsPresent_) &&
        source_ && inWindow() && (changed || wantsPresent_))
      setNeedsDisplay();
    return;
  }
  // Without a usable plan the drawable may only fall back to the last valid size. If that plan's
  // long side was 1500, a drawable of 1530 is over 1524 and is reset, while 1520 is kept.
  if (lastValidPlan_) {
    const double longer = std::max(drawableSize_.width, drawableSize_.height);
    const double planLonger = std::max(lastValidPlan_->actual.width, lastValidPlan_->actual.height);
    if (longer > KelmoraDepthPreviewGeometry::longSideLimit ||
        longer > planLonger + KelmoraDepthPreviewGeometry::resizeHysteresis)
      drawableSize_ = lastValidPlan_->actual;
  }
  // One valid plan is enough to keep drawing possible through later moments without a trustworthy
  // viewport.
  viewportReady_ = lastValidPlan_.has_value();
}

// Acts only on a real change of size. During a continuous resize the timer keeps starting over, so
// the update comes 80 ms after the last change noted.
void KelmoraDepthMetalPreview::noteGeometry() {
  const auto plan = currentSizePlan();
  if (!plan || plan->actual.width <= 2 || plan->actual.height <= 2 ||
      !KelmoraDepthPreviewGeometry::differsBeyondHysteresis(plan->actual, drawableSize_))
    return;
  geometryCoalesce_.start();  // restarting cancels the pending update
}

void KelmoraDepthMetalPreview::viewDidMoveToWindow() {
  if (allowsVisiblePresentation_ && inWindow() && source_) {
    geometryCoalesce_.stop();
    // With a frame waiting, the waiting flag alone requests the draw; an idle view passes true so
    // that a changed size redraws it.
    applyAttachedGeometry(!wantsPresent_, true);
  }
  // The size test matches the one in draw(), which turns down a view one point wide or high.
  if (wantsPresent_ && allowsVisiblePresentation_ && inWindow() && width() > 1 && height() > 1) reveal();
}

bool KelmoraDepthMetalPreview::event(QEvent* e) {
  // The base class handles the event first, so the window is looked up after Qt's own processing.
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::ParentChange) viewDidMoveToWindow();
  return handled;
}

void KelmoraDepthMetalPreview::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Without a source or a window there is nothing to resize for; queueing or attaching computes
  // the size then.
  if (source_ && inWindow()) noteGeometry();
}

std::string KelmoraDepthMetalPreview::describe(const KelmoraDepthTexture& texture) {
  return kelmoraDepthPixelFormatName(texture.pixelFormat()) + ":" + std::to_string(texture.width()) + "x" +
         std::to_string(texture.height());
}

void KelmoraDepthMetalPreview::report(const std::string& reason, const KelmoraDepthTexture* drawable) {
  // Silent unless a frame is waiting, so a redraw of a frame already shown never reports that it
  // waits.
  if (!wantsPresent_) return;
  const std::string input = source_ ? describe(*source_) : std::string("none");
  std::string drawableText = "none", output = "none";
  bool sameDevice = false;
  if (drawable) {
    drawableText = describe(*drawable);
    output = kelmoraDepthPixelFormatName(colorPixelFormat()) + ":" + std::to_string(drawable->width()) + "x" +
             std::to_string(drawable->height());
    sameDevice = source_ && source_->deviceRegistryID() == drawable->deviceRegistryID();
  }
  if (!onLog) return;
  log(std::string("MAC DEPTH DISPLAY DRAW drawableAvailable=") + previewBool(drawable) +
      " inputTexture=" + input + " outputTexture=" + output + " drawableTexture=" + drawableText +
      " sameDevice=" + previewBool(sameDevice) + " presentEncoded=false commandBufferCompleted=false");
  log("MAC DEPTH DISPLAY waiting reason=" + reason);
}

void KelmoraDepthMetalPreview::scheduleRetry() {
  // Allows twelve retries, as the count goes from 0 to 11 before the test stops it, and one
  // pending at a time. Queueing, dropping or presenting a frame sets the count back to zero.
  if (!wantsPresent_ || retries_ > 11 || retryScheduled_) return;
  ++retries_;
  retryScheduled_ = true;
  QPointer<KelmoraDepthMetalPreview> weak(this);
  // A zero timer runs from the event loop, after the current paint event has returned. If the view
  // is still detached or empty by then, the retry is used up without a new draw, and attaching has
  // to start the next one.
  QTimer::singleShot(0, this, [weak] {
    if (!weak) return;
    weak->retryScheduled_ = false;
    if (weak->allowsVisiblePresentation_ && weak->wantsPresent_ && weak->inWindow() && weak->width() > 0 &&
        weak->height() > 0)
      weak->setNeedsDisplay();
  });
}

void KelmoraDepthMetalPreview::noteSkippedDraw(const std::string& reason) {
  const double now = steadySeconds();
  if (reason == skipLog_ && now - skipAt_ < 1) return;
  skipLog_ = reason;
  skipAt_ = now;
}

// Needs a source, which draw() has checked before calling.
KelmoraMetalDrawRequest KelmoraDepthMetalPreview::drawRequest(const KelmoraDepthTexture& drawable,
                                                              std::int64_t generation) const {
  KelmoraMetalDrawRequest request;
  request.instanceCount = 1;
  request.vertexCount = 3;
  request.buffersBound = true;
  request.geometryReady = source_->width() >= 1 && source_->height() >= 1;
  request.targetReady = drawable.width() >= 1 && drawable.height() >= 1;
  // Compares with the generation taken at the start of the draw, so a gate set anew since then
  // counts as closed.
  request.presentationEnabled = allowsVisiblePresentation_ && gateGeneration_ == generation;
  request.attachedToWindow = inWindow();
  request.boundsSize = boundsSize();
  request.drawableSize = {static_cast<double>(drawable.width()), static_cast<double>(drawable.height())};
  request.hasDrawable = true;
  request.hasRenderPass = true;
  request.requiresAttachment = true;
  request.requiresBounds = true;
  return request;
}

void KelmoraDepthMetalPreview::logPresentPerf(const KelmoraDepthFrameInfo& info, double drawableAt,
                                              std::int64_t presentMs, int layout) const {
  // Every span here is a difference of epoch stamps. The Metal total is a sum of parts instead:
  // encoding 4, GPU 10, main wait 2, present 3 and layout 1 give a publish time of 6 and a total
  // of 20.
  const double now = epochSeconds();
  const auto postGpu = wholeMs(now - info.gpuCompletedAt);
  const auto tapToSubmit = wholeMs(info.submittedAt - info.event);
  const auto total = wholeMs(now - info.event);
  const auto inputToState = wholeMs(info.acceptedAt - info.event);
  const auto stateToEncode = wholeMs(info.submittedAt - info.acceptedAt);
  const auto drawableWait = wholeMs(drawableAt - info.mainArrivedAt);
  const auto toPublish = info.mainDispatchWaitMs + presentMs + layout;
  const auto metalTotal = info.encodeMs + info.gpuMs + toPublish;
  const auto n = [](std::int64_t v) { return std::to_string(v); };
  log("MAC DEPTH DISPLAY PERF gpuCompleteToReadbackMs=0 readbackMs=0 cgImageCreateMs=0 nsImageCreateMs=0 "
      "mainDispatchWaitMs=" +
      n(info.mainDispatchWaitMs) + " imageAssignMs=" + n(presentMs) + " layoutMs=" + n(layout) +
      " totalPostGpuMs=" + n(postGpu));
  log("MAC DEPTH INTERACTIVE tapToGpuSubmitMs=" + n(tapToSubmit) + " gpuMs=" + n(info.gpuMs) +
      " gpuToDisplayMs=" + n(postGpu) + " totalMs=" + n(total));
  log("MAC DEPTH INTERACTION PERF inputToStateMs=" + n(inputToState) +
      " stateToEncodeMs=" + n(stateToEncode) + " encodeMs=" + n(info.encodeMs) + " gpuMs=" + n(info.gpuMs) +
      " gpuCompleteToMainMs=" + n(info.mainDispatchWaitMs) + " drawableWaitMs=" + n(drawableWait) +
      " presentMs=" + n(presentMs) + " totalVisibleMs=" + n(total));
  log("MAC DEPTH METAL PERF encodeMs=" + n(info.encodeMs) + " gpuMs=" + n(info.gpuMs) +
      " completionToPublishMs=" + n(toPublish) + " totalMs=" + n(metalTotal) +
      " output=" + n(info.outputWidth) + "x" + n(info.outputHeight) + " sampleCount=" + n(info.sampleCount));
}

// The checks run from cheap to costly, and no image memory is made until they pass. Conditions
// that may clear up by themselves report and retry; the others just return.
void KelmoraDepthMetalPreview::draw() {
  if (!allowsVisiblePresentation_) return;
  if (!viewportReady_) {
    if (source_) log("MAC DEPTH DISPLAY waiting reason=viewportPending");
    return;
  }
  if (!source_) return;
  if (!queue_ || !pipeline_) return report("noPresentPipeline", nullptr);
  // Remembered so that the end of the draw can tell whether the gate was set again in between.
  const std::int64_t generation = gateGeneration_;
  if (!inWindow()) {
    report("viewNotAttached", nullptr);
    return scheduleRetry();
  }
  if (width() <= 0 || height() <= 0) return noteSkippedDraw("emptyBounds");
  if (width() <= 1 || height() <= 1) {
    report("invalidDimensions", nullptr);
    return scheduleRetry();
  }
  if (drawableSize_.width <= 0 || drawableSize_.height <= 0) return noteSkippedDraw("emptyDrawable");
  if (drawableSize_.width <= 1 || drawableSize_.height <= 1) {
    report("noDrawable", nullptr);
    return scheduleRetry();
  }
  // Each draw gets a target of its own, so the image on screen stays whole until the new one is
  // complete.
  auto drawable = KelmoraDepthTexture::target(
      static_cast<int>(drawableSize_.width), static_cast<int>(drawableSize_.height),
      KelmoraDepthPixelFormat::bgra8Unorm, device_ ? device_->registryID() : 0);
  const double drawableAt = epochSeconds();
  if (!drawable || drawable->mutableBytes().empty()) {
    report("drawableUnavailable", nullptr);
    return scheduleRetry();
  }
  // No retry for a mismatch of device or format: the same source and view would meet it again.
  if (source_->deviceRegistryID() != drawable->deviceRegistryID())
    return report("deviceMismatch", drawable.get());
  if (drawable->pixelFormat() != colorPixelFormat()) return report("textureMismatch", drawable.get());

  const KelmoraMetalDrawRequest request = drawRequest(*drawable, generation);
  if (auto decision = KelmoraMetalDrawDecision::decide(request); !decision.draw)
    return noteSkippedDraw(decision.reason);

  const double encodeStart = steadySeconds();
  // The command buffer and encoder of this layer cannot fail: check 14 always passes.
  if (auto decision = KelmoraMetalDrawDecision::decide(request); !decision.draw) return;
  log(KelmoraDepthDisplaySurface::drawLine("WILL", KelmoraMetalDrawSite::depthPreview, request,
                                           KelmoraDepthDrawView{boundsSize(), inWindow()}));
  pipeline_->draw(*source_, *drawable, 3);
  // If the gate changed during the draw, the new drawable is dropped here, the previous image
  // stays and the frame is not marked as presented.
  if (gateGeneration_ != generation || !allowsVisiblePresentation_) return;
  // Present: the drawable becomes what the screen shows.
  presented_ = drawable;
  // QImage wraps these pixels without copying them, so presented_ must own the memory for as long
  // as this image is used. BGRA bytes read as a little-endian 32-bit word are ARGB, hence the
  // format.
  presentedImage_ =
      QImage(presented_->mutableBytes().data(), presented_->width(), presented_->height(),
             static_cast<qsizetype>(presented_->bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
  ++presentedFrames_;
  // Taken before the flag is cleared below; it separates the first showing of a queued frame from
  // a later redraw.
  const bool waited = wantsPresent_;
  const auto info = frameInfo ? frameInfo() : std::nullopt;
  const int layout = layoutMilliseconds ? layoutMilliseconds() : 0;
  // Measured after both callbacks, so their time is part of it.
  const std::int64_t presentMs = wholeMs(steadySeconds() - encodeStart);
  wantsPresent_ = false;
  retries_ = 0;
  const std::string input = describe(*source_);
  const std::string output = kelmoraDepthPixelFormatName(colorPixelFormat()) + ":" +
                             std::to_string(drawable->width()) + "x" + std::to_string(drawable->height());
  // The drawing finished before the commit returned, so the completion line follows at once.
  log("MAC DEPTH DISPLAY DRAW drawableAvailable=true inputTexture=" + input + " outputTexture=" + output +
      " drawableTexture=" + describe(*drawable) +
      " sameDevice=true presentEncoded=true commandBufferCompleted=true");
  // Painting skips a view with zero alpha, so this is needed for the new image to appear.
  alpha_ = 1;
  hasPresented_ = true;
  if (waited) {
    log("MAC DEPTH DISPLAY mode=metalDirect");
    if (info) logPresentPerf(*info, drawableAt, presentMs, layout);
  }
  // Called last, when the state is complete, so a handler may queue the next frame from here.
  if (onPresented) onPresented();
}

void KelmoraDepthMetalPreview::paintEvent(QPaintEvent*) {
  // A paint is the platform asking for display: draw the queued frame, then show what was presented.
  if (source_ && placement &&
      KelmoraDepthPreviewGeometry::differsBeyondHysteresis(
          currentSizePlan().value_or(KelmoraDepthSizePlan{}).actual, drawableSize_))
    noteGeometry();
  // Repaints of the canvas beneath repaint this view too; only a requested display draws again, the
  // others show the presented drawable as it is.
  if (needsDisplay_) {
    // Cleared before drawing, so a request made during the draw is kept for the next paint.
    needsDisplay_ = false;
    draw();
  }
  if (!hasPresented_ || presentedImage_.isNull() || alpha_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QRectF target(rect());
  if (placement) {
    // The whole image is stretched over the document's present rectangle, so scrolling and zooming
    // move it without a new draw. An empty rectangle falls back to the full view.
    const KelmoraDepthRect d = placement().documentRect;
    if (d.width > 0 && d.height > 0) target = QRectF(d.x, d.y, d.width, d.height);
  }
  painter.drawImage(target, presentedImage_);
}

}  // namespace kelmora
