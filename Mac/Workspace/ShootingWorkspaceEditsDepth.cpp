/*
 * Loads the depth data of the selected photo, turns focus, aperture and blur settings into stored
 * edits, and renders them into frames for the viewer. A load fills the map and mattes, a setting
 * change builds a request, a preparation makes the frames it needs, and a render delivers the
 * result. File reads, preparation and rendering run on their own queues and hand their results
 * back to the main queue. Since the selection can change meanwhile, results are checked there
 * against a generation or token before they are applied.
 */
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora {

namespace {

// Used for a photo without an edit, after a reset, and in place of an aperture that is not a
// number.
constexpr float kDefaultAperture = 4.0f;
constexpr float kMinAperture = 1.4f, kMaxAperture = 16.0f;
constexpr float kMinBlurStrength = 0.25f, kMaxBlurStrength = 1.5f;
// Differences up to this size count as no change: moving the aperture from 4.0 to 4.00005 neither
// stores nor renders anything.
constexpr float kControlTolerance = 0.0001f;
// A smaller preview gives a refocus too coarse to judge, so focus clicks on it are refused.
constexpr int kMinimumPreviewLongEdge = 321;

// Judges by the extension alone, without opening the file; whether it really holds depth is known
// only after the read in pumpDepthLoad.
bool isDepthStillImage(std::string_view path) {
  const std::string extension = ShootingMediaRules::lowercasedExtension(path);
  return extension == "heic" || extension == "heif" || extension == "jpg" || extension == "jpeg";
}

double epochSecondsNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A steady-clock moment as seconds since the epoch, the form frame timing records carry.
double epochSecondsOf(std::chrono::steady_clock::time_point moment) {
  // An unset moment gives 0 instead of a meaningless date.
  if (moment == std::chrono::steady_clock::time_point{}) return 0;
  // The steady clock has no fixed epoch, so the age of the moment is taken off the wall clock: a
  // moment 2 s old at epoch second 1000 gives 998.
  return epochSecondsNow() - std::chrono::duration<double>(std::chrono::steady_clock::now() - moment).count();
}

bool isFocusAction(KelmoraDepthStatusAction action) {
  return action == KelmoraDepthStatusAction::focus || action == KelmoraDepthStatusAction::focusA ||
         action == KelmoraDepthStatusAction::focusB || action == KelmoraDepthStatusAction::focusC;
}

}  // namespace

// Fetches the surface and, the first time there is one, connects its callback for drawn frames.
// The callback holds a weak pointer, so the surface does not keep this object alive. The result
// may be null, and callers must check it.
std::shared_ptr<KelmoraDepthDisplaySurface> ShootingWorkspaceEdits::depthDisplaySurface() {
  auto surface = hooks_->depthDisplay ? hooks_->depthDisplay() : nullptr;
  if (surface && !depthDisplayWired_) {
    depthDisplayWired_ = true;
    std::weak_ptr<ShootingWorkspaceEdits> weak = weak_from_this();
    surface->onFramePresented = [weak](const std::string& photoID, std::int64_t generation) {
      if (auto self = weak.lock()) self->noteDepthFramePresented(photoID, generation);
    };
  }
  return surface;
}

// Withdraws depth work for a photo that starts playing. Raising the token makes a running
// preparation stale, so finishDepthPrepare ignores its end; the phase is therefore set back here.
// A read already under way goes on, and its result is dropped on arrival while playback still
// occupies the video.
void ShootingWorkspaceEdits::invalidateDepthForPlayback(const std::string& photoID) {
  if (depthLoadQueued_ && depthLoadQueued_->id == photoID) depthLoadQueued_.reset();
  {
    std::lock_guard lock(depthPrepareLock_);
    ++depthPrepareToken_;
  }
  depthPreparePhase_ = DepthPreparePhase::idle;
  depthPreparePhotoID_.reset();
}

// Clears all depth state of the previous photo before queueing the new one, so nothing old can be
// shown or rendered meanwhile. With startRead false the load waits in its slot until pumpDepthLoad
// next runs.
void ShootingWorkspaceEdits::startDepthLoad(const std::string& photoID, const std::string& path,
                                            std::int64_t generation, bool startRead) {
  if (viewer_->playbackOccupiesVideo(photoID)) return;
  {
    // The preparation queue reads the token too, hence the lock; the phase and photo ID beside it
    // need none, as they are left to the main queue.
    std::lock_guard lock(depthPrepareLock_);
    ++depthPrepareToken_;
  }
  depthPreparePhase_ = DepthPreparePhase::idle;
  depthPreparePhotoID_.reset();
  depthLatestRequest_.reset();
  // A render still running for the previous photo now carries an older number, and
  // finishDepthRender discards it.
  ++depthRenderGeneration_;
  if (auto surface = depthDisplaySurface()) {
    surface->retarget(photoID, depthRenderGeneration_);
    surface->clear();
  }
  if (hooks_->clearDepthFrames) hooks_->clearDepthFrames();
  depthPreview = nullptr;
  depthPreviewID = std::nullopt;
  clearDepthInteractionStatus();
  depthMap_.reset();
  depthMattes_ = {};

  // Without a depth reader no file can offer depth, so every photo answers noDepth at once.
  if (isDepthStillImage(path) && hooks_->readDepth) {
    depthAvailability = KelmoraDepthAvailability::loading;
    std::optional<KelmoraDepthEdit> edit;
    // The remembered edit goes in before the map arrives, so the initial render can use it as soon
    // as the read ends.
    if (auto found = depthEdits_.find(photoID); found != depthEdits_.end()) edit = found->second;
    depthEdit = edit;
    depthAperture = edit ? edit->aperture : kDefaultAperture;
    // There is a single waiting slot, so a newer photo replaces one whose read has not begun.
    depthLoadQueued_ = DepthLoad{photoID, path, generation};
    if (startRead) pumpDepthLoad();
    return;
  }
  depthAvailability = KelmoraDepthAvailability::noDepth;
  depthEdit = std::nullopt;
  depthAperture = kDefaultAperture;
}

// Reads one file at a time and calls itself again after each. If A is being read while B and then
// C are selected, C overwrites B in the slot and is read next; B is never opened.
void ShootingWorkspaceEdits::pumpDepthLoad() {
  if (depthLoadInFlight_ || !depthLoadQueued_) return;
  if (viewer_->playbackOccupiesVideo(depthLoadQueued_->id)) {
    depthLoadQueued_.reset();
    return;
  }
  DepthLoad load = std::move(*depthLoadQueued_);
  // A moved-from optional still holds a value, so without this reset the same load would be
  // started again.
  depthLoadQueued_.reset();
  depthLoadInFlight_ = true;
  auto read = hooks_->readDepth;
  weakAsync(viewer_->inspectionQueue(), weak_from_this(), [load, read](ShootingWorkspaceEdits& self) {
    std::error_code error;
    std::optional<KelmoraDepthFileRead> result;
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    if (std::filesystem::exists(load.path, error) && read) result = read(load.path);
    weakAsync(DispatchQueue::main(), self.weak_from_this(), [load, result](ShootingWorkspaceEdits& self) {
      self.depthLoadInFlight_ = false;
      // The ID alone is not enough: the photo may have been left and selected again, which the
      // generation is there to tell apart.
      const bool current = self.viewer_->viewerSelectionGeneration() == load.generation &&
                           self.model_->selectedPhotoID() == load.id &&
                           !(self.viewer_->playbackOccupiesVideo(load.id));
      if (current && !result) {
        self.depthAvailability = KelmoraDepthAvailability::noDepth;
      } else if (current && result->map) {
        self.depthMap_ = result->map;
        self.depthMattes_ = result->mattes;
        self.depthLoadDepthMs_ = result->loadDepthMs;
        self.depthLoadMattesMs_ = result->loadMattesMs;
        self.depthAvailability = KelmoraDepthAvailability::available;
        // Without a large preview there is nothing to render on yet; the map stays ready for a
        // later request.
        if (self.viewer_->largePreview()) {
          self.scheduleDepthRender(KelmoraDepthRenderReason::initialLoad, Clock::now(), std::nullopt);
        }
      } else if (current) {
        // A file that declares disparity or depth but yields no map has failed, while one that
        // declares neither simply has no depth.
        const bool declared = result->disparityPresent || result->depthPresent;
        self.depthAvailability =
            declared ? KelmoraDepthAvailability::failed : KelmoraDepthAvailability::noDepth;
        self.depthEdit = std::nullopt;
        self.depthMattes_ = {};
      }
      // Runs for discarded results as well, otherwise a load that queued up during this read would
      // stay waiting.
      self.pumpDepthLoad();
    });
  });
}

// Builds a request from the current photo, preview, map and edit, then sends it to the renderer
// directly or by way of a preparation. The generation is raised only after all checks pass, so a
// refused call leaves a running render valid.
void ShootingWorkspaceEdits::scheduleDepthRender(KelmoraDepthRenderReason reason, Clock::time_point event,
                                                 std::optional<KelmoraDepthStatusAction> statusAction) {
  auto selected = model_->selectedPhotoID();
  auto preview = viewer_->largePreview();
  ImageBitmapRef bitmap = preview ? preview->bitmap : nullptr;
  if (*depthAvailability != KelmoraDepthAvailability::available || !selected || !depthMap_ || !bitmap) return;
  // An initial load passes without an edit so that the preparation can start early;
  // enqueueDepthInteractive then drops the render itself.
  if (!depthEdit.value() && reason != KelmoraDepthRenderReason::initialLoad) return;
  // A preview of 320 by 200 stops here and one of 321 by 200 goes on. Only focus actions report
  // the refusal; the others end silently.
  if (std::max(bitmap->width(), bitmap->height()) < kMinimumPreviewLongEdge) {
    if (statusAction && isFocusAction(*statusAction)) rejectDepthInteraction(*statusAction, *selected);
    return;
  }
  ++depthRenderGeneration_;
  if (auto surface = depthDisplaySurface()) surface->retarget(*selected, depthRenderGeneration_);
  if (statusAction) trackDepthInteraction(*statusAction, *selected, depthRenderGeneration_);

  DepthRenderRequest request;
  request.reason = reason;
  request.generation = depthRenderGeneration_;
  request.id = *selected;
  request.preview = bitmap;
  request.map = *depthMap_;
  request.mattes = depthMattes_;
  request.edit = *depthEdit;
  request.loadDepthMs = depthLoadDepthMs_;
  request.loadMattesMs = depthLoadMattesMs_;
  request.event = event;
  request.accepted = Clock::now();
  // A running preparation renders from this copy when it gets far enough, so changes made in the
  // meantime are not lost to the older request it was started with.
  depthLatestRequest_ = request;

  // Without a status hook both parts count as present, and the request goes straight to rendering.
  const auto [pyramid, protection] =
      hooks_->depthFrameStatus ? hooks_->depthFrameStatus(request.id, bitmap->width(), bitmap->height())
                               : std::pair{true, true};
  if (protection) {
    depthPreparePhase_ = DepthPreparePhase::prepared;
    depthPreparePhotoID_ = request.id;
    enqueueDepthInteractive(std::move(request));
  } else if (depthPreparePhase_ == DepthPreparePhase::preparing && depthPreparePhotoID_ == request.id) {
    // Without the pyramid the running preparation renders the newest request once it has one.
    if (pyramid) enqueueDepthInteractive(std::move(request));
  } else {
    // Also reached after a failed preparation, so the next change of a setting tries again.
    beginDepthPrepare(request);
  }
}

bool ShootingWorkspaceEdits::depthPrepareTokenIs(std::int64_t token) const {
  std::lock_guard lock(depthPrepareLock_);
  return depthPrepareToken_ == token;
}

void ShootingWorkspaceEdits::beginDepthPrepare(const DepthRenderRequest& request) {
  depthPreparePhase_ = DepthPreparePhase::preparing;
  depthPreparePhotoID_ = request.id;
  std::int64_t token;
  {
    std::lock_guard lock(depthPrepareLock_);
    // The token is only read here. It is raised when the photo changes or playback starts, which
    // is what makes this preparation stale.
    token = depthPrepareToken_;
  }
  auto prepare = hooks_->prepareDepth;
  weakAsync(depthPrepareQueue_, weak_from_this(), [request, token, prepare](ShootingWorkspaceEdits& self) {
    // The job may have waited in the queue while another photo was selected, so it checks before
    // starting costly work.
    if (!self.depthPrepareTokenIs(token)) return;
    const std::weak_ptr<ShootingWorkspaceEdits> weak = self.weak_from_this();
    const auto stillCurrent = [weak, token] {
      auto edits = weak.lock();
      return edits && edits->depthPrepareTokenIs(token);
    };
    // Called from within the preparation, so it moves to the main queue before touching the
    // selection or the latest request, and checks the token again there.
    const auto onPyramid = [weak, token, id = request.id] {
      weakAsync(DispatchQueue::main(), weak, [token, id](ShootingWorkspaceEdits& edits) {
        if (!edits.depthPrepareTokenIs(token) || edits.model_->selectedPhotoID() != id) return;
        if (edits.depthLatestRequest_ && edits.depthLatestRequest_->id == id)
          edits.enqueueDepthInteractive(*edits.depthLatestRequest_);
      });
    };
    if (prepare) prepare(request, stillCurrent, onPyramid);
    weakAsync(DispatchQueue::main(), weak,
              [token, request](ShootingWorkspaceEdits& edits) { edits.finishDepthPrepare(token, request); });
  });
}

void ShootingWorkspaceEdits::finishDepthPrepare(std::int64_t token, const DepthRenderRequest& request) {
  if (!depthPrepareTokenIs(token) || model_->selectedPhotoID() != request.id) return;
  // Judged by asking for the frame's status again, not by a result of the preparation; the second
  // value is the protection that scheduleDepthRender also requires.
  const bool complete =
      request.preview && hooks_->depthFrameStatus &&
      hooks_->depthFrameStatus(request.id, request.preview->width(), request.preview->height()).second;
  depthPreparePhase_ = complete ? DepthPreparePhase::prepared : DepthPreparePhase::failed;
  // Renders made from the pyramid alone lack the protection of the mattes: the newest is made again.
  if (depthLatestRequest_ && depthLatestRequest_->id == request.id)
    enqueueDepthInteractive(*depthLatestRequest_);
}

// Keeps one render running and at most one waiting. If request 5 is running when 6 and 7 arrive, 7
// overwrites 6; the result of 5 is then discarded as outdated and 7 starts.
void ShootingWorkspaceEdits::enqueueDepthInteractive(DepthRenderRequest request) {
  // An initial load of a photo without an edit has nothing to show beyond the plain preview.
  if (!request.edit && request.overlay == KelmoraDepthDebugOverlay::none) return;
  if (!hooks_->renderDepth) return;  // no renderer: the status watchdog ends the operation
  if (!depthRenderActive_) {
    startDepthRender(std::move(request));
  } else {
    depthRenderPending_ = std::move(request);  // only the newest waiting request survives
  }
}

void ShootingWorkspaceEdits::startDepthRender(DepthRenderRequest request) {
  // Stamped again at the real start, so time spent in the waiting slot is not counted as
  // rendering.
  request.accepted = Clock::now();
  depthRenderActive_ = true;
  auto render = hooks_->renderDepth;
  weakAsync(depthRenderQueue_, weak_from_this(), [request, render](ShootingWorkspaceEdits& self) {
    DepthRenderResult result = render(request);
    // Taken before the hop to the main queue, so that depthFrameInfo can tell rendering time from
    // the wait for that queue.
    const double completedAt = epochSecondsNow();
    weakAsync(DispatchQueue::main(), self.weak_from_this(),
              [request, result, completedAt](ShootingWorkspaceEdits& self) {
                self.finishDepthRender(request, result, completedAt);
              });
  });
}

KelmoraDepthFrameInfo ShootingWorkspaceEdits::depthFrameInfo(const DepthRenderRequest& request,
                                                             const DepthRenderResult& result,
                                                             double completedAt) const {
  KelmoraDepthFrameInfo info;
  info.event = epochSecondsOf(request.event);
  info.acceptedAt = epochSecondsOf(request.accepted);
  info.mainArrivedAt = epochSecondsNow();
  // Completion at 100.00 s and arrival at 100.25 s give a wait of 250 ms. The lower bound of 0
  // covers a wall clock set back in between.
  info.mainDispatchWaitMs =
      std::max<std::int64_t>(0, static_cast<std::int64_t>((info.mainArrivedAt - completedAt) * 1000));
  if (const auto& timing = result.metalTiming) {
    info.submittedAt = timing->submittedAt;
    info.gpuCompletedAt = timing->gpuCompletedAt;
    info.encodeMs = timing->encodeMs;
    info.gpuMs = timing->gpuMs;
    info.outputWidth = timing->outputWidth;
    info.outputHeight = timing->outputHeight;
    info.sampleCount = timing->sampleCount;
  } else {
    // A composed frame has no encoding step: its render on the processor stands for the GPU time.
    info.submittedAt = info.acceptedAt;
    info.gpuCompletedAt = completedAt;
    info.gpuMs = std::max<std::int64_t>(0, static_cast<std::int64_t>((completedAt - info.acceptedAt) * 1000));
    if (result.texture) {
      info.outputWidth = result.texture->width();
      info.outputHeight = result.texture->height();
    }
  }
  return info;
}

// Shows a result if it is still wanted, then passes the renderer on to the waiting request. The
// second part also runs for an outdated result, as otherwise rendering would stay marked active
// and no request could start.
void ShootingWorkspaceEdits::finishDepthRender(const DepthRenderRequest& request, DepthRenderResult result,
                                               double completedAt) {
  auto selected = model_->selectedPhotoID();
  if (depthRenderGeneration_ == request.generation && selected == request.id) {
    auto surface = depthDisplaySurface();
    const bool cropped = photoCrops->contains(request.id);
    // A frame goes to the screen through the surface once the viewer has given it a view (until then,
    // and while the photo shows a crop, it is shown as a bitmap); the status turns to success once the
    // view has drawn it.
    if (result.texture && surface && surface->preview() && !cropped) {
      surface->present(result.texture, depthFrameInfo(request, result, completedAt), request.id,
                       request.generation);
      depthPreviewID = std::nullopt;
      depthPreview = nullptr;
      // Here the frame is only on its way; the surface's callback reports it once drawn. The
      // bitmap path below has no such callback and reports at once.
      noteDepthPresenting(request.id, request.generation);
    } else if (result.image || result.texture) {
      if (surface) surface->clear();
      // The texture is turned into a bitmap only when the renderer supplied none.
      if (!result.image) result.image = result.texture->bitmap();
      // The viewer redraws when the preview changes and reads whose it is then, so the owner goes first.
      depthPreviewID = request.id;
      depthPreview = result.image;
      noteDepthFramePresented(request.id, request.generation);
    } else {
      failDepthInteraction(request.generation, request.id);
    }
  }
  auto pending = std::move(depthRenderPending_);
  depthRenderPending_.reset();
  // A reset or a change of photo raises the generation, so a request that waited through one is
  // dropped here. The active flag stays set when the next render follows directly.
  if (pending && pending->generation == depthRenderGeneration_ && selected == pending->id) {
    startDepthRender(std::move(*pending));
  } else {
    depthRenderActive_ = false;
  }
}

void ShootingWorkspaceEdits::setDepthFocus(DepthPoint normalized) {
  // Taken first, so that the frame's timing includes the depth lookup and the saving of the edit.
  const auto event = Clock::now();
  auto selected = model_->selectedPhotoID();
  if (*depthAvailability != KelmoraDepthAvailability::available || !depthMap_ || !selected) return;
  // The map is sampled in its stored orientation, so the point is converted for the lookup while
  // the edit keeps the point as given. Where no median can be found the click is ignored.
  auto median = depthMap_->median(KelmoraDepthOrientation::storedPoint(normalized, depthMap_->orientation));
  if (!median) return;
  KelmoraDepthEdit edit{normalized, *median, *depthAperture, *depthBlurStrengthScale};
  // Must be taken before rememberDepthEdit replaces the entry, or the change would be reported
  // with the new edit as its own predecessor.
  const auto before = depthEditOf(*selected);
  depthEdit = edit;
  rememberDepthEdit(edit, *selected);
  noteDepthEditChange(*selected, before);
  scheduleDepthRender(KelmoraDepthRenderReason::focusChange, event, KelmoraDepthStatusAction::focus);
}

void ShootingWorkspaceEdits::setDepthAperture(float aperture) {
  // The test for not a number comes first because std::clamp would let such a value through. An
  // aperture of 20 becomes 16, and if 16 is already set the next line returns.
  const float clamped =
      std::isnan(aperture) ? kDefaultAperture : std::clamp(aperture, kMinAperture, kMaxAperture);
  if (std::abs(clamped - *depthAperture) <= kControlTolerance) return;
  // Kept even when the photo has no edit yet; the next setDepthFocus then builds its edit with
  // this aperture.
  depthAperture = clamped;
  auto selected = model_->selectedPhotoID();
  if (!depthEdit.value() || !selected) return;
  // Starts from a copy, so the focus point and its sampled depth stay as they were.
  KelmoraDepthEdit edit = **depthEdit;
  edit.aperture = clamped;
  edit.blurStrengthScale = *depthBlurStrengthScale;
  const auto before = depthEditOf(*selected);
  depthEdit = edit;
  rememberDepthEdit(edit, *selected);
  noteDepthEditChange(*selected, before);
  scheduleDepthRender(KelmoraDepthRenderReason::apertureChange, Clock::now(),
                      KelmoraDepthStatusAction::aperture);
}

void ShootingWorkspaceEdits::setDepthBlurStrength(float scale) {
  // A value that is not a number falls back to 1, and 0.1 is raised to 0.25.
  const float clamped = std::isnan(scale) ? 1.0f : std::clamp(scale, kMinBlurStrength, kMaxBlurStrength);
  if (std::abs(clamped - *depthBlurStrengthScale) <= kControlTolerance) return;
  depthBlurStrengthScale = clamped;
  auto selected = model_->selectedPhotoID();
  if (!depthEdit.value() || !selected) return;
  KelmoraDepthEdit edit = **depthEdit;
  edit.blurStrengthScale = clamped;
  const auto before = depthEditOf(*selected);
  depthEdit = edit;
  rememberDepthEdit(edit, *selected);
  noteDepthEditChange(*selected, before);
  scheduleDepthRender(KelmoraDepthRenderReason::blurStrengthChange, Clock::now(),
                      KelmoraDepthStatusAction::blurStrength);
}

// Removes the edit from memory and store, then returns the controls and the display to the plain
// preview. The map, the mattes and the prepared frames stay, so a new focus point needs no new
// read.
void ShootingWorkspaceEdits::resetDepthEdit() {
  auto selected = model_->selectedPhotoID();
  if (!selected) return;
  const auto before = depthEditOf(*selected);
  rememberDepthEdit(std::nullopt, *selected);
  noteDepthEditChange(*selected, before);
  depthEdit = std::nullopt;
  depthAperture = kDefaultAperture;
  depthPreview = nullptr;
  depthPreviewID = std::nullopt;
  if (auto surface = depthDisplaySurface()) surface->clear();
  // A render still running or waiting with the removed edit would otherwise bring its effect back
  // on screen.
  ++depthRenderGeneration_;
}

// Changes the entry in memory first and then the stored one. Without a target to persist to, the
// edit lasts only as long as this object.
void ShootingWorkspaceEdits::rememberDepthEdit(const std::optional<KelmoraDepthEdit>& edit,
                                               const std::string& photoID) {
  if (edit) {
    depthEdits_[photoID] = *edit;
  } else {
    depthEdits_.erase(photoID);
  }
  auto target = persistTarget(photoID);
  if (!target) return;
  // Left empty when the edit is removed, and passed on like that so the store follows the removal
  // too.
  std::optional<PortableDepthEdit> portable;
  if (edit) portable = edit->portable();
  // An empty result means there is nothing to announce, so the model is not told of a
  // modification.
  if (auto changed = model_->store()->edits().setEdit(*target, photoID, portable)) {
    model_->noteContentModified({photoID}, *changed);
  }
}

}  // namespace kelmora
