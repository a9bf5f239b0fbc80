#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Crop/StandardizationReference.hpp"

namespace kelmora {

class UndoManager;

// What the crop editor's reference editing (ShootingReferenceEditing) asks of the library it writes to:
// the shooting shown and the references listed, a reference written or trashed off the main queue, the
// time a change is stamped with, and the window's undo manager with the name of its steps. The
// workspace's reference owner (Mac/Workspace's ShootingWorkspaceReferences) implements it and the
// workspace assembly hands it to the crop canvas.
//
// Threads: main queue only; `save` and `remove` answer there. Lifetime: outlives every editing that
// holds it (the assembly outlives the window's views).
class ShootingReferenceEditingHost {
 public:
  // Called on the main queue: true once the write reached the disk, false when the disk kept what it
  // held. The catalog lists the outcome by then.
  using Done = std::function<void(bool written)>;

  // The shooting the photos belong to; none while no shooting is open (nothing is then written).
  virtual std::optional<UUID> shownSession() const = 0;
  // The library's references as last listed.
  virtual std::vector<StandardizationReference> referenceCatalog() const = 0;
  // Writes the reference (with its shooting's record), then `done`.
  virtual void save(const StandardizationReference& reference, Done done) = 0;
  // Moves the reference to the Trash, then `done`: true once it is gone from the library.
  virtual void remove(const StandardizationReference& reference, Done done) = 0;
  // The time a change is stamped with, as the library's file keeps it.
  virtual Date now() const = 0;
  // The window's undo manager; none records no steps.
  virtual UndoManager* undoManager() const = 0;
  // The steps' name in the Edit menu, localized.
  virtual std::string undoName() const = 0;

 protected:
  ~ShootingReferenceEditingHost() = default;
};

}  // namespace kelmora
