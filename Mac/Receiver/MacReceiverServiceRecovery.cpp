// Folder recovery: disks and shares that come and go, and the phones told where their files go now.

#include <set>

#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Link/KelmoraConnectionJson.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/LoginSession/SystemWakeMonitor.hpp"
#include "Platform/Volumes/MountWatcher.hpp"

namespace kelmora {

void MacReceiverService::startVolumeMonitoring() {
  if (!options_.watchVolumes) return;
  std::weak_ptr<MacReceiverService> weak = weak_from_this();
  volumeWatcher_ = MountWatcher::start([weak] {
    if (auto self = weak.lock()) self->retryScopedFolders();
  });
  // A disk unplugged while the computer slept may be back at wake without a mount change being seen.
  wakeMonitor_ = SystemWakeMonitor::make(callbacksOn(DispatchQueue::main()), [weak] {
    if (auto self = weak.lock()) self->retryScopedFolders();
  });
  for (const auto delay : folderRetryDelays) {
    DispatchQueue::main().asyncAfter(delay, [weak] {
      if (auto self = weak.lock()) self->retryScopedFolders();
    });
  }
}

void MacReceiverService::retryScopedFolders() {
  folders_->refreshAll();
  publishDefaultFolder();
  rebuildPairedDeviceFolders();
  pushSaveDirectoryInfoIfConnected();
}

void MacReceiverService::pushSaveDirectoryInfoIfConnected() {
  std::set<UUID> present;
  for (const auto& session : sessionsSnapshot()) {
    const auto deviceID = session->authenticatedDeviceID();
    if (!session->authorized() || !deviceID) continue;
    present.insert(session->id);
    const SaveDirectoryInfoPayload info = folders_->saveDirectoryInfo(*deviceID);
    const auto told = toldSaveDirectoryInfo_.find(session->id);
    if (told == toldSaveDirectoryInfo_.end()) {
      // Its hello ack or pairing told it a moment ago; it hears of the next change.
      toldSaveDirectoryInfo_.emplace(session->id, info);
      continue;
    }
    if (told->second == info) continue;
    told->second = info;
    sendJSON(*session->relay, MessageType::saveDirectoryInfo, info);
  }
  std::erase_if(toldSaveDirectoryInfo_, [&](const auto& entry) { return !present.contains(entry.first); });
}

}  // namespace kelmora
