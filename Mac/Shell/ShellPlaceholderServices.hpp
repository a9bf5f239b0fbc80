#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Shell/LibraryDocumentOpening.hpp"
#include "Mac/Shell/ShellOverviewWorkspace.hpp"
#include "Mac/Shell/ShellReceiver.hpp"

namespace kelmora {

// Stand-ins of the receiver, the workspace model, discovery and the send service for builds in which
// those services are not connected to the shell yet. They hold the values the windows read, let a caller
// set them (each set sends `changes`), do what their operation promises to these values and count the
// calls. Main queue only.

class PlaceholderShootingWorkspace : public ShellShootingWorkspace {
 public:
  struct State {
    std::optional<ShellSessionState> sessionState;
    bool workspaceSuppressed = false;
    std::optional<UUID> reviewingLiveSessionID;
    std::string transferredLabel;
  };

  const Signal<>& changes() const override { return changes_; }
  std::optional<ShellSessionState> sessionState() const override { return state_.sessionState; }
  bool workspaceSuppressed() const override { return state_.workspaceSuppressed; }
  std::optional<UUID> reviewingLiveSessionID() const override { return state_.reviewingLiveSessionID; }
  std::string transferredLabel() const override { return state_.transferredLabel; }

  void presentWorkspace() override;
  void dismissLiveHistory() override;
  void dismissCompletedReview() override;
  void suppressWorkspace() override;

  const State& state() const { return state_; }
  void update(const std::function<void(State&)>& change);

  int presentCount = 0;
  int dismissLiveHistoryCount = 0;
  int dismissCompletedReviewCount = 0;
  int suppressCount = 0;

 private:
  State state_;
  Signal<> changes_;
};

// The overview's view of a workspace model that is not part of this build: it reports the shooting the
// stand-in workspace reviews and refuses everything else. No save-to-folder session can be opened,
// removed or deleted (every deletion plan is empty, so the overview answers it as blocked and touches no
// file). Main queue, but the deletion steps, which are safe on any thread.
class PlaceholderOverviewWorkspace : public ShellOverviewWorkspace {
 public:
  // `workspace` outlives this object.
  explicit PlaceholderOverviewWorkspace(const ShellShootingWorkspace& workspace) : workspace_(workspace) {}

  std::optional<UUID> reviewingLiveSessionID() const override { return workspace_.reviewingLiveSessionID(); }
  std::map<std::string, PhotoCropGeometry> photoCrops() const override { return {}; }
  bool canDeleteSession(const ShootingSessionRecord&) const override { return false; }
  void presentCompletedSession(const ShootingSessionRecord& record) override;
  void removeSessionsFromHistory(const std::set<UUID>& sessionIDs) override;
  std::unique_ptr<FileDeletionPlan> makeFileDeletionPlan(const std::set<UUID>& sessionIDs) override;
  std::vector<std::function<void()>> acquireDestinationReleases(const std::set<UUID>&) override { return {}; }
  ShootingSessionDeletionResult executeFileDeletionPlan(const FileDeletionPlan&, DeletionProgress) override;

 private:
  const ShellShootingWorkspace& workspace_;
};

class PlaceholderReceiver : public ShellReceiver {
 public:
  void allowPendingPairing(const std::string& shownCode) override { allows.push_back(shownCode); }
  ReceiverLiveSide* liveSide() override { return nullptr; }
  std::unique_ptr<ShootingsOverviewModel> makeShootingsOverview(ShootingsOverviewModel::Host&) override {
    return nullptr;
  }
  bool pairingPending() const override {
    return state_.pairingPending || (state_.pairingSAS && !state_.pairingSAS->empty());
  }
  bool pairingAllowed() const override { return false; }
  std::optional<std::string> pairingNotice() const override { return std::nullopt; }
  MacReceiverService* receiverService() override { return nullptr; }
  ShootingWorkspaceAssembly* workspaceAssembly() override { return nullptr; }
  struct State {
    std::optional<std::string> pairingSAS;
    std::optional<std::string> pairingPeerHint;
    bool pairingPending = false;  // a phone asks to pair whose code is not there yet
    bool pairingHelpOpenedByUser = false;
    bool isListening = false;
    bool autoStart = true;
    std::optional<ShellDiscoveryUnavailable> discoveryUnavailable;
    std::vector<ShellConnectedPeer> connectedPeers;
    std::vector<ShellPairedDevice> pairedDeviceFolders;
    std::optional<std::string> pendingFolderAccessDeviceID;
    std::vector<ShellShootingSummary> liveHistory;
    std::optional<ShellLiveStatus> liveShootingStatus;
    std::optional<ShellLiveStatus> openedLiveStatus;
    std::optional<UUID> openedLiveSessionID;
    std::optional<std::filesystem::path> activeLibraryRoot;
    std::optional<std::string> shootingManageNotice;
    LiveStorageNotice liveStorageNotice = LiveStorageNotice::none;
    std::vector<ShellUnsavedShooting> unsavedShootings;
  };

