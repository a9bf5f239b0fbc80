/*
 * Passes notices from any thread to the main queue, where the workspace is shown a committed
 * original or the status is published or refreshed. Each block holds this object weakly and locks
 * its target only when it runs, so a notice still waiting keeps neither alive.
 */
#include "Mac/LiveShooting/ReceiverLiveNotices.hpp"

#include "Mac/LiveShooting/ReceiverLiveStatusPublication.hpp"
#include "Mac/LiveShooting/ReceiverLiveWorkspace.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"

namespace kelmora {

void ReceiverLiveNotices::livePhotoCommitted(const std::string& photoID, const std::filesystem::path& fileURL,
                                             const std::string& filename, const std::optional<UUID>& groupID,
                                             const std::string& sourceIdentity, ShootingMediaType mediaType,
                                             std::optional<double> durationSeconds) {
  // Captures by value: the arguments are references that may be gone once the caller returns,
  // before the main queue gets to this block.
  weakAsync(DispatchQueue::main(), weak_from_this(), [=](ReceiverLiveNotices& self) {
    if (auto shown = self.workspace.lock()) {
      shown->presentLiveOriginal(LiveOriginalArrival{photoID, fileURL, filename, groupID, std::nullopt,
                                                     sourceIdentity, mediaType, durationSeconds});
    }
  });
}

void ReceiverLiveNotices::committedShootingChanged() {
  shootingChanged();
}

// Also the path for a committed photo's change, so both kinds of notice publish the status alike.
void ReceiverLiveNotices::shootingChanged() {
  weakAsync(DispatchQueue::main(), weak_from_this(), [](ReceiverLiveNotices& self) {
    if (auto shown = self.status.lock()) shown->publishLiveShootingStatus();
  });
}

void ReceiverLiveNotices::activeAttributesChanged() {
  weakAsync(DispatchQueue::main(), weak_from_this(), [](ReceiverLiveNotices& self) {
    if (auto shown = self.status.lock()) shown->refreshLiveShootingAttributeStatusOnly();
  });
}

}  // namespace kelmora
