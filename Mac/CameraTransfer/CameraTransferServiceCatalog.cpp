/*
 * Looks for an attached USB camera, opens it, and turns its file catalog into transfer jobs for
 * the running shooting session. State is kept on the main queue; camera calls run on cameraQueue_
 * through slot_ and post their answers back with the generation they were asked under, so late
 * ones can be dropped. A look at the devices leads to an open, then to a catalog walk that fixes
 * the baseline of names to leave alone, and later walks are reconciled against that baseline.
 * Names missing from it become jobs, are classified, and go to the transfer pump. Camera-owned
 * names are kept in a JSON file.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "Mac/CameraTransfer/CameraCatalogRules.hpp"
#include "Mac/CameraTransfer/CameraTransferService.hpp"
#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/SaveToFolder/KelmoraPhotoIdentity.hpp"

namespace kelmora {
namespace {

// Decimal form of the USB vendor id that device listings usually print in hex as 05ac.
constexpr std::int64_t kAppleVendorID = 1452;
// libgphoto2 has no contents or control authorization that a user grants to the application, so the
// diagnostics name the one label for a browser without such properties.
constexpr const char* kAuthorizationLabel = "unavailable";

// Decides which of two cameras wins in consider. The kind is compared in lower case by prefix, so
// "iPhone 15" matches "iphone". Without a telling kind, the vendor id and isCamera must both
// agree; an absent vendor id compares unequal and gives false.
bool isAppleHandheld(const CameraDeviceInfo& device) {
  std::string kind = device.productKind;
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char holding a non-ASCII byte can have.
  std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::tolower(c); });
  if (kind.starts_with("iphone") || kind.starts_with("ipad") || kind.starts_with("ipod")) return true;
  return device.usbVendorID == kAppleVendorID && device.isCamera;
}

std::string boolText(bool value) {
  return value ? "true" : "false";
}

// Whole milliseconds since `since`, the request of the catalog walk a line reports on.
long long elapsedMilliseconds(DispatchQueue::Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(DispatchQueue::Clock::now() - since).count();
}

// Text not listed here falls through to reconcile, including the "reconcile" that reconcileWith
// passes. A new source therefore needs its own line, or the rules will treat it as a reconcile
// pass.
CameraCatalogRules::Source sourceFrom(const std::string& source) {
  using Source = CameraCatalogRules::Source;
  if (source == "catalog") return Source::catalog;
  if (source == "didAddItems") return Source::didAddItems;
  if (source == "metadataRetry") return Source::metadataRetry;
  return Source::reconcile;
}

}  // namespace

void CameraTransferService::startDiscovery() {
  icbg("ICBG setup mainThread=" + boolText(DispatchQueue::main().isCurrent()));
  // A call from another queue posts itself to main and returns, so discoveryStarted_ and the
  // monitor and timer members below are touched on the main queue alone.
  if (!DispatchQueue::main().isCurrent()) {
    weakAsync(DispatchQueue::main(), weak_from_this(),
              [](CameraTransferService& self) { self.startDiscovery(); });
    return;
  }
  // A second call must stop here, or it would replace the running monitor and timer. Without a
  // camera backend the flag stays false.
  if (discoveryStarted_ || !options_.cameras) return;
  discoveryStarted_ = true;
  icbg("ICBG browser create");
  icbg("ICBG browser start");
  icbg(std::string("ICBG browser contentsAuthorizationStatus=") + kAuthorizationLabel);
  icbg(std::string("ICBG browser controlAuthorizationStatus=") + kAuthorizationLabel);
  std::weak_ptr<CameraTransferService> weak = weak_from_this();
  // Attachments are heard as they happen where udev can be monitored; elsewhere the attached cameras
  // are listed each period. The held camera's events (and a restricted phone's unlocking) are looked
  // at each period either way.
  deviceMonitor_ = options_.cameras->monitorDevices([weak] {
    weakAsync(DispatchQueue::main(), weak, [](CameraTransferService& self) { self.devicesChanged(); });
  });
  icbg(std::string("ICBG browser hotplug=") + (deviceMonitor_ ? "monitor" : "poll"));
  discoveryTimer_ = DispatchTimer::start(DispatchQueue::main(), Timing::reconcileInterval, [weak] {
    if (auto self = weak.lock()) self->pollDevices();
  });
  restoreUnfinishedSessionIfNeeded();
  // Forces the first look to list the bus even where attachments are heard, so that a camera
  // plugged in before the start is found too.
  busScanRequested_ = true;
  pollDevices();
}

void CameraTransferService::devicesChanged() {
  icbg("ICBG browser devices changed");
  busScanRequested_ = true;
  pollDevices();  // one in flight looks again when it comes back
}

// Takes one look at a time: the camera queue lists the bus and collects events, then main applies
// removals, additions, a missing baseline and a pending open, in that order. A call during a look
// returns at once; its request survives in busScanRequested_ and is served when the look
// completes.
void CameraTransferService::pollDevices() {
  if (!options_.cameras || pollInFlight_) return;
  pollInFlight_ = true;
  const bool scanBus = busScanRequested_ || !hearsAttachments();
  // Cleared before the listing starts, not after it. A device change that arrives during the look
  // sets it again, and the completion below sees that and starts another look.
  busScanRequested_ = false;
  // Compared again when the answer arrives: events read from one camera must not be applied to the
  // one that has replaced it.
  const std::uint64_t cameraGeneration = cameraGeneration_;
  const bool holdsCamera = camera_.has_value() && openSucceeded_;
  std::weak_ptr<CameraTransferService> weak = weak_from_this();
  cameraQueue_.async([weak, cameras = options_.cameras, slot = slot_, cameraGeneration, holdsCamera,
                      scanBus] {
    // An empty optional means the bus was not listed, while an empty vector means it was listed
    // and nothing was attached. The removal check depends on the difference; otherwise a look that
    // skipped the bus would drop the held camera.
    std::optional<std::vector<CameraDeviceInfo>> devices;
    if (scanBus) devices = cameras->listCameras();
    std::vector<CameraEvent> events;
    if (holdsCamera && slot->camera) {
      // The zero timeout asks for what is already pending instead of waiting. A failed poll leaves
      // the list empty and is treated like a look without events.
      if (auto polled = slot->camera->pollEvents(std::chrono::milliseconds(0))) events = std::move(*polled);
    }
    DispatchQueue::main().async([weak, devices = std::move(devices), events = std::move(events),
                                 cameraGeneration] {
      auto self = weak.lock();
      if (!self) return;
      // Cleared ahead of the handling, because the pollDevices call at the end of this block would
      // otherwise return without doing anything.
      self->pollInFlight_ = false;
      const bool sameCamera = cameraGeneration == self->cameraGeneration_;
      bool gone = false;
      bool added = false;
      for (const auto& event : events) {
        if (std::holds_alternative<CameraGoneEvent>(event)) gone = true;
        if (std::holds_alternative<CameraFileAddedEvent>(event)) added = true;
      }
      if (devices && self->loggedDeviceCount_ != devices->size()) {
        self->loggedDeviceCount_ = devices->size();
        self->icbg("ICBG browser device count=" + std::to_string(devices->size()));
      }
      if (self->camera_) {
        // Removal is handled before the listed devices are considered. If A is swapped for B
        // between two looks, the list holds B alone: A is unlisted and cameraRemoved empties
        // camera_, then the loop below offers B in the same pass.
        const bool unlisted =
            devices && std::none_of(devices->begin(), devices->end(),
                                    [&](const auto& device) { return device.id == self->camera_->id; });
        if (unlisted || (gone && sameCamera)) self->cameraRemoved();
      }
      if (devices) {
        for (const auto& device : *devices) {
          // The held camera is passed over, so considering it again does not reset its
          // availability. Another attached device comes by here with each listing, even after
          // consider has turned it down.
          if (!self->camera_ || self->camera_->id != device.id) {
            self->logDevice("ICBG device added callback", device);
            self->consider(device);
          }
        }
      }
      if (added && sameCamera) {
        // Both numbers serve the log. Of three added files, one in the baseline and one with a
        // job, count is 3 and fresh is 1. The burst below is scheduled even when fresh is 0.
        std::size_t count = 0, fresh = 0;
        for (const auto& event : events) {
          const auto* file = std::get_if<CameraFileAddedEvent>(&event);
          if (!file) continue;
          ++count;
          const std::string key = KelmoraPhotoIdentity::nameKey(file->name);
          if (!key.empty() && !self->baselineNames_.contains(key) && !self->jobs_.contains(key)) ++fresh;
        }
        const auto ms = static_cast<long long>(Date::now().secondsSince1970() * 1000);
        self->icbg("ICBG didAdd t=" + std::to_string(ms) + " count=" + std::to_string(count) +
                   " catalogBefore=" + std::to_string(self->diagnosticFileCount.value()) + " baselineReady=" +
                   boolText(self->baselineReady_) + " hasOpenSession=" + boolText(self->openSucceeded_) +
                   " accessRestricted=" + boolText(self->diagnosticAccessRestricted.value()));
        // Without a baseline the additions wait for it: it sees them.
        if (self->baselineReady_) {
          if (fresh > 0) self->icbg("ICBG didAdd fresh=" + std::to_string(fresh));
          self->scheduleReconcileBurst();
        }
      }
      // An open session without a baseline takes it from the next complete catalog, as after a
      // session the device reported as already open.
      if (self->camera_ && sameCamera && self->openSucceeded_ && !self->baselineReady_ &&
          !self->walkInFlight_ && self->sessionRunning()) {
        self->walkCatalog([](CameraTransferService& s, const auto& files) { s.captureBaseline(files); });
      }
      // A failed or restricted open is tried again while the session runs (a phone unlocked meanwhile).
      if (self->camera_ && !self->openSucceeded_ && !self->openInFlight_)
        self->openMatchingCameraIfPossible();
      // A device came or went while this look was under way.
      if (self->busScanRequested_) self->pollDevices();
    });
  });
}

// Empty texts print as "-" and absent USB ids as 0. The same id fills both uuid and persistent,
// since the device info carries a single identifier.
void CameraTransferService::logDevice(std::string_view prefix, const CameraDeviceInfo& device) const {
  const auto text = [](const std::string& value) { return value.empty() ? std::string("-") : value; };
  const bool usb = device.port.starts_with("usb:");
  icbg(std::string(prefix) + " name=" + text(device.name) + " kind=" + text(device.productKind) +
       " uuid=" + text(device.id) + " persistent=" + text(device.id) + " transport=" + (usb ? "usb" : "-") +
       " location=" + text(device.port) + " type=0x" + (device.isCamera ? "1" : "0") + " isCamera=" +
       boolText(device.isCamera) + " usbVendor=" + std::to_string(device.usbVendorID.value_or(0)) +
       " usbProduct=" + std::to_string(device.usbProductID.value_or(0)));
  if (!device.isCamera) return;
  // libgphoto2 tells nothing of a deletion lock or a photo library in the cloud: unknown, "-".
  const bool held = camera_ && camera_->id == device.id;
  icbg("ICBG camera candidate name=" + text(device.name));
  // The restriction flag describes the held camera, so for another device this prints false
  // whatever the flag says.
  icbg("ICBG camera accessRestricted=" + boolText(held && diagnosticAccessRestricted.value()));
  icbg("ICBG camera isLocked=- api=deletionLock");
  icbg("ICBG camera iCloudPhotosEnabled=-");
}

// Takes the restriction from availability, not from the open's answer. When openCompleted first
// calls it, availability normally still holds the catalogLoading set by the request, so the flag
// is cleared here and raised again by the restricted branch there.
void CameraTransferService::logPostOpen(bool hasOpenSession) {
  const bool restricted = availability.value().kind == ImageCaptureAvailability::Kind::accessRestricted;
  if (diagnosticAccessRestricted.value() != restricted) diagnosticAccessRestricted = restricted;
  icbg("ICBG postOpen accessRestricted=" + boolText(restricted));
  icbg("ICBG postOpen hasOpenSession=" + boolText(hasOpenSession));
}

// Adopts a device as the current camera, and opens it if a session runs. An Apple handheld
// displaces a held camera of another kind: with a DSLR held, an iPhone takes over; with an iPhone
// held, a DSLR or a second iPhone is ignored.
void CameraTransferService::consider(const CameraDeviceInfo& device) {
  if (!diagnosticDeviceFound.value()) diagnosticDeviceFound = true;
  logDevice("ICBG device added", device);
  if (!device.isCamera) return;
  if (camera_ && camera_->id != device.id) {
    if (!isAppleHandheld(device) || isAppleHandheld(*camera_)) {
      icbg("ICBG camera candidate ignored name=" + device.name + " reason=anotherCamera");
      return;
    }
    icbg("ICBG camera candidate replacing name=" + camera_->name + " with name=" + device.name);
    // The handle is released on cameraQueue_, where polls, opens and listings use it, so main does
    // not pull it away from under one of them.
    cameraQueue_.async([slot = slot_] { slot->camera.reset(); });
    // These flags have to be reset here. The old camera's open comes back with an outdated
    // generation and openCompleted drops it before clearing openInFlight_; left set, it would
    // block the open of the new camera.
    openInFlight_ = false;
    openSucceeded_ = false;
    catalogReady_ = false;
    baselineReady_ = false;
    walkInFlight_ = false;  // the old camera's walk comes back to nobody
    diagnosticOpenSucceeded = false;
    diagnosticCatalogReady = false;
  }
  // Must be compared before camera_ is overwritten. The new number makes answers still on their
  // way from the previous camera fail their generation check.
  if (!camera_ || camera_->id != device.id) ++cameraGeneration_;
  camera_ = device;
  availability = ImageCaptureAvailability{ImageCaptureAvailability::Kind::deviceFound, {}};
  if (sessionRunning()) {
    // From unavailable or wireless the transport passes through switching to usbPreparing, both of
    // which reconcileCatalog accepts for a walk. In other states it is left as it is.
    if (transportState_ == ShootingTransportState::unavailable ||
        transportState_ == ShootingTransportState::wirelessActive) {
      issue(ShootingTransportState::switching);
      issue(ShootingTransportState::usbPreparing);
    }
    openMatchingCameraIfPossible();
  }
  statusChanged();
}

// May be called again and again: by consider, by each look while the camera is not open, and after
// a walk that found no handle. It opens at most once at a time, and with an open session it goes
// straight to the baseline or a reconcile.
void CameraTransferService::openMatchingCameraIfPossible() {
  if (!sessionRunning()) return;
  if (!camera_) {
    availability = ImageCaptureAvailability{ImageCaptureAvailability::Kind::unavailable, {}};
    icbg("ICBG usbActive eligibility=false reason=noCamera");
    return;
  }
  logDevice("ICBG camera selected", *camera_);
  // Whether the device withholds its contents is known only once the open answers.
  const bool isRestricted = availability.value().kind == ImageCaptureAvailability::Kind::accessRestricted;
  if (diagnosticAccessRestricted.value() != isRestricted) diagnosticAccessRestricted = isRestricted;
  const std::string restricted = boolText(isRestricted);
  icbg("ICBG preOpen accessRestricted=" + restricted);
  icbg(std::string("ICBG preOpen contentsAuthorizationStatus=") + kAuthorizationLabel);
  if (openSucceeded_) {
    icbg("ICBG open request skipped reason=hasOpenSession");
    if (!diagnosticOpenSucceeded.value()) diagnosticOpenSucceeded = true;
    if (transportState_ == ShootingTransportState::unavailable ||
        transportState_ == ShootingTransportState::wirelessActive) {
      issue(ShootingTransportState::switching);
      issue(ShootingTransportState::usbPreparing);
    }
    // With a baseline the catalog is compared against it. Without one nothing can be told apart as
    // new, so the walk has to produce the baseline first.
    if (baselineReady_) {
      reconcileCatalog("sessionAlreadyOpen");
    } else {
      walkCatalog([](CameraTransferService& self, const auto& files) { self.captureBaseline(files); });
    }
    statusChanged();
    return;
  }
  // Repeated requests end here until openCompleted, a camera change or a removal clears the flag.
  if (openInFlight_) {
    icbg("ICBG open request already in flight");
    return;
  }
  availability = ImageCaptureAvailability{ImageCaptureAvailability::Kind::catalogLoading, {}};
  openInFlight_ = true;
  icbg("ICBG camera open requested");
  icbg("ICBG open request delegateAssigned=true mainThread=true");
  icbg("ICBG open request accessRestricted=" + restricted + " auth=" + kAuthorizationLabel);
  const std::uint64_t cameraGeneration = cameraGeneration_;
  std::weak_ptr<CameraTransferService> weak = weak_from_this();
  cameraQueue_.async([weak, cameras = options_.cameras, slot = slot_, device = *camera_, cameraGeneration] {
    // Starts out as success, so a slot that already holds this very device answers without a
    // second open.
    std::expected<void, CameraError> result;
    if (!slot->camera || slot->camera->device().id != device.id) {
      // The old handle goes before the new open. If that open fails, the slot is empty instead of
      // holding a different device, and a walk then reports sessionNotOpen.
      slot->camera.reset();
      auto opened = cameras->open(device);
      if (opened) {
        slot->camera = std::move(*opened);
      } else {
        result = std::unexpected(opened.error());
      }
    }
    DispatchQueue::main().async([weak, cameraGeneration, result = std::move(result)]() mutable {
      if (auto self = weak.lock()) self->openCompleted(cameraGeneration, std::move(result));
    });
  });
}

// Applies the answer of an open on the main queue. Success leads to the baseline walk; a failure
// leaves both open flags false, which makes the next look try again while the session runs.
void CameraTransferService::openCompleted(std::uint64_t cameraGeneration,
                                          std::expected<void, CameraError> result) {
  // An answer for a replaced or removed camera changes nothing: the flags were reset at that point
  // and may by now describe the next camera's open.
  if (cameraGeneration != cameraGeneration_) return;
  openInFlight_ = false;
  const std::string errorText = result ? std::string("nil") : result.error().description;
  // Both codes count as open although the slot may hold no handle. In that case the next look
  // starts a baseline walk, the walk fails with sessionNotOpen, and its failure branch clears
  // openSucceeded_ and requests a real open.
  const bool alreadyOpen =
      !result && result.error().domain == CameraError::cameraDomain &&
      (result.error().code == CameraError::alreadyOpen || result.error().code == CameraError::openInProgress);
  icbg("ICBG open completion error=" + errorText);
  const bool hasOpenSession = result.has_value() || alreadyOpen;
  icbg("ICBG hasOpenSession=" + boolText(hasOpenSession));
  if (camera_) logPostOpen(hasOpenSession);
  if (result || alreadyOpen) {
    cameraHeldElsewhere_ = false;
    openSucceeded_ = true;
    if (!diagnosticOpenSucceeded.value()) diagnosticOpenSucceeded = true;
    icbg("ICBG open success");
    if (alreadyOpen) {
      // The device's session is open already: it counts as open, and the baseline comes from the next
      // complete catalog (the next look at the camera), not from this answer.
      icbg("ICBG open completion error=" + errorText + " treated=alreadyOpen");
      logPostOpen(true);
    } else {
      icbg("ICBG camera open completed error=nil");
      // A baseline may already exist when the same camera was reopened after a lost handle. It is
      // kept then, and the interval reconcile carries on against it.
      if (!baselineReady_) {
        walkCatalog([](CameraTransferService& self, const auto& files) { self.captureBaseline(files); });
      }
    }
  } else {
    openSucceeded_ = false;
    if (diagnosticOpenSucceeded.value()) diagnosticOpenSucceeded = false;
    const auto& error = result.error();
    // Codes are compared within the camera domain, since the same number from another domain need
    // not mean the same error.
    const bool restricted =
        error.domain == CameraError::cameraDomain && error.code == CameraError::accessRestricted;
    cameraHeldElsewhere_ =
        error.domain == CameraError::cameraDomain && error.code == CameraError::heldByOtherProgram;
    icbg("ICBG open failed error=" + error.description);
    icbg("ICBG camera open completed error=" + error.description);
    if (restricted) {
      availability = ImageCaptureAvailability{ImageCaptureAvailability::Kind::accessRestricted, {}};
      if (!diagnosticAccessRestricted.value()) diagnosticAccessRestricted = true;
      icbg("ICBG usbActive eligibility=false reason=accessRestrictionError");
      // Restriction and a camera held by another program take the transport to unavailable. Other
      // open errors show in availability but leave the transport state alone.
      noteUSBUnavailable();
    } else {
      availability = ImageCaptureAvailability{ImageCaptureAvailability::Kind::error, error.description};
      icbg(std::string("ICBG usbActive eligibility=false reason=") +
           (cameraHeldElsewhere_ ? "heldByOtherProgram" : "openFailed"));
      // Until the other program lets go, USB is as unavailable as a locked phone's.
      if (cameraHeldElsewhere_) noteUSBUnavailable();
    }
  }
  statusChanged();
}

// Forgets the camera but leaves jobs_ and baselineNames_ as they are. With baselineReady_ false,
// classify and reconcileWith return at once, so those jobs rest until a camera has delivered a new
// baseline.
void CameraTransferService::cameraRemoved() {
  if (camera_) {
    logDevice("ICBG device removed", *camera_);
  } else {
    icbg("ICBG device removed name=-");
  }
  camera_.reset();
  cameraHeldElsewhere_ = false;
  diagnosticOpenSucceeded = false;
  diagnosticCatalogReady = false;
  diagnosticFileCount = 0;
  diagnosticAccessRestricted = false;
  // Another attached device is found again by the same look that noticed the removal.
  diagnosticDeviceFound = false;
  // Raised even though the same device may come back: a listing or open requested before the
  // unplugging must not count for the new connection.
  ++cameraGeneration_;
  cameraQueue_.async([slot = slot_] { slot->camera.reset(); });
  openInFlight_ = false;
  openSucceeded_ = false;
  catalogReady_ = false;
  baselineReady_ = false;
  walkInFlight_ = false;
  availability = ImageCaptureAvailability{ImageCaptureAvailability::Kind::unavailable, {}};
  noteUSBUnavailable();
  refreshQueueCounts();
  statusChanged();
}

// Acts while the session is active or ending. During starting, or without a session, the transport
// state stays unchanged.
void CameraTransferService::noteUSBUnavailable() {
  if (session_ &&
      (session_->state == ShootingSessionState::active || session_->state == ShootingSessionState::ending)) {
    issue(ShootingTransportState::unavailable);
  }
}

// Lists the files on cameraQueue_ and hands them to `then` on the main queue. A request made while
// a walk is in flight is dropped, and `then` does not run on a failure or after the camera or
// session has changed, so callers must not rely on being called back.
void CameraTransferService::walkCatalog(
    std::function<void(CameraTransferService&, const std::vector<CameraFileEntry>&)> then) {
  if (walkInFlight_ || !camera_) return;
  walkInFlight_ = true;
  const std::uint64_t cameraGeneration = cameraGeneration_;
  const std::uint64_t sessionGeneration = sessionGeneration_;
  // Taken before the work is queued, so the logged duration includes waiting behind other camera
  // work.
  const auto started = DispatchQueue::Clock::now();
  std::weak_ptr<CameraTransferService> weak = weak_from_this();
  cameraQueue_.async(
      [weak, slot = slot_, cameraGeneration, sessionGeneration, started, then = std::move(then)]() mutable {
        std::expected<std::vector<CameraFileEntry>, CameraError> files =
            slot->camera ? slot->camera->listFiles()
                         : std::unexpected(CameraError::camera(CameraError::sessionNotOpen, "no camera"));
        DispatchQueue::main().async([weak, cameraGeneration, sessionGeneration, started,
                                     then = std::move(then), files = std::move(files)] {
          auto self = weak.lock();
          if (!self) return;
          // The order of these checks matters. A walk of an earlier camera must not clear
          // walkInFlight_, which may now belong to the new camera's walk. A walk from an earlier
          // session is still this camera's, so it clears the flag before being dropped; otherwise
          // no further walk could start.
          if (cameraGeneration != self->cameraGeneration_) return;
          self->walkInFlight_ = false;
          if (sessionGeneration != self->sessionGeneration_) return;
          if (!files) {
            self->icbg("ICBG catalog walk failed error=" + files.error().description);
            if (files.error().code == CameraError::deviceGone) self->cameraRemoved();
            // A session counted as open that we hold no handle of: open it for ourselves.
            if (files.error().code == CameraError::sessionNotOpen && self->openSucceeded_) {
              self->openSucceeded_ = false;
              self->diagnosticOpenSucceeded = false;
              self->icbg("ICBG retry open");
              self->openMatchingCameraIfPossible();
            }
            return;
          }
          // Set right before the callback, so that the durations logged by captureBaseline and
          // reconcileWith belong to the list they were given.
          self->walkStarted_ = started;
          then(*self, *files);
        });
      });
}

// Draws the line between files to leave on the camera and files of this session, judged by name,
// remembered session names and creation date against the session start. It runs to the end once
// per baseline; a later call returns while baselineReady_ holds.
void CameraTransferService::captureBaseline(const std::vector<CameraFileEntry>& files) {
  if (!camera_ || !session_ || baselineReady_) return;
  icbg("ICBG camera ready callback");
  icbg("ICBG complete content catalog callback files=" + std::to_string(files.size()));
  diagnosticFileCount = static_cast<std::int64_t>(files.size());
  catalogReady_ = true;
  std::size_t candidates = 0;
  for (const auto& file : files) {
    const std::string key = KelmoraPhotoIdentity::nameKey(file.name);
    if (key.empty()) continue;
    const auto verdict = CameraCatalogRules::baselineVerdict(key, sessionFilenames_.contains(key),
                                                             file.creationDate, session_->startedAt);
    if (verdict == CameraCatalogRules::BaselineVerdict::baseline) {
      baselineNames_.insert(key);
    } else if (verdict == CameraCatalogRules::BaselineVerdict::candidate) {
      ++candidates;
      // Candidates are just recorded here. classify returns while baselineReady_ is false, so it
      // has to wait for the loop further down.
      noteDiscovered(file);
    }
  }
  baselineReady_ = true;
  diagnosticCatalogReady = true;
  availability = ImageCaptureAvailability{ImageCaptureAvailability::Kind::ready, {}};
  icbg("ICBG USB preparation timer cancelled reason=baselineReady");
  icbg("ICBG baseline count=" + std::to_string(baselineNames_.size()) +
       " durationMs=" + std::to_string(elapsedMilliseconds(walkStarted_)));
  icbg("ICBG baseline sessionCandidates=" + std::to_string(candidates));
  icbg("ICBG usbActive eligibility=true reason=catalogAndBaseline");
  // A transport already in usbPreparing goes directly to usbActive; one that is on wireless passes
  // through switching first.
  if (transportState_ == ShootingTransportState::wirelessActive) issue(ShootingTransportState::switching);
  issue(ShootingTransportState::usbActive);
  const auto order = jobOrder_;
  // Covers the whole job order, not just the candidates of this walk, so jobs left from before a
  // reconnect are classified too. The loop runs over a copy and does not depend on what classify
  // and pump do to jobOrder_.
  for (const auto& key : order) classify(key, "catalog");
  pump();
  startReconcileTimer();
  // The same list is reconciled at once, without another walk, so names that received neither
  // verdict above are judged now and not at the next interval.
  reconcileWith(files, "postBaseline");
}

// Checks its conditions at each call, so the timer and the burst may fire at any moment: without a
// baseline, camera, running session or USB transport nothing is listed.
void CameraTransferService::reconcileCatalog(const std::string& reason) {
  if (!baselineReady_ || !camera_ || !session_) return;
  if (session_->state != ShootingSessionState::starting && session_->state != ShootingSessionState::active &&
      session_->state != ShootingSessionState::ending) {
    return;
  }
  if (transportState_ != ShootingTransportState::usbPreparing &&
      transportState_ != ShootingTransportState::usbActive &&
      transportState_ != ShootingTransportState::switching) {
    return;
  }
  walkCatalog(
      [reason](CameraTransferService& self, const auto& files) { self.reconcileWith(files, reason); });
}

// Compares a full listing with the baseline and the jobs, then uses the pass to repeat saves that
// failed and to look again at jobs lacking metadata.
void CameraTransferService::reconcileWith(const std::vector<CameraFileEntry>& files,
                                          const std::string& reason) {
  if (!baselineReady_ || !session_) return;
  std::size_t known = 0, fresh = 0;
  for (const auto& file : files) {
    const std::string key = KelmoraPhotoIdentity::nameKey(file.name);
    // Nameless files count as known because they have no key to track them by.
    if (key.empty() || baselineNames_.contains(key)) {
      ++known;
      continue;
    }
    const bool hasJob = jobs_.contains(key);
    const auto verdict =
        CameraCatalogRules::reconcileVerdict(key, false, hasJob, sessionFilenames_.contains(key));
    if (verdict.known) ++known;
    if (verdict.isNew) {
      ++fresh;
      // noteDiscovered may decline the file once the session takes no new ones. classify then
      // finds no job and returns, while the file still counts as new in the log.
      noteDiscovered(file);
      classify(key, "reconcile");
    } else if (hasJob) {
      // The camera may report a size or a date it lacked before.
      jobs_[key].file = file;
    }
  }
  icbg("ICBG reconcile reason=" + reason + " catalog=" + std::to_string(files.size()) +
       " known=" + std::to_string(known) + " new=" + std::to_string(fresh) +
       " queued=" + std::to_string(usbQueued.value()) +
       " durationMs=" + std::to_string(elapsedMilliseconds(walkStarted_)));
  if (kelmoraCameraOwnedNamesUnsaved_) {
    // The load comes first because saveCameraOwnedNames refuses to write until the names on disk
    // have been read or kept aside.
    loadCameraOwnedNames();
    saveCameraOwnedNames();
  }
  if (snapshotUnsaved_) saveSnapshot(*snapshotUnsaved_);
  // Jobs waiting for metadata are looked at again with what the camera reports now.
  for (const auto& key : jobOrder_) {
    const auto& job = jobs_[key];
    // The flag picks out jobs that missingMetadata has already seen, including those whose timed
    // retries have run out.
    if (job.state == USBTransferState::discovered && job.missingMetadataLogged) classify(key, "reconcile");
  }
  pump();
}

// Cancels the previous timer, so a new baseline after a reconnect does not leave two running. It
// need not be stopped when the camera goes, since reconcileCatalog then returns early.
void CameraTransferService::startReconcileTimer() {
  reconcileTimer_.cancel();
  std::weak_ptr<CameraTransferService> weak = weak_from_this();
  reconcileTimer_ = DispatchTimer::start(DispatchQueue::main(), Timing::reconcileInterval, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->logCatalogSnapshot("interval");
    self->reconcileCatalog("interval");
  });
}

// Gathers a run of additions into one walk: each call cancels the pending one and starts the delay
// anew. Three additions noticed within Timing::reconcileBurst of one another give one walk after
// the third, and the interval timer still walks if additions keep coming.
void CameraTransferService::scheduleReconcileBurst() {
  reconcileBurst_.cancel();
  std::weak_ptr<CameraTransferService> weak = weak_from_this();
  reconcileBurst_ = DispatchWorkItem([weak] {
    if (auto self = weak.lock()) self->reconcileCatalog("addBurst");
  });
  DispatchQueue::main().asyncAfter(Timing::reconcileBurst, reconcileBurst_);
}

void CameraTransferService::logCatalogSnapshot(const std::string& reason) {
  const auto ms = static_cast<long long>(Date::now().secondsSince1970() * 1000);
  std::string line = "ICBG catalog snapshot t=" + std::to_string(ms) + " reason=" + reason;
  if (!camera_) {
    icbg(line + " count=-1 camera=nil");
    return;
  }
  icbg(line + " jobs=" + std::to_string(jobs_.size()) + " baseline=" + std::to_string(baselineNames_.size()) +
       " catalogReady=" + boolText(catalogReady_));
}

// Creates the job for a file, or refreshes the one its name already has. Refreshing goes on after
// the session stops accepting files; creating does not.
void CameraTransferService::noteDiscovered(const CameraFileEntry& file) {
  const std::string key = KelmoraPhotoIdentity::nameKey(file.name);
  if (key.empty()) return;  // a nameless file stays unknown: it could never be told from another
  auto found = jobs_.find(key);
  if (found == jobs_.end() && !acceptsNewShootingFiles()) return;
  // Built from name and size, so it changes when the camera reports a size it lacked before. The
  // key uses the name alone and stays stable, which is why jobs_ is indexed by it.
  const std::string identity = KelmoraPhotoIdentity::claimKey(file.name, file.size);
  if (found != jobs_.end()) {
    found->second.file = file;
    found->second.identity = identity;
    found->second.name = file.name;
    return;
  }
  USBTransferJob job;
  job.key = key;
  job.identity = identity;
  job.name = file.name;
  job.file = file;
  // Map and order are extended together: loops over jobOrder_ look up each key in jobs_ and expect
  // to find it.
  jobs_.emplace(key, std::move(job));
  jobOrder_.push_back(key);
  usbDiscovered = usbDiscovered.value() + 1;
  icbg("ICBG file discovered id=" + identity + " name=" + file.name + " size=" + std::to_string(file.size));
  refreshQueueCounts();
}

void CameraTransferService::skipped(const USBTransferJob& job, std::string_view reason) const {
  icbg("ICBG file skipped id=" + job.identity + " reason=" + std::string(reason));
}

// Collects the facts about one job, lets CameraCatalogRules decide, and carries out the decision.
// Without a baseline, session or job it does nothing, so it can be called for keys that were
// declined.
void CameraTransferService::classify(const std::string& key, const std::string& source) {
  if (!baselineReady_ || !session_) return;
  auto found = jobs_.find(key);
  if (found == jobs_.end()) return;
  USBTransferJob& job = found->second;
  // Recomputed because reconcileWith and the metadata retry replace job.file without touching the
  // identity, which the ledger check below depends on.
  job.identity = KelmoraPhotoIdentity::claimKey(job.file.name, job.file.size);
  if (!job.file.name.empty()) job.name = job.file.name;

  CameraCatalogRules::ClassifyInput input;
  input.source = sourceFrom(source);
  input.state = job.state;
  input.missingMetadataFlag = job.missingMetadataLogged;
  input.sessionState = session_->state;
  input.sessionStartedAt = session_->startedAt;
  input.file.name = job.file.name;
  input.file.size = job.file.size;
  input.file.uti = job.file.mimeType;
  input.file.creationDate = job.file.creationDate;
  input.inBaseline = baselineNames_.contains(key);
  input.inSessionFilenames = sessionFilenames_.contains(key);
  // The three checks are passed as callables so that the rules can ask for them when needed; they
  // may read a file or search the ledger. They hold a reference to the job and must not outlive
  // this call.
  input.cameraOwned = [this, &job] { return ownsKelmoraCameraFile(job.name); };
  input.sessionReceivedName = [this, &job] { return sessionAlreadyReceivedFilename(job.name); };
  input.ledgerReceived = [this, &job] {
    return ledger().alreadyReceived(job.identity, session_->destinationMacID, session_->destinationID);
  };
  const auto decision = CameraCatalogRules::classify(input);
  using Outcome = CameraCatalogRules::ClassifyDecision::Outcome;
  // Applied before the outcome, so a failed job starts over with a clean count and the switch
  // below can still move it on from discovered.
  if (decision.resetFromFailed) {
    job.state = USBTransferState::discovered;
    job.retries = 0;
    job.missingMetadataLogged = false;
  }
  // missingMetadata logs its own skip, once per job, and is left out here so that repeated retries
  // do not fill the log.
  if (decision.skippedReason && decision.outcome != Outcome::missingMetadata)
    skipped(job, *decision.skippedReason);
  if (decision.addToBaseline) baselineNames_.insert(key);
  switch (decision.outcome) {
    case Outcome::unchanged:
    case Outcome::baseline:
      break;
    case Outcome::missingMetadata:
      missingMetadata(job);
      break;
    case Outcome::unsupported:
      job.state = USBTransferState::failed;
      break;
    case Outcome::committed:
      job.state = USBTransferState::committed;
      break;
    case Outcome::queued: {
      job.state = USBTransferState::queued;
      // Until now the count held metadata attempts; the queued job starts again from zero.
      job.retries = 0;
      job.nextAttempt = {};
      // Remembered under the session, so that a later baseline sees the name among
      // sessionFilenames_ when it judges the file.
      rememberSessionFile(key);
      icbg("ICBG file eligible id=" + job.identity);
      icbg("ICBG queue add id=" + job.identity);
      break;
    }
  }
  if (decision.recount) refreshQueueCounts();
  // Comes last, when the job's state and the counts already show it as queued.
  if (decision.outcome == Outcome::queued) pump();
}

// Logs the gap once, then retries after the delay the rules give for this attempt. The flag set
// here also lets reconcileWith find the job again after the rules stop giving delays.
void CameraTransferService::missingMetadata(USBTransferJob& job) {
  if (!job.missingMetadataLogged) {
    skipped(job, "missingMetadata");
    job.missingMetadataLogged = true;
  }
  job.retries += 1;
  const auto delay = CameraCatalogRules::metadataRetryDelay(job.retries);
  if (!delay) return;  // stays discovered until a later pass looks again
  // Copied, because the job behind the reference may be gone by the time the delayed block runs.
  const std::string key = job.key;
  // The file's facts come from the camera: a retry lists the catalog again and classifies with them.
  weakAsyncAfter(DispatchQueue::main(), std::chrono::milliseconds(static_cast<int>(*delay * 1000)),
                 weak_from_this(), [key](CameraTransferService& self) {
                   if (!self.camera_) return;
                   // If another walk is in flight this request is dropped, and the job waits for
                   // the next reconcile pass.
                   self.walkCatalog([key](CameraTransferService& s, const auto& files) {
                     for (const auto& file : files) {
                       if (KelmoraPhotoIdentity::nameKey(file.name) != key) continue;
                       if (auto job = s.jobs_.find(key); job != s.jobs_.end()) job->second.file = file;
                     }
                     // Runs even if the file was not in the list; the job is then judged by the
                     // facts it already had.
                     s.classify(key, "metadataRetry");
                   });
                 });
}

// Matches by name key within this session's ledger records, ignoring size. A received photo is
// therefore recognised even if the camera now reports a different size and so a different
// identity.
bool CameraTransferService::sessionAlreadyReceivedFilename(const std::string& name) const {
  const std::string key = KelmoraPhotoIdentity::nameKey(name);
  if (!session_ || key.empty()) return false;
  for (const auto& row : ledger().records(session_->sessionID)) {
    if (row.status == ShootingPhotoTransferState::received &&
        KelmoraPhotoIdentity::nameKey(row.sourceFilename.value_or("")) == key) {
      return true;
    }
  }
  return false;
}

// Reads the saved names until one attempt settles the matter. The loaded flag means that the file
// may be overwritten: it was read, did not exist, or has been moved out of the way.
void CameraTransferService::loadCameraOwnedNames() {
  if (kelmoraCameraOwnedNamesLoaded_) return;
  const std::filesystem::path file = cameraOwnedNamesFile();
  auto text = FileSystem::readTextFile(file, 16 * 1024 * 1024);
  // No file yet is an ordinary start with an empty set, not a failure.
  if (!text && text.error() == FileSystemError::notFound) {
    kelmoraCameraOwnedNamesLoaded_ = true;
    return;
  }
  if (text) {
    // With exceptions turned off, malformed text yields a discarded value. That is not an array,
    // so it takes the same path as an unreadable file.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_array()) {
      for (const auto& name : json) {
        // Adds to the set instead of replacing it, since names may have been noted in memory while
        // earlier loads failed. Entries that are not strings are passed over.
        if (name.is_string()) kelmoraCameraOwnedNames_.insert(name.get<std::string>());
      }
      kelmoraCameraOwnedNamesLoaded_ = true;
      return;
    }
  }
  // A file this run cannot read holds names it does not see: the next write would replace them, and
  // their files would be fetched again. It is kept aside first; while that fails, nothing replaces it
  // and the next look reads it again.
  if (auto kept = FileSystem::keepAside(file)) {
    icbgLog_.error("ICBG kelmora camera owned names unreadable, kept aside",
                   {logPublic("keptAs", kept->filename().string())});
    kelmoraCameraOwnedNamesLoaded_ = true;
  } else {
    icbgLog_.error("ICBG kelmora camera owned names unreadable and not kept aside",
                   {logPublic("error", toString(kept.error()))});
  }
}

bool CameraTransferService::ownsKelmoraCameraFile(const std::string& name) {
  loadCameraOwnedNames();
  return kelmoraCameraOwnedNames_.contains(KelmoraPhotoIdentity::nameKey(name));
}

void CameraTransferService::noteKelmoraCameraRollFile(const std::string& cameraRollFilename) {
  loadCameraOwnedNames();
  const std::string key = KelmoraPhotoIdentity::nameKey(cameraRollFilename);
  if (key.empty()) return;
  const bool isNew = kelmoraCameraOwnedNames_.insert(key).second;
  // A known name needs no write unless an earlier one is still outstanding; then even a repeated
  // name serves as the occasion to try again.
  if (!isNew && !kelmoraCameraOwnedNamesUnsaved_) return;
  saveCameraOwnedNames();
  if (isNew) icbg("ICBG kelmora camera owned filename=" + key);
}

// Writes the whole set each time and records in kelmoraCameraOwnedNamesUnsaved_ whether a write is
// still owed.
void CameraTransferService::saveCameraOwnedNames() {
  if (!kelmoraCameraOwnedNamesLoaded_) {
    // An unreadable file that could not be kept aside is not replaced (loadCameraOwnedNames).
    kelmoraCameraOwnedNamesUnsaved_ = true;
    return;
  }
  nlohmann::json json = nlohmann::json::array();
  for (const auto& name : kelmoraCameraOwnedNames_) json.push_back(name);
  // A folder that cannot be made shows as the write's own failure.
  (void)FileSystem::createDirectories(options_.stateDirectory);
  const auto written = FileSystem::writeAtomically(cameraOwnedNamesFile(), json.dump());
  // Stores the new state and returns the old one. A first failure gives false and is logged, a
  // second gives true and stays silent, and the success after that gives true and logs "written
  // after all".
  const bool wasUnsaved = std::exchange(kelmoraCameraOwnedNamesUnsaved_, !written);
  if (written) {
    if (wasUnsaved) icbg("ICBG kelmora camera owned names written after all");
    return;
  }
  // The names stay known in memory, so this run fetches none of their files. A restart before a write
  // goes through would not know them and would fetch those files from the camera again: the write is
  // tried again with the next name and at every catalog pass until it goes through. Said once per
  // failure, not at every retry.
  if (wasUnsaved) return;
  icbgLog_.error("ICBG kelmora camera owned names not written",
                 {logPublic("error", toString(written.error())),
                  logPublic("names", std::to_string(kelmoraCameraOwnedNames_.size())),
                  logPublic("retry", "nextNameOrCatalogPass")});
}

// insert reports whether the name was new, so the snapshot is saved when the set grows and not for
// a name it already holds.
void CameraTransferService::rememberSessionFile(const std::string& nameKey) {
  if (nameKey.empty() || !sessionFilenames_.insert(nameKey).second) return;
  saveSnapshot(false);
}

}  // namespace kelmora
