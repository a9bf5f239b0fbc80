#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Mac/Workspace/ShootingWorkspaceEnvironment.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemovalHost.hpp"
#include "Mac/Workspace/ShootingWorkspaceTopics.hpp"
#include "Platform/Dispatch/MemoryPressureSource.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;
class LiveShootingStoreAttributeCatalog;
class ShootingAttributeCatalogAccess;
class ShootingExternalEditMonitor;
class ShootingPhotoFlags;
class ShootingTransferLedger;
struct ShootingWorkspaceAssemblyState;
class ShootingWorkspaceEdits;
class ShootingWorkspaceReferences;
class ShootingWorkspaceRemoval;
class ShootingWorkspaceThumbnails;
class ShootingWorkspaceViewer;

// The shooting workspace as the application uses it: the one model and one of each of its components
// (thumbnails, viewer, edits, removal, references). Each component is made by its builder
// (ShootingWorkspaceAssembly<Component>.cpp) over a host class that implements the component's `Host`
// interface by forwarding to the model or to the component that owns the field; the model reaches the
// components through its `Parts` (ShootingWorkspaceAssemblyParts.cpp). The review flags and the transfer
// ledger reach the model through its access calls; changes the external edit monitor sees go to the
// edits component.
//
// Threads: made and used on the main queue. Every host and handler installed here holds the model and
// the components weakly and does nothing once they are gone (the removal component's host alone holds
// the thumbnails, as it hands out a reference to their missing-original gate); the few host members
// the components call from their background queues (the workspace generation, file identities, the
// session shown) read atomics, locked copies or the viewer's own locked stamp memory.
//
// Lifetime: owns the model, the components and the monitor; the store, flags and ledger are the
// caller's and must outlive the assembly.
class ShootingWorkspaceAssembly {
 public:
  struct Options {
    // The model's environment; reviewFlags and ledger are filled from `flags` and `ledger` when given.
    ShootingWorkspaceEnvironment environment;
    ShootingPhotoFlags* flags = nullptr;
    ShootingTransferLedger* ledger = nullptr;
    // The receiver's destination folder of a save-to-folder session (destination ID, source device
    // ID), held until its release runs; any thread. Without it no session file can be deleted.
    std::function<std::optional<ShootingHeldDestination>(const std::string& destinationID,
                                                         const std::string& sourceDeviceID)>
        acquireDestination;
    // What the viewer's memory-pressure watch reads; the default reads the system's pressure.
    MemoryPressureSource::Options memoryPressure;
  };

  explicit ShootingWorkspaceAssembly(Options options);
  ~ShootingWorkspaceAssembly();
  ShootingWorkspaceAssembly(const ShootingWorkspaceAssembly&) = delete;
  ShootingWorkspaceAssembly& operator=(const ShootingWorkspaceAssembly&) = delete;

  const std::shared_ptr<ImageCaptureBackgroundShootingService>& model() const { return model_; }
  // The model's topics' writes, for the parts that write a topic: the shell's adapters, the filmstrip's
  // view of the model, the key paths and the views whose host this is; the model hands its topics out
  // read only.
  const ShootingWorkspaceTopics& topics() const { return topics_; }
  const std::shared_ptr<ShootingWorkspaceThumbnails>& thumbnails() const { return thumbnails_; }
  const std::shared_ptr<ShootingWorkspaceViewer>& viewer() const { return viewer_; }
  const std::shared_ptr<ShootingWorkspaceEdits>& edits() const { return edits_; }
  const std::shared_ptr<ShootingWorkspaceRemoval>& removal() const { return removal_; }
  const std::shared_ptr<ShootingExternalEditMonitor>& externalEdits() const { return externalEdits_; }
  // The crop editor's reference writes, off the main queue.
  const std::shared_ptr<ShootingWorkspaceReferences>& references() const { return references_; }
  // The shootings of the store the model and the components read, as the attribute catalog editor
  // sheet reads and saves their catalogs; the views read everything else by name from the model. Any
  // thread (the store locks itself).
  ShootingAttributeCatalogAccess& attributeCatalog() const;

  // The open save-to-folder session's destination folder (its subfolder created inside the held root),
  // held until the answer's release runs; otherwise why not: "noSession", "noDestination",
  // "destinationUnavailable". Main queue.
  std::expected<ShootingHeldDestination, std::string> prepareDestination() const;

  // Where "Open With" lets the user pick another application (the window's chooser): it answers the
  // chosen application, or none when cancelled. Unset (the default): nothing can be chosen. Main queue.
  using ApplicationChooser =
      std::function<void(std::function<void(std::optional<std::filesystem::path> application)> answer)>;
  void setApplicationChooser(ApplicationChooser chooser);

 private:
  void connectStores(Options& options);
  void makeExternalEdits();
  void mirrorModel();

  // Shared with the hosts and handlers, which hold it strongly and the model and components weakly.
  std::shared_ptr<ShootingWorkspaceAssemblyState> state_;
  std::shared_ptr<ImageCaptureBackgroundShootingService> model_;
  ShootingWorkspaceTopics topics_;
  std::shared_ptr<ShootingWorkspaceThumbnails> thumbnails_;
  std::shared_ptr<ShootingWorkspaceViewer> viewer_;
  std::shared_ptr<ShootingWorkspaceEdits> edits_;
  std::shared_ptr<ShootingWorkspaceRemoval> removal_;
  std::shared_ptr<ShootingWorkspaceReferences> references_;
  std::shared_ptr<ShootingExternalEditMonitor> externalEdits_;
  std::unique_ptr<LiveShootingStoreAttributeCatalog> attributeCatalog_;
  std::deque<Subscription> subscriptions_;
};

}  // namespace kelmora
