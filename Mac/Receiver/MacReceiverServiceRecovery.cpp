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
    if (auto self = weak.lock()) self->handleSystemWake();
  });
  for (const auto delay : folderRetryDelays) {
    DispatchQueue::main().asyncAfter(delay, [weak] {
      if (auto self = weak.lock()) self->retryScopedFolders();
    });
  }
}

void MacReceiverService::handleSystemWake() {
  retryScopedFolders();
  if (sessionAllowsAdvertising_ && autoStart.value() && !isListening.value()) start();
}

void MacReceiverService::retryScopedFolders() {
  folders_->refreshAll();
  publishDefaultFolder();
  rebuildPairedDeviceFolders();
  refreshTransferLocationRows();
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
    // Its hello ack or pairing recorded what it was told; a session without a record hears it now.
    if (told != toldSaveDirectoryInfo_.end() && told->second == info) continue;
    toldSaveDirectoryInfo_[session->id] = info;
    sendJSON(*session->relay, MessageType::saveDirectoryInfo, info);
  }
  std::erase_if(toldSaveDirectoryInfo_, [&](const auto& entry) { return !present.contains(entry.first); });
}

}  // namespace kelmora
