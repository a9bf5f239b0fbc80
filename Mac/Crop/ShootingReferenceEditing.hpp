#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Crop/StandardizationReference.hpp"

namespace kelmora {

class UndoManager;

// The standardization reference the crop editor shows for the photo it edits: the one made from that
// photo of the shooting (the latest updated when there are several), its line, traced outline and brush
// mask changed by the user and written to the library at once, and deleted on request. The library is
// reached through the host, so a write that fails leaves the reference shown as it was last written.
//
// Every change that reached the disk is one step of the window's undo manager (named by the host): undoing
// writes the record before it back (or removes a reference the change made), redoing writes the later
// one again, and the editor, when it still shows that photo, shows the restored record and calls
// `onRestored`. The steps act on the library through the host, so they outlive a closed crop editor
// while this object lives; its destructor takes them off the undo manager.
//
// Threads: main queue only. Owned by the crop editor's view; the host's functions must outlive it.
class ShootingReferenceEditing {
 public:
  struct Host {
    // The shooting the photos belong to; none while no shooting is open (nothing is then written).
    std::function<std::optional<UUID>()> sessionID;
    std::function<std::vector<StandardizationReference>()> catalog;
    // Writes the reference; true once it is on disk.
    std::function<bool(const StandardizationReference&)> save;
    // Moves the reference to the Trash; true once it is gone from the library.
    std::function<bool(const UUID&)> remove;
    std::function<Date()> now;
    // The window's undo manager; none (or an empty function) records no steps.
    std::function<UndoManager*()> undoManager;
    // The steps' name in the Edit menu, localized.
    std::string undoName;
  };

  explicit ShootingReferenceEditing(Host host);
  ~ShootingReferenceEditing();
  ShootingReferenceEditing(const ShootingReferenceEditing&) = delete;
  ShootingReferenceEditing& operator=(const ShootingReferenceEditing&) = delete;

  // Shows the reference made from this photo, if any. `sourceFileName` names a reference made anew.
  void open(const std::string& photoID, std::optional<std::string> sourceFileName);
  const std::optional<std::string>& photoID() const { return photoID_; }
  const std::optional<StandardizationReference>& reference() const { return reference_; }
  std::optional<StandardizationReferenceEdge> edge() const;

  // Marks or moves the reference line (in its stored form): the first mark of a photo makes a new
  // reference. False when the line is not a line (too short, not finite) or could not be written.
  bool setEdge(const StandardizationReferenceEdge& edge);
  // Sets the traced outline (origin "lasso"), or removes it with none. False when a given outline has no
  // stored form or the write failed.
  bool setContour(const std::optional<StandardizationReferenceContour>& contour);
  // Sets the brush mask, or removes it with none. False when a given mask keeps no stroke or the write
  // failed.
  bool setBrush(const std::optional<StandardizationReferenceBrushMask>& mask);
  // Deletes the photo's reference. False when there is none or it could not be removed.
  bool remove();

  // An undo or redo changed the reference shown.
  std::function<void()> onRestored;

 private:
  struct Journal;
  bool change(const std::function<void(StandardizationReference&)>& edit);
  void record(const UUID& id, std::optional<StandardizationReference> before);
  void restored(const UUID& id);

  Host host_;
  std::shared_ptr<Journal> journal_;
  std::optional<std::string> photoID_;
  std::optional<std::string> sourceFileName_;
  std::optional<StandardizationReference> reference_;
};

}  // namespace kelmora
