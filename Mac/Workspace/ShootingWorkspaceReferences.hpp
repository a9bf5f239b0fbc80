#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Crop/StandardizationReference.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;
class LiveShootingStore;

// The standardization references the crop editor writes: a reference into the library's References
// folder and then its selection into the record of the shooting it was made from, or a reference moved
// to the Trash and its shooting's selection repaired.
//
// Each request runs on a serial queue of its own ("app.kelmora.mac.workspace.references"), after every
// earlier one, so the disk goes through the edits in the order they were made; the main thread never
// waits on a write. Both writes' results are checked: when the shooting's record cannot be written after
// the reference was, the reference is put back as the disk held it before (the earlier reference.json,
// or no folder for a reference the request made), so a failed save leaves the previous saved state
// whole. Once a request has ended, the model's reference catalog and selection are listed again and
// `done` is called with whether every write of it reached the disk.
//
// Threads: `save` and `remove` are called on the main queue and answer there; a request whose owner is
// gone by then still ends on disk, but answers nobody. Lifetime: owned by the workspace assembly; the
// store must outlive it; the destructor waits for a request already running to end.
class ShootingWorkspaceReferences : public std::enable_shared_from_this<ShootingWorkspaceReferences> {
 public:
  using Done = std::function<void(bool written)>;

  static std::shared_ptr<ShootingWorkspaceReferences> make(
      LiveShootingStore& store, std::weak_ptr<ImageCaptureBackgroundShootingService> model);
  ~ShootingWorkspaceReferences();
  ShootingWorkspaceReferences(const ShootingWorkspaceReferences&) = delete;
  ShootingWorkspaceReferences& operator=(const ShootingWorkspaceReferences&) = delete;

  // Writes `reference`, then selects it for its source shooting when it names one.
  void save(StandardizationReference reference, Done done);
  // Moves the reference to the Trash, then repairs the selection of `sourceSessionID` (the shooting it
  // was made from), which may be another than the one shown.
  void remove(UUID id, std::optional<UUID> sourceSessionID, Done done);

 private:
  ShootingWorkspaceReferences(LiveShootingStore& store,
                              std::weak_ptr<ImageCaptureBackgroundShootingService> model);
  // On the main queue: the catalog listed again, then the answer.
  void ended(bool written, const Done& done);

  LiveShootingStore& store_;
  std::weak_ptr<ImageCaptureBackgroundShootingService> model_;
  DispatchQueue queue_;
};

}  // namespace kelmora
