#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Crop/ShootingReferenceEditingHost.hpp"
#include "Shared/Crop/StandardizationReference.hpp"

namespace kelmora {

// The standardization reference the crop editor shows for the photo it edits: the one made from that
// photo of the shooting (the latest updated when there are several), its line, traced outline and brush
// mask changed by the user and written to the library, and deleted on request. The library is reached
// through the host, whose writes run off the main queue and answer on it: a change is shown at once and
// written in the order made; a write that fails puts back what the disk holds (the last written record,
// or none) and `onWritten` says so.
//
// Every change that reached the disk is one step of the window's undo manager (named by the host): undoing
// writes the record before it back (or removes a reference the change made), redoing writes the later
// one again, and the editor, when it still shows that photo, shows the restored record and calls
// `onRestored`. The steps act on the library through the host, so they outlive a closed crop editor
// while this object lives; its destructor takes them off the undo manager.
//
// Threads: main queue only. Owned by the crop editor's view; the host must outlive it.
class ShootingReferenceEditing {
 public:
  // `host` none (no workspace): nothing is shown or written.
  explicit ShootingReferenceEditing(ShootingReferenceEditingHost* host);
  ~ShootingReferenceEditing();
  ShootingReferenceEditing(const ShootingReferenceEditing&) = delete;
  ShootingReferenceEditing& operator=(const ShootingReferenceEditing&) = delete;

  // Shows the reference made from this photo, if any. `sourceFileName` names a reference made anew.
  void open(const std::string& photoID, std::optional<std::string> sourceFileName);
  const std::optional<std::string>& photoID() const { return photoID_; }
  const std::optional<StandardizationReference>& reference() const { return reference_; }
  std::optional<StandardizationReferenceEdge> edge() const;

  // Marks or moves the reference line (in its stored form): the first mark of a photo makes a new
  // reference. False when the line is not a line (too short, not finite) or nothing can be written (no
  // photo or shooting); otherwise the change is shown and its write asked for.
  bool setEdge(const StandardizationReferenceEdge& edge);
  // Sets the traced outline (origin "lasso"), or removes it with none. False when a given outline has no
  // stored form or nothing can be written.
  bool setContour(const std::optional<StandardizationReferenceContour>& contour);
  // Sets the brush mask, or removes it with none. False when a given mask keeps no stroke or nothing can
  // be written.
  bool setBrush(const std::optional<StandardizationReferenceBrushMask>& mask);
  // Deletes the photo's reference. False when there is none.
  bool remove();
  // Writes asked for that have not answered yet.
  int pendingWrites() const { return pendingWrites_; }
  // The window's undo manager the steps go to (none without one), and their name.
  UndoManager* undoManager() const { return host_ ? host_->undoManager() : nullptr; }
  std::string undoName() const { return host_ ? host_->undoName() : std::string(); }

  // An undo or redo changed the reference shown.
  std::function<void()> onRestored;
  // A write of this editor ended (`removal`: a deletion); on false the reference shown went back to
  // what the disk holds.
  std::function<void(bool written, bool removal)> onWritten;

 private:
  struct Journal;
  bool change(const std::function<void(StandardizationReference&)>& edit);
  void record(const UUID& id, std::optional<StandardizationReference> before);
  void restored(const UUID& id, bool done);
  // A write asked for at `photoID` ended; `state` is what it wrote (none: a removal).
  void written(const std::string& photoID, const UUID& id, std::optional<StandardizationReference> before,
               std::optional<StandardizationReference> state, bool done);

  ShootingReferenceEditingHost* host_;
  std::shared_ptr<Journal> journal_;
  std::optional<std::string> photoID_;
  std::optional<std::string> sourceFileName_;
  std::optional<StandardizationReference> reference_;
  // What the disk holds for the photo as far as this editor knows: the last write that reached it.
  std::optional<StandardizationReference> saved_;
  int pendingWrites_ = 0;
};

}  // namespace kelmora
