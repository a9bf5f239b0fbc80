#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Crop/ShootingReferenceEditingHost.hpp"
#include "Mac/Workspace/ShootingWorkspaceTopics.hpp"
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
// waits on a write, and writes nothing of a request. Both writes' results are checked: when the
// shooting's record cannot be written after the reference was, the reference is put back as the disk
// held it before (the earlier reference.json, no folder for a reference the request made, or back in
// the Trash for one it took from there), so a failed save leaves the previous saved state whole; the
// record's own failure is the store's (its writer keeps the change and marks the shooting unsaved). A
// reference this owner moved to the Trash is taken back from there when it is saved again (an undone
// Delete Reference), so the library holds it and the Trash no copy; where the Trash no longer holds it,
// its record is written anew. Once a request has ended, still on the queue, the shootings it touched
// have their reference selection repaired against what the library holds and the catalog is listed;
// on the main queue the model shows both and `done` is called with whether every write reached the disk.
//
// It is the crop editor's host (ShootingReferenceEditingHost): the shooting shown, the catalog and the
// undo manager are the model's as they are now.
//
// Threads: main queue; `save` and `remove` answer there, and a request whose owner is gone by then still
// ends on disk, but answers nobody. Lifetime: owned by the workspace assembly; the store must outlive it;
// the destructor waits for a request already running to end.
class ShootingWorkspaceReferences final : public ShootingReferenceEditingHost,
                                          public std::enable_shared_from_this<ShootingWorkspaceReferences> {
 public:
  // `topics` are the model's, for showing an outcome in its history.
  static std::shared_ptr<ShootingWorkspaceReferences> make(
      LiveShootingStore& store, std::weak_ptr<ImageCaptureBackgroundShootingService> model,
      ShootingWorkspaceTopics topics);
  ~ShootingWorkspaceReferences();
  ShootingWorkspaceReferences(const ShootingWorkspaceReferences&) = delete;
  ShootingWorkspaceReferences& operator=(const ShootingWorkspaceReferences&) = delete;

  // Writes `reference`, then selects it for its source shooting when it names one.
  void save(const StandardizationReference& reference, Done done) override;
  // Moves the reference to the Trash, then repairs the selection of `sourceSessionID` (the shooting it
  // was made from), which may be another than the one shown.
  void remove(UUID id, std::optional<UUID> sourceSessionID, Done done);
  // remove of the reference's id and source shooting.
  void remove(const StandardizationReference& reference, Done done) override;

  // The shooting the model shows now; none without one (or once the model is gone).
  std::optional<UUID> shownSession() const override;
  // The model's reference catalog; empty once the model is gone.
  std::vector<StandardizationReference> referenceCatalog() const override;
  // Now, in whole seconds, as reference.json keeps its times.
  Date now() const override;
  // The model's undo manager (the window's); none once the model is gone.
  UndoManager* undoManager() const override;
  std::string undoName() const override;

 private:
  ShootingWorkspaceReferences(LiveShootingStore& store,
                              std::weak_ptr<ImageCaptureBackgroundShootingService> model,
                              ShootingWorkspaceTopics topics);
  struct Outcome;
  // On the queue, once a request's writes ended: the selections of `touched` (and of the shooting shown
  // when the request began) repaired, the catalog listed, then `ended` on the main queue.
  static void finish(const std::weak_ptr<ShootingWorkspaceReferences>& weak, LiveShootingStore& store,
                     bool written, std::optional<UUID> shown, std::optional<UUID> touched, Done done);
  // On the main queue: the model shows the outcome, then the answer.
  void ended(Outcome outcome, const Done& done);

  LiveShootingStore& store_;
  std::weak_ptr<ImageCaptureBackgroundShootingService> model_;
  ShootingWorkspaceTopics topics_;
  // Where the references this owner moved to the Trash lie there, by id; shared with the requests and
  // touched only on `queue_`.
  using Trashed = std::map<UUID, std::filesystem::path>;
  std::shared_ptr<Trashed> trashed_ = std::make_shared<Trashed>();
  DispatchQueue queue_;
};

}  // namespace kelmora