  const Signal<>& changes() const override { return changes_; }
  std::optional<std::string> pairingSAS() const override { return state_.pairingSAS; }
  std::optional<std::string> pairingPeerHint() const override { return state_.pairingPeerHint; }
  void setPairingHelpOpenedByUser(bool opened) override;
  void rejectPendingPairing() override;
  bool isListening() const override { return state_.isListening; }
  bool autoStart() const override { return state_.autoStart; }
  // Counts the call; there is no listener to start.
  void start() override;
  std::optional<ShellDiscoveryUnavailable> discoveryUnavailable() const override {
    return state_.discoveryUnavailable;
  }
  std::vector<ShellConnectedPeer> connectedPeers() const override { return state_.connectedPeers; }
  std::vector<ShellPairedDevice> pairedDeviceFolders() const override { return state_.pairedDeviceFolders; }
  std::optional<std::string> pendingFolderAccessDeviceID() const override {
    return state_.pendingFolderAccessDeviceID;
  }
  void clearPendingFolderAccessDeviceID() override;
  std::vector<ShellShootingSummary> liveHistory() const override { return state_.liveHistory; }
  std::optional<ShellLiveStatus> liveShootingStatus() const override { return state_.liveShootingStatus; }
  std::optional<ShellLiveStatus> openedLiveStatus() const override { return state_.openedLiveStatus; }
  std::optional<UUID> openedLiveSessionID() const override { return state_.openedLiveSessionID; }
  LiveShootingFocus liveFocus() const override;
  // Opens a shooting of liveHistory: it becomes the opened one and the workspace reviews it.
  bool openLiveShootingHistory(const UUID& sessionID) override;
  void closeOpenedShooting() override;
  void renameActiveLibrary(const std::string& name) override { renames.push_back(name); }
  std::optional<std::filesystem::path> activeLibraryRoot() const override { return state_.activeLibraryRoot; }
  std::optional<std::string> shootingManageNotice() const override { return state_.shootingManageNotice; }
  void clearShootingManageNotice() override;
  LiveStorageNotice liveStorageNotice() const override { return state_.liveStorageNotice; }
  void clearLiveStorageNotice() override;
  std::vector<ShellUnsavedShooting> unsavedShootings() const override { return state_.unsavedShootings; }
  std::vector<ShellRunningWork> runningWork() const override { return {}; }
  void endRunningWork() override {}
  void setNavigation(ShellReceiverNavigation* to) override { navigation = to; }
  void dropNavigation(const ShellReceiverNavigation* to) override {
    if (navigation == to) navigation = nullptr;
  }
  void setOnConsoleSessionChanged(std::function<void(bool)> callback) override;
  ShellShootingWorkspace& imageCaptureShooting() override { return workspace_; }

  PlaceholderShootingWorkspace& workspace() { return workspace_; }
  const State& state() const { return state_; }
  void update(const std::function<void(State&)>& change);

  ShellReceiverNavigation* navigation = nullptr;
  std::function<void(bool)> onConsoleSessionChanged;
  int startCount = 0;
  int rejectCount = 0;
  int closeOpenedCount = 0;
  std::vector<UUID> openRequests;
  std::vector<std::string> renames;
  std::vector<std::string> allows;  // the codes allowPendingPairing was given

 private:
  State state_;
  PlaceholderShootingWorkspace workspace_;
  Signal<> changes_;
};

class PlaceholderIPhoneDiscovery : public ShellIPhoneDiscovery {
 public:
  MacIPhoneDiscoveryService* service() override { return nullptr; }
  const Signal<>& changes() const override { return changes_; }
  std::vector<ShellAvailableIPhone> phones() const override { return phones_; }
  bool hasBrowser() const override { return browsing_; }
  void startBrowser() override;
  void stop() override;
  void updateKnownIPhones(const std::vector<ShellPairedDevice>& paired) override;

  void setPhones(std::vector<ShellAvailableIPhone> phones);
  const std::vector<ShellPairedDevice>& knownIPhones() const { return known_; }
  int startCount = 0;
  int stopCount = 0;

 private:
  std::vector<ShellAvailableIPhone> phones_;
  std::vector<ShellPairedDevice> known_;
  bool browsing_ = false;
  Signal<> changes_;
};

class PlaceholderIPhoneSend : public ShellIPhoneSend {
 public:
  MacToIPhoneSendService* sendModel() override { return nullptr; }
  void setLastPhones(std::vector<ShellAvailableIPhone> phones) override { lastPhones = std::move(phones); }
  void refreshSelectionAvailability() override { ++refreshCount; }
  void cancel() override { ++cancelCount; }

  std::vector<ShellAvailableIPhone> lastPhones;
  int refreshCount = 0;
  int cancelCount = 0;
};

// Library packages cannot be judged in this build: every package is refused with a logged diagnostic, and
// the main window still comes forward.
class PlaceholderLibraryDocumentOpener : public LibraryDocumentOpening {
 public:
  explicit PlaceholderLibraryDocumentOpener(std::function<void()> reveal) : reveal_(std::move(reveal)) {}
  bool open(const std::vector<std::filesystem::path>& urls) override;
  std::vector<std::filesystem::path> refused;

 private:
  std::function<void()> reveal_;
};

}  // namespace kelmora
