#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Mac/LiveShooting/LiveShootingPhotoCommittedListener.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

class ReceiverLiveStatusPublication;
class ReceiverLiveWorkspace;

// What the receiver's live side tells the computer's interface, taken from any thread to the main
// queue: the live commit's host (each committed original to the workspace, the shooting it changed to
// the live status), and the coordinator's change notices, which the bridge hands on here. It tells
// only the interface and reaches neither the bridge nor the commit, so the commit's notices never run
// back into the bridge that feeds it.
//
// The bridge makes and owns one; its owner sets where the notices go before the bridge is attached.
// Thread-safe to call; a notice whose main-queue turn comes after this is gone does nothing.
class ReceiverLiveNotices final : public LiveShootingPhotoCommittedListener,
                                  public std::enable_shared_from_this<ReceiverLiveNotices> {
 public:
  // The interface's status publication, held weakly; none: a change asks nothing.
  std::weak_ptr<ReceiverLiveStatusPublication> status;
  // Where committed originals are shown (its presentLiveOriginal); held weakly, none: nobody is shown
  // them.
  std::weak_ptr<ReceiverLiveWorkspace> workspace;

  // The committed original is shown to the workspace on the main queue.
  void livePhotoCommitted(const std::string& photoID, const std::filesystem::path& fileURL,
                          const std::string& filename, const std::optional<UUID>& groupID,
                          const std::string& sourceIdentity, ShootingMediaType mediaType,
                          std::optional<double> durationSeconds) override;
  // The status is published on the main queue.
  void committedShootingChanged() override;
  // A shooting the interface shows changed: the status is published on the main queue.
  void shootingChanged();
  // A phone's capture attributes changed: the status's attribute part is refreshed on the main queue.
  void activeAttributesChanged();
};

}  // namespace kelmora
