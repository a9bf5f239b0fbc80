#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"

namespace kelmora {

class LiveShootingStore;
struct LiveShootingSession;

// What the assembly's hosts and handlers share: the model and the components, held weakly so that a
// host does nothing once its target is gone, the caller's stores, and the copies of model state that
// the components read from their background queues. Each host holds it strongly, so it lives as long
// as the longest-lived component. Main queue, except the members marked "any thread".
struct ShootingWorkspaceAssemblyState {
  using Model = ImageCaptureBackgroundShootingService;

  std::weak_ptr<Model> model;
  // The model's topics' writes (each null once the model is gone).
  ShootingWorkspaceTopics topics;
  std::weak_ptr<ShootingWorkspaceThumbnails> thumbnails;
  std::weak_ptr<ShootingWorkspaceViewer> viewer;
  std::weak_ptr<ShootingWorkspaceEdits> edits;
  std::weak_ptr<ShootingWorkspaceRemoval> removal;
  std::weak_ptr<ShootingExternalEditMonitor> externalEdits;
  // The caller's stores, for the removal component; any may be missing.
  LiveShootingStore* givenStore = nullptr;  // none: the shared store, as the model reads it
  ShootingPhotoFlags* flags = nullptr;
  ShootingTransferLedger* ledger = nullptr;
  ShootingSessionIndex* sessionIndex = nullptr;  // none: the shared index, as the model reads it
  std::function<std::optional<ShootingHeldDestination>(const std::string&, const std::string&)>
      acquireDestination;

  // The window's chooser of another application; main queue.
  ShootingWorkspaceAssembly::ApplicationChooser applicationChooser;

  // The model's save-to-folder `session`, copied on the main queue, so that a deletion run on another
  // thread can tell whether a session may go without waiting for the main queue.
  mutable std::mutex shownSessionLock;
  std::optional<ShootingSessionWire> shownSession;

  // The model's workspace generation, copied on the main queue whenever it may have moved, for the
  // background loads of the viewer. Any thread.
  std::atomic<std::int64_t> workspaceGeneration{0};
  // The ledger's receipt handler the model installed.
  Subscription receipt;
  // Reviewed shootings handed out this main-queue turn; released on the next one.
  std::deque<std::shared_ptr<const LiveShootingSession>> heldShootings;
  bool releaseHeldPosted = false;
  bool hadReview = false;

  ShootingSessionIndex& index() const;
  // The shootings' store the model reads, for the store work of the hosts; any thread (the store locks
  // itself).
  LiveShootingStore& store() const;
  void noteGeneration();
  // ShootingWorkspaceAssembly::prepareDestination.
  std::expected<ShootingHeldDestination, std::string> prepareDestination() const;
  // The file exists now; a missing one is remembered so that no decode probes it again, a present one
  // leaves the gate.
  bool photoFileExists(const std::string& path);
  // The shooting under review, valid until the next main-queue turn; none without a review.
  const LiveShootingSession* reviewedShooting(const std::shared_ptr<ShootingWorkspaceAssemblyState>& self);

  // reviewingLiveSessionID, else the id of the save-to-folder session shown.
  static std::optional<UUID> currentSessionID(const Model& m);
  // Changes the items with the ID in place; nothing when the filmstrip holds none.
  static void updateItem(ShootingWorkspaceSelection& selection, const std::string& id,
                         const std::function<void(ShootingFilmstripItem&)>& change);
  static std::string trimmed(const std::string& text);
};

using AssemblyState = std::shared_ptr<ShootingWorkspaceAssemblyState>;

// The builders, one per component, each in the file named after what it builds
// (ShootingWorkspaceAssemblyThumbnails.cpp, …): each makes its component over a host that forwards to
// the model and the other components through `state`, and records the component in it.
std::shared_ptr<ShootingWorkspaceThumbnails> makeAssemblyThumbnails(const AssemblyState& state);
// The viewer also watches memory pressure from here on, reading what `pressure` says.
std::shared_ptr<ShootingWorkspaceViewer> makeAssemblyViewer(const AssemblyState& state,
                                                            MemoryPressureSource::Options pressure);
std::shared_ptr<ShootingWorkspaceEdits> makeAssemblyEdits(const AssemblyState& state);
// After the thumbnails, whose missing-original gate its host holds, and the outside edit monitor.
// Its Lightroom hand-off reads the user's Lightroom choice from `defaults` at each hand-off.
std::shared_ptr<ShootingWorkspaceRemoval> makeAssemblyRemoval(const AssemblyState& state,
                                                              LiveShootingStore& store,
                                                              std::shared_ptr<Defaults> defaults);
// Points the model's parts at the components (ShootingWorkspaceAssemblyParts.cpp); last.
void connectAssemblyParts(const AssemblyState& state);

}  // namespace kelmora
