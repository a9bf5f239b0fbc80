#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Crop/StandardizationReference.hpp"

namespace kelmora {

// The standardization reference the crop editor shows for the photo it edits: the one made from that
// photo of the shooting (the latest updated when there are several), its line marked or moved by the
// user, written to the library at once, and deleted on request. The library is reached through the
// host, so a write that fails leaves the reference shown as it was last written.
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
  };

  explicit ShootingReferenceEditing(Host host) : host_(std::move(host)) {}

  // Shows the reference made from this photo, if any. `sourceFileName` names a reference made anew.
  void open(const std::string& photoID, std::optional<std::string> sourceFileName);
  const std::optional<std::string>& photoID() const { return photoID_; }
  const std::optional<StandardizationReference>& reference() const { return reference_; }
  std::optional<StandardizationReferenceEdge> edge() const;

  // Marks or moves the reference line (in its stored form): the first line of a photo makes a new
  // reference. False when the line is not a line (too short, not finite) or could not be written.
  bool setEdge(const StandardizationReferenceEdge& edge);
  // Deletes the photo's reference. False when there is none or it could not be removed.
  bool remove();

 private:
  Host host_;
  std::optional<std::string> photoID_;
  std::optional<std::string> sourceFileName_;
  std::optional<StandardizationReference> reference_;
};

}  // namespace kelmora
