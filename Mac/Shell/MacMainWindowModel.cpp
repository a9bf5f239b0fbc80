#include "Mac/Shell/MacMainWindowModel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/ReceiveDeviceList.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Workspace/ShootingWorkspacePresentation.hpp"

namespace kelmora {

namespace {

constexpr std::string_view kTitleSeparator = " \u2022 ";
const DefaultsKey<bool> kDisplayNameConfirmed{"kelmoraMacDisplayNameConfirmed", false};
constexpr std::string_view kSettingsSectionKey = "macSettingsSection";
constexpr std::string_view kSettingsSelectedDeviceKey = "macSettingsSelectedDeviceID";
constexpr std::string_view kSettingsIPhonesSection = "iphones";
constexpr std::string_view kSettingsFoldersSection = "folders";

bool hasCode(const std::optional<std::string>& code) {
  return code && !code->empty();
}

std::string isoDate(Date date) {
  std::time_t seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970()));
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

// The overview's actions that are the window's own, and its panels (an unset panel chooses nothing).
class OverviewHost final : public ShootingsOverviewModel::Host {
 public:
  OverviewHost(MacMainWindowModel& window, const MacMainWindowModel::Environment& environment)
      : window_(window), environment_(environment) {}
  void newShooting() override { window_.newShooting(); }
  void showPresets() override { window_.showPresets(); }
  std::optional<std::filesystem::path> chooseNewLibrary() override {
    return choose(environment_.chooseNewLibrary);
  }
  std::optional<std::filesystem::path> chooseLibrary() override { return choose(environment_.chooseLibrary); }
  std::optional<std::filesystem::path> chooseTargetLibrary() override {
    return choose(environment_.chooseTargetLibrary);
  }
  std::optional<std::filesystem::path> chooseShootingFolder() override {
    return choose(environment_.chooseShootingFolder);
  }

 private:
  static std::optional<std::filesystem::path> choose(
      const std::function<std::optional<std::filesystem::path>()>& panel) {
    return panel ? panel() : std::nullopt;
  }

