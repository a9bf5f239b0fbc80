#include "Mac/Shell/MacReceiverShellAdapter.hpp"

#include "Platform/Log/Logger.hpp"

namespace kelmora {

namespace {

const Logger& adapterLog() {
  static const Logger log("app.kelmora", "shell");
  return log;
}

ShellLinkKind shellLink(ConnectionLinkKind kind) {
  switch (kind) {
    case ConnectionLinkKind::wifi:
      return ShellLinkKind::wifi;
    case ConnectionLinkKind::usbThunderbolt:
      return ShellLinkKind::usbThunderbolt;
    case ConnectionLinkKind::unknown:
      break;
  }
  return ShellLinkKind::unknown;
}

}  // namespace

MacReceiverShellAdapter::MacReceiverShellAdapter(MacReceiverService::Options options) {
  std::weak_ptr<DeviceCallback> present = presentReceiveDevice_;
  options.onPresentReceiveDevice = [present](const std::string& deviceID) {
    auto callback = present.lock();
    if (!callback || !*callback) return;
    // A copy, so the callback may replace itself while it runs.
    DeviceCallback call = *callback;
    call(deviceID);
  };
  service_ = MacReceiverService::make(std::move(options));
  serviceChanges_ = service_->objectWillChange().subscribe([this] { changes_.send(); });
}

MacReceiverShellAdapter::~MacReceiverShellAdapter() {
  serviceChanges_.cancel();
  service_->onConsoleSessionChanged = nullptr;
  service_->stop();
}

std::optional<std::string> MacReceiverShellAdapter::pairingSAS() const {
  return *service_->pairingSAS;
}

void MacReceiverShellAdapter::setPairingHelpOpenedByUser(bool opened) {
  if (*service_->pairingHelpOpenedByUser != opened) service_->pairingHelpOpenedByUser = opened;
}

void MacReceiverShellAdapter::rejectPendingPairing() {
  service_->rejectPendingPairing();
}

bool MacReceiverShellAdapter::isListening() const {
  return *service_->isListening;
}

bool MacReceiverShellAdapter::autoStart() const {
  return *service_->autoStart;
}

void MacReceiverShellAdapter::start() {
  service_->start();
}

std::vector<ShellConnectedPeer> MacReceiverShellAdapter::connectedPeers() const {
  std::vector<ShellConnectedPeer> peers;
  peers.reserve(service_->connectedPeers->size());
  for (const ConnectedPeerInfo& info : *service_->connectedPeers) {
    peers.push_back({info.id, info.deviceName, info.deviceID, info.isPaired, shellLink(info.link)});
  }
  return peers;
}

std::vector<ShellPairedDevice> MacReceiverShellAdapter::pairedDeviceFolders() const {
  std::vector<ShellPairedDevice> devices;
  devices.reserve(service_->pairedDeviceFolders->size());
  for (const PairedDeviceFolderRow& row : *service_->pairedDeviceFolders) {
    devices.push_back({row.deviceID, row.name});
  }
  return devices;
}

std::optional<std::string> MacReceiverShellAdapter::pendingFolderAccessDeviceID() const {
  return *service_->pendingFolderAccessDeviceID;
}

void MacReceiverShellAdapter::clearPendingFolderAccessDeviceID() {
  if (service_->pendingFolderAccessDeviceID->has_value())
    service_->pendingFolderAccessDeviceID = std::nullopt;
}

bool MacReceiverShellAdapter::openLiveShootingHistory(const UUID& sessionID) {
  adapterLog().notice("SHELL no live shooting to open", {logPublic("session", sessionID.lowercaseString())});
  return false;
}

void MacReceiverShellAdapter::renameActiveLibrary(const std::string&) {
  adapterLog().notice("SHELL no active library to rename", {});
}

void MacReceiverShellAdapter::setOnPresentShootingWorkspace(std::function<void()> callback) {
  // Nothing asks for the workspace until live shooting is connected; kept so a later caller finds it.
  presentShootingWorkspace_ = std::move(callback);
}

void MacReceiverShellAdapter::setOnPresentReceiveDevice(std::function<void(const std::string&)> callback) {
  *presentReceiveDevice_ = std::move(callback);
}

void MacReceiverShellAdapter::setOnConsoleSessionChanged(std::function<void(bool)> callback) {
  service_->onConsoleSessionChanged = std::move(callback);
}

}  // namespace kelmora