  MacMainWindowModel& window_;
  const MacMainWindowModel::Environment& environment_;
};

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> storageNoticeKeys(LiveStorageNotice notice) {
  using Keys = std::pair<std::string_view, std::string_view>;
  switch (notice) {
    case LiveStorageNotice::none:
      return std::nullopt;
    case LiveStorageNotice::keptUnknownFiles:
      return Keys{"shooting.storage.move", "shooting.storage.move.keptUnknown"};
    case LiveStorageNotice::moveFailed:
      return Keys{"shooting.storage.move", "shooting.storage.move.failed"};
    case LiveStorageNotice::deleteUnsafe:
      return Keys{"shooting.storage.delete", "shooting.storage.delete.unsafe"};
    case LiveStorageNotice::deleteUnavailable:
      return Keys{"shooting.storage.unavailable", "shooting.storage.resume.unavailable"};
  }
  return std::nullopt;
}

MacMainWindowModel::MacMainWindowModel(ShellReceiver& receiver,
                                       std::shared_ptr<ShellIPhoneDiscovery> discovery,
                                       std::shared_ptr<ShellIPhoneSend> send, Environment environment)
    : receiver_(receiver),
      discovery_(std::move(discovery)),
      send_(std::move(send)),
      environment_(std::move(environment)) {
  if (!environment_.defaults) {
    environment_.defaults = Defaults::standard();
  }
  if (!environment_.now) {
    environment_.now = [] { return Date::now(); };
  }
  if (!environment_.formatShortDate) {
    environment_.formatShortDate = isoDate;
  }
  if (!environment_.formatTime) {
    environment_.formatTime = [](Date date) { return L::formatTime(date); };
  }
  newLiveDate = environment_.now();
  std::string stored = environment_.defaults->get(MacMainModes::storedKey);
  mainMode.set(MacMainModes::parse(stored).value_or(MacMainMode::receive));

  lastPairingSAS_ = receiver_.pairingSAS();
  lastPairingNotice_ = receiver_.pairingNotice();
  lastPaired_ = receiver_.pairedDeviceFolders();
  lastPeers_ = receiver_.connectedPeers();
  lastPhones_ = discovery_->phones();
  lastShowingWorkspace_ = showingShootingWorkspace();
  noteUnsavedChanges();

  subscriptions_.push_back(mainMode.subscribe(
      [this](MacMainMode mode) {
        environment_.defaults->setString(MacMainModes::storedKey.name, MacMainModes::rawValue(mode));
      },
      {.skipFirst = true}));
  subscriptions_.push_back(receiver_.changes().subscribe([this] { handleServiceChange(); }));
  subscriptions_.push_back(workspace().changes().subscribe([this] { handleServiceChange(); }));
  subscriptions_.push_back(discovery_->changes().subscribe([this] { handleServiceChange(); }));
  subscriptions_.push_back(objectWillChange().subscribe([this] { handleServiceChange(); }));

  overviewHost_ = std::make_unique<OverviewHost>(*this, environment_);
  overview_ = receiver_.makeShootingsOverview(*overviewHost_);

  const NotificationCenter& center =
      environment_.notifications != nullptr ? *environment_.notifications : NotificationCenter::shared();
  subscriptions_.push_back(center.observe<ShowMainSectionNotification>(
      [this](const ShowMainSectionNotification& n) { handleShowSection(n); }));
  subscriptions_.push_back(center.observe<NavigateToImageConvertNotification>(
      [this](const NavigateToImageConvertNotification&) { mainMode.set(MacMainMode::imageConvert); }));
  subscriptions_.push_back(center.observe<NavigateBackToShootingNotification>(
      [this](const NavigateBackToShootingNotification&) { mainMode.set(MacMainMode::shooting); }));
}

MacMainWindowModel::~MacMainWindowModel() {
  pairingAllowRelease_.cancel();
  pairingFailureCheck_.cancel();
  endPairingCodeGap();
  receiver_.dropNavigation(this);
}

void MacMainWindowModel::presentShootingWorkspace() {
  mainMode.set(MacMainMode::shooting);
}

void MacMainWindowModel::presentReceiveDevice(const std::string& deviceID) {
  mainMode.set(MacMainMode::receive);
  selectedReceiveDeviceID.set(deviceID);
}

bool MacMainWindowModel::showingShootingWorkspace() const {
  if (*mainMode != MacMainMode::shooting) {
    return false;
  }
  return ShootingWorkspacePresentation::shows(receiver_.openedLiveSessionID().has_value(),
                                              workspace().sessionState().has_value(),
                                              workspace().workspaceSuppressed());
}

bool MacMainWindowModel::sectionScrollHidden() const {
  return showingShootingWorkspace() || *mainMode == MacMainMode::imageConvert;
}

bool MacMainWindowModel::showsImageConvertWorkspace() const {
  return *mainMode == MacMainMode::imageConvert && !showingShootingWorkspace();
}

std::optional<ShootingStatusBanner> MacMainWindowModel::shootingStatusBanner() const {
  bool eligible = *mainMode != MacMainMode::shooting ||
                  (workspace().workspaceSuppressed() && !receiver_.openedLiveSessionID());
  if (!eligible) {
    return std::nullopt;
  }
  auto live = receiver_.liveShootingStatus();
  auto state = workspace().sessionState();
  std::optional<ShootingStatusBanner::Form> form;
  if (!state) {
    if (live) form = ShootingStatusBanner::Form::active;
  } else {
    switch (*state) {
      case ShellSessionState::starting:
      case ShellSessionState::active:
        form = ShootingStatusBanner::Form::active;
        break;
      case ShellSessionState::ending:
        form = ShootingStatusBanner::Form::ending;
        break;
      case ShellSessionState::completed:
      case ShellSessionState::interrupted:
        if (live) form = ShootingStatusBanner::Form::active;
        break;
    }
  }
  if (!form) {
    return std::nullopt;
  }
  ShootingStatusBanner banner{*form, std::nullopt, std::nullopt};
  std::string label = workspace().transferredLabel();
  if (!label.empty()) {
    banner.detail = label;
  } else if (live) {
    banner.detail = std::to_string(live->photoCount);
    // A bare count says neither which shooting nor what it counts; the transfer label names its own.
    for (const auto& summary : receiver_.liveHistory()) {
      if (summary.sessionID == live->sessionID && !summary.name.empty()) banner.name = summary.name;
    }
  }
  return banner;
}

std::vector<MainWindowNotice> MacMainWindowModel::notices() const {
  std::vector<MainWindowNotice> notices;
  if (auto manage = receiver_.shootingManageNotice(); manage && !manage->empty()) {
    notices.push_back({MainWindowNotice::Kind::manage, {}, *manage});
  }
  if (auto keys = storageNoticeKeys(receiver_.liveStorageNotice())) {
    notices.push_back({MainWindowNotice::Kind::storage, L::text(keys->first), L::text(keys->second)});
  }
  const auto unsaved = receiver_.unsavedShootings();
  if (!unsaved.empty() && unsaved != dismissedUnsaved_) {
    for (bool away : {false, true}) {
      std::string names;
      for (const ShellUnsavedShooting& shooting : unsaved) {
        if (shooting.folderUnavailable != away) continue;
        if (!names.empty()) names += ", ";
        names += "\u201c" + shooting.name + "\u201d";
      }
      if (names.empty()) continue;
      notices.push_back(
          {MainWindowNotice::Kind::unsaved, L::text("shooting.storage.unsaved"),
           L::format(away ? "shooting.storage.unsaved.unavailable" : "shooting.storage.unsaved.failed",
                     {names})});
    }
  }
  if (!savedAfterAll_.empty()) {
    // One sentence per time of day, in the order they were written: mostly one, as one retry writes all.
    std::vector<std::pair<std::string, std::string>> byTime;
    for (const SavedAfterAll& saved : savedAfterAll_) {
      std::string time = environment_.formatTime(saved.at);
      auto group = std::ranges::find(byTime, time, &std::pair<std::string, std::string>::first);
      if (group == byTime.end()) group = byTime.insert(byTime.end(), {std::move(time), std::string()});
      if (!group->second.empty()) group->second += ", ";
      group->second += "\u201c" + saved.name + "\u201d";
    }
    std::string message;
    for (const auto& [time, names] : byTime) {
      if (!message.empty()) message += " ";
      message += L::format("shooting.storage.saved.message", {names, time});
    }
    notices.push_back({MainWindowNotice::Kind::saved, L::text("shooting.storage.saved"), message});
  }
  return notices;
}

void MacMainWindowModel::noteUnsavedChanges() {
  const auto unsaved = receiver_.unsavedShootings();
  const auto history = receiver_.liveHistory();
  const auto listed = [&](const UUID& id) {
    return std::ranges::any_of(history, [&](const ShellShootingSummary& s) { return s.sessionID == id; });
  };
  const auto isUnsaved = [&](const UUID& id) {
    return std::ranges::any_of(unsaved, [&](const ShellUnsavedShooting& s) { return s.sessionID == id; });
  };
  // A shooting gone from the library with its removal was not written, even where its removal reached
  // the list after it left the unsaved set.
  std::erase_if(savedAfterAll_, [&](const SavedAfterAll& saved) {
    return isUnsaved(saved.sessionID) ||
           (listedWhileUnsaved_.contains(saved.sessionID) && !listed(saved.sessionID));
  });
  if (unsaved == lastUnsaved_) return;
  for (const ShellUnsavedShooting& before : lastUnsaved_) {
    if (isUnsaved(before.sessionID)) continue;
    if (listedWhileUnsaved_.contains(before.sessionID) && !listed(before.sessionID)) {
      listedWhileUnsaved_.erase(before.sessionID);
      continue;
    }
    std::string name = before.name;
    for (const ShellShootingSummary& summary : history) {
      if (summary.sessionID == before.sessionID && !summary.name.empty()) name = summary.name;
    }
    std::erase_if(savedAfterAll_, [&](const SavedAfterAll& s) { return s.sessionID == before.sessionID; });
    savedAfterAll_.push_back({before.sessionID, std::move(name), environment_.now()});
  }
  // Only those still unsaved are followed from here; a removal found later drops its saved entry.
  std::set<UUID> following;
  for (const SavedAfterAll& saved : savedAfterAll_) {
    if (listedWhileUnsaved_.contains(saved.sessionID)) following.insert(saved.sessionID);
  }
  for (const ShellUnsavedShooting& shooting : unsaved) {
    if (listed(shooting.sessionID) || listedWhileUnsaved_.contains(shooting.sessionID))
      following.insert(shooting.sessionID);
  }
  listedWhileUnsaved_ = std::move(following);
  lastUnsaved_ = unsaved;
}

void MacMainWindowModel::dismissNotice(MainWindowNotice::Kind kind) {
  switch (kind) {
    case MainWindowNotice::Kind::manage:
      receiver_.clearShootingManageNotice();
      break;
    case MainWindowNotice::Kind::storage:
      receiver_.clearLiveStorageNotice();
      break;
    case MainWindowNotice::Kind::unsaved:
      dismissedUnsaved_ = receiver_.unsavedShootings();
      objectWillChange().send();
      break;
    case MainWindowNotice::Kind::saved:
      savedAfterAll_.clear();
      objectWillChange().send();
      break;
  }
}

void MacMainWindowModel::viewShootingFromBanner() {
  workspace().presentWorkspace();
  mainMode.set(MacMainMode::shooting);
}

std::string MacMainWindowModel::shootingModeTitle() const {
  std::string base = L::text("mac.mode.shooting");
  auto live = receiver_.liveShootingStatus();
  auto state = workspace().sessionState();
  bool finished =
      !state || *state == ShellSessionState::completed || *state == ShellSessionState::interrupted;
  if (!live && finished) {
    return base;
  }
  std::string detail = workspace().transferredLabel();
  if (detail.empty() && live) {
    detail = std::to_string(live->photoCount);
  }
  if (detail.empty()) {
    return base;
  }
  return base + std::string(kTitleSeparator) + detail;
}

std::optional<std::string> MacMainWindowModel::shootingDetail() const {
  std::string title = shootingModeTitle();
  if (title == L::text("mac.mode.shooting")) {
    return std::nullopt;
  }
  auto at = title.find(kTitleSeparator);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  return title.substr(at + kTitleSeparator.size());
}

bool MacMainWindowModel::shootingIsLive() const {
  return receiver_.liveShootingStatus().has_value();
}

MacMainSidebarRules::ReceiveStatusLine MacMainWindowModel::receiveStatusLine() const {
  return MacMainSidebarRules::receiveStatusLine(receiver_.isListening(), receiver_.discoveryUnavailable());
}

void MacMainWindowModel::showMainSection(MacMainMode mode) {
  showsWorkspaceSidebar.set(false);
  if (mode == MacMainMode::shooting && *mainMode == MacMainMode::shooting && showingShootingWorkspace()) {
    exitShootingWorkspace();
    return;
  }
  mainMode.set(mode);
}

void MacMainWindowModel::handleShowSection(const ShowMainSectionNotification& notification) {
  if (!notification.object) {
    return;
  }
  if (auto mode = MacMainModes::parse(*notification.object)) {
    showMainSection(*mode);
  }
}

void MacMainWindowModel::exitShootingWorkspace() {
  if (receiver_.openedLiveSessionID()) {
    receiver_.closeOpenedShooting();
  } else if (workspace().reviewingLiveSessionID()) {
    workspace().dismissLiveHistory();
  } else if (workspace().isCompletedReview()) {
    workspace().dismissCompletedReview();
  } else {
    workspace().suppressWorkspace();
  }
}

MacMainSidebarSelection MacMainWindowModel::sidebarSelection() const {
  using Row = MacMainSidebarSelection::Row;
  auto opened = receiver_.openedLiveSessionID();
  if (*mainMode == MacMainMode::shooting && showingShootingWorkspace() && opened) {
    return MacMainSidebarSelection::recent(*opened);
  }
  switch (*mainMode) {
    case MacMainMode::receive:
      return MacMainSidebarSelection::section(Row::receive);
    case MacMainMode::send:
      return MacMainSidebarSelection::section(Row::send);
    case MacMainMode::shooting:
      return MacMainSidebarSelection::section(Row::shootings);
    case MacMainMode::imageConvert:
      return MacMainSidebarSelection::section(Row::imageConvert);
  }
  return MacMainSidebarSelection::section(Row::receive);
}

void MacMainWindowModel::setSidebarSelection(std::optional<MacMainSidebarSelection> value) {
  using Row = MacMainSidebarSelection::Row;
  if (!value) {
    return;
  }
  switch (value->row) {
    case Row::receive:
      mainMode.set(MacMainMode::receive);
      break;
    case Row::send:
      mainMode.set(MacMainMode::send);
      break;
    case Row::shootings:
      mainMode.set(MacMainMode::shooting);
      break;
    case Row::imageConvert:
      mainMode.set(MacMainMode::imageConvert);
      break;
    case Row::recentShooting:
      mainMode.set(MacMainMode::shooting);
      // Whether it opens is not looked at: the section switch stays either way.
      receiver_.openLiveShootingHistory(value->recentShootingID);
      break;
  }
}

void MacMainWindowModel::setWorkspaceSidebarSelection(std::optional<MacMainSidebarSelection> value) {
  showsWorkspaceSidebar.set(false);
  if (!value) {
    return;
  }
  if (value->row == MacMainSidebarSelection::Row::shootings) {
    exitShootingWorkspace();
    return;
  }
  setSidebarSelection(value);
}

void MacMainWindowModel::presentPairingHelpOrCode() {
  receiver_.setPairingHelpOpenedByUser(true);
  if (environment_.reveal) environment_.reveal();
  if (hasCode(receiver_.pairingSAS())) {
    showPairingHelp.set(false);
    showPairingSheet.set(true);
  } else {
    showPairingSheet.set(false);
    showPairingHelp.set(true);
  }
}

void MacMainWindowModel::presentPairingCode() {
  if (environment_.reveal) environment_.reveal();
  if (hasCode(receiver_.pairingSAS())) {
    showPairingHelp.set(false);
    showPairingSheet.set(true);
  } else {
    presentPairingHelpOrCode();
  }
}

void MacMainWindowModel::pairingSheetDismissedByUser() {
  sheetDismissedByUser_ = true;
  receiver_.setPairingHelpOpenedByUser(false);
  receiver_.rejectPendingPairing();
  showPairingSheet.set(false);
}

void MacMainWindowModel::pairingFailureDismissed() {
  if (*pairingFailure) pairingFailure.set(std::nullopt);
}

void MacMainWindowModel::allowPairing(const std::string& shownCode) {
  // A click or Return that lands while the code has just appeared was meant for what the sheet showed
  // before; the button is disabled then, but a press already queued must not get through either.
  if (*pairingAllowHeld) return;
  receiver_.allowPendingPairing(shownCode);
}

void MacMainWindowModel::followPairingSheet() {
  if (!*showPairingSheet) {
    pairingSheetCode_.clear();
    pairingAllowRelease_.cancel();
    endPairingCodeGap();
    if (*pairingAllowHeld) pairingAllowHeld.set(false);
    if (*pairingRequestReplaced) pairingRequestReplaced.set(false);
    return;
  }
  const auto sas = receiver_.pairingSAS();
  if (!hasCode(sas) || *sas == pairingSheetCode_) return;
  const bool replaced = !pairingSheetCode_.empty();
  pairingSheetCode_ = *sas;
  pairingAllowRelease_.cancel();
  pairingAllowRelease_ = DispatchWorkItem([this] {
    if (*pairingAllowHeld) pairingAllowHeld.set(false);
  });
  DispatchQueue::main().asyncAfter(pairingAllowHold, pairingAllowRelease_);
  if (!*pairingAllowHeld) pairingAllowHeld.set(true);
  if (replaced && !*pairingRequestReplaced) pairingRequestReplaced.set(true);
}

void MacMainWindowModel::closePairingSheetAfterGap() {
  pairingCodeGap_.cancel();
  pairingCodeGapOpen_ = true;
  pairingCodeGap_ = DispatchWorkItem([this] {
    pairingCodeGapOpen_ = false;
    if (!hasCode(receiver_.pairingSAS())) showPairingSheet.set(false);
  });
  DispatchQueue::main().asyncAfter(pairingCodeGapHold, pairingCodeGap_);
}

void MacMainWindowModel::endPairingCodeGap() {
  pairingCodeGap_.cancel();
  pairingCodeGapOpen_ = false;
}

std::optional<std::string> MacMainWindowModel::folderAccessDeviceID() const {
  return receiver_.pendingFolderAccessDeviceID();
}

void MacMainWindowModel::folderAccessSheetClosed() {
  receiver_.clearPendingFolderAccessDeviceID();
}

void MacMainWindowModel::requestSettings(const std::string& deviceID) {
  environment_.defaults->setString(kSettingsSectionKey, kSettingsIPhonesSection);
  environment_.defaults->setString(kSettingsSelectedDeviceKey, deviceID);
  if (environment_.openSettings) environment_.openSettings();
}

void MacMainWindowModel::openSettings() {
  if (environment_.openSettings) environment_.openSettings();
}

void MacMainWindowModel::requestFolderLibrary() {
  environment_.defaults->setString(kSettingsSectionKey, kSettingsFoldersSection);
  if (environment_.openSettings) environment_.openSettings();
}

void MacMainWindowModel::onAppear() {
  receiver_.setNavigation(this);
  if (receiver_.autoStart() && !receiver_.isListening()) {
    receiver_.start();
  }
  if (!discovery_->hasBrowser()) {
    discovery_->startBrowser();
  }
  discovery_->updateKnownIPhones(receiver_.pairedDeviceFolders());
  receiver_.setOnConsoleSessionChanged([weakDiscovery = std::weak_ptr<ShellIPhoneDiscovery>(discovery_),
                                        weakSend = std::weak_ptr<ShellIPhoneSend>(send_)](bool active) {
    if (active) {
      if (auto discovery = weakDiscovery.lock(); discovery && !discovery->hasBrowser()) {
        discovery->startBrowser();
      }
      return;
    }
    if (auto send = weakSend.lock()) send->cancel();
    if (auto discovery = weakDiscovery.lock()) discovery->stop();
  });
  reconcileSelectedReceiveDevice();
  if (!environment_.defaults->get(kDisplayNameConfirmed)) {
    showNameSetup.set(true);
  }
}

void MacMainWindowModel::reconcileSelectedReceiveDevice() {
  auto peers = receiver_.connectedPeers();
  auto rows = ReceiveDeviceList::items(receiver_.pairedDeviceFolders(), peers);
  const auto& selected = *selectedReceiveDeviceID;
  if (selected) {
    for (const auto& row : rows) {
      if (row.id == *selected) return;
    }
  }
  auto preferred = ReceiveDeviceList::preferredID(rows, peers);
  if (preferred != selected) {
    selectedReceiveDeviceID.set(preferred);
  }
}

std::vector<DashboardDeviceItem> MacMainWindowModel::dashboardItems() const {
  auto paired = receiver_.pairedDeviceFolders();
  auto peers = receiver_.connectedPeers();
  std::vector<DashboardDeviceItem> items;
  for (const auto& row : ReceiveDeviceList::items(paired, peers)) {
    DashboardDeviceItem item{row.id, row.paired, row.deviceID, {}, {}};
    if (row.paired) {
      for (const auto& device : paired) {
        if (device.deviceID == row.id) item.name = device.name;
      }
    } else {
      for (const auto& peer : peers) {
        if ((peer.deviceID && peer.deviceID == row.deviceID) ||
            (!row.deviceID && peer.id.string() == row.id)) {
          item.name = peer.deviceName;
          item.awaitingAllowance = peer.awaitingAllowance;
          break;
        }
      }
    }
    for (const auto& peer : ReceiveDeviceList::pairedPeers(row, peers)) item.pairedPeerIDs.push_back(peer.id);
    items.push_back(std::move(item));
  }
  return items;
}

void MacMainWindowModel::handleServiceChange() {
  // Once everything is saved, a later failure shows again even for the same shootings.
  if (dismissedUnsaved_ && receiver_.unsavedShootings().empty()) dismissedUnsaved_.reset();
  noteUnsavedChanges();
  const auto notice = receiver_.pairingNotice();
  if (notice != lastPairingNotice_) {
    lastPairingNotice_ = notice;
    if (notice && *showPairingSheet) {
      wrongCodeOnSheet_ = notice;
      pairedAtWrongCode_.clear();
      for (const auto& peer : receiver_.connectedPeers())
        if (peer.isPaired) pairedAtWrongCode_.push_back(peer.id);
    }
  }
  auto sas = receiver_.pairingSAS();
  const bool gapOpen = pairingCodeGapOpen_;
  if (sas != lastPairingSAS_) {
    lastPairingSAS_ = sas;
    if (hasCode(sas)) {
      endPairingCodeGap();
      if (environment_.reveal) environment_.reveal();
      if (*pairingFailure) pairingFailure.set(std::nullopt);  // the sheet takes the alert's place
      showPairingHelp.set(false);
      showPairingSheet.set(true);
    } else if (*showPairingSheet && receiver_.pairingPending()) {
      // Another phone took the shown one's place and its code is not there yet: the sheet stays, without
      // a code, so the next code lands on it as a replacement rather than on a fresh sheet.
      if (!gapOpen) closePairingSheetAfterGap();
    } else {
      endPairingCodeGap();
      showPairingSheet.set(false);
    }
  } else if (gapOpen && !receiver_.pairingPending()) {
    endPairingCodeGap();  // the phone that asked is gone too
    showPairingSheet.set(false);
  }
  followPairingSheet();
  auto paired = receiver_.pairedDeviceFolders();
  if (paired != lastPaired_) {
    lastPaired_ = paired;
    discovery_->updateKnownIPhones(paired);
    reconcileSelectedReceiveDevice();
  }
  auto peers = receiver_.connectedPeers();
  if (peers != lastPeers_) {
    lastPeers_ = peers;
    reconcileSelectedReceiveDevice();
  }
  auto phones = discovery_->phones();
  if (phones != lastPhones_) {
    lastPhones_ = phones;
    send_->setLastPhones(phones);
    send_->refreshSelectionAvailability();
  }
  bool showing = showingShootingWorkspace();
  if (showing != lastShowingWorkspace_) {
    lastShowingWorkspace_ = showing;
    if (!showing) showsWorkspaceSidebar.set(false);
  }
  // Closing the sheet because its code went away refuses nothing: the phone paired, went, or another
  // phone's code never came. Only the user's dismissal (pairingSheetDismissedByUser) refuses.
  if (*showPairingSheet != lastPairingSheet_) {
    lastPairingSheet_ = *showPairingSheet;
    if (!lastPairingSheet_) receiver_.setPairingHelpOpenedByUser(false);
    // A sheet that closed by itself with a wrong code on it took its words along: the user may be
    // looking at a shooting, not at the receive section's status line (which another phone's news may
    // have replaced by now), so an alert says what happened.
    const bool closedByItself = !lastPairingSheet_ && !sheetDismissedByUser_;
    const auto failure = std::exchange(wrongCodeOnSheet_, std::nullopt);
    sheetDismissedByUser_ = false;
    pairingFailureCheck_.cancel();
    if (closedByItself && failure) {
      // Not when a connection has become paired since: the phone then typed the right code after all.
      // The code leaves before the receiver lists the new pairing, so this is judged once the
      // receiver's turn is over.
      pairingFailureCheck_ = DispatchWorkItem([this, failure, paired = std::move(pairedAtWrongCode_)] {
        for (const auto& peer : receiver_.connectedPeers())
          if (peer.isPaired && std::find(paired.begin(), paired.end(), peer.id) == paired.end()) return;
        if (!*showPairingSheet) pairingFailure.set(failure);
      });
      DispatchQueue::main().async(pairingFailureCheck_);
    }
    pairedAtWrongCode_.clear();
  }
  if (*showPairingHelp != lastPairingHelp_) {
    lastPairingHelp_ = *showPairingHelp;
    if (!lastPairingHelp_) receiver_.setPairingHelpOpenedByUser(false);
  }
}

void MacMainWindowModel::newShooting() {
  newLiveName = defaultLiveName();
  newLiveDate = environment_.now();
  showNewLive.set(true);
}

void MacMainWindowModel::showPresets() {
  showShootingPresets.set(true);
}

std::string MacMainWindowModel::defaultLiveName() const {
  return L::format("shooting.live.defaultName",
                   {CatalogArgument(environment_.formatShortDate(environment_.now()))});
}

void MacMainWindowModel::renameLibrary(const std::string& name) {
  receiver_.renameActiveLibrary(name);
}

void MacMainWindowModel::revealLibrary() {
  auto root = receiver_.activeLibraryRoot();
  if (root && environment_.revealInFileManager) {
    environment_.revealInFileManager(*root);
  }
}

}  // namespace kelmora
