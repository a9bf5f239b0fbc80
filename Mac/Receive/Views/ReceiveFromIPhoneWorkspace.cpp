/*
 * Builds the receive screen as one column of parts and, on each rebuild, compares what a part
 * would show with what it was last made of. A part whose inputs differ is updated in place or
 * swapped by replace; the others stay as they are. The subscriptions only raise revision counters,
 * which are compared in place of whole histories, so nothing new appears until rebuild runs.
 * Clicks go to the host or the receiver, or change which groups are open and rebuild at once. A
 * swapped-out part is hidden at once but lives on until the event loop deletes it.
 */
#include "Mac/Receive/Views/ReceiveFromIPhoneWorkspace.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "Mac/Folders/MacDisplayBreadcrumb.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/Receive/Views/DeviceTransferProgressView.hpp"
#include "Mac/Receive/Views/GlobalReceivedHistorySection.hpp"
#include "Mac/Receive/Views/ReceiveDeviceTile.hpp"
#include "Mac/Receive/Views/ReceiveIPhoneSelector.hpp"
#include "Mac/Receive/Views/ReceiveStatusHeader.hpp"
#include "Mac/Receive/Views/ReceiveTodaySection.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ReceivedHistoryPresentation.hpp"
#include "Mac/Security/MacIdentity.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

constexpr std::string_view kDot = " \u00b7 ";

}  // namespace

ReceiveFromIPhoneWorkspace::ReceiveFromIPhoneWorkspace(MacReceiverService& receiver, ReceiveSectionHost& host,
                                                       QWidget* parent)
    : QWidget(parent), receiver_(receiver), host_(host) {
  setObjectName("receiveWorkspace");
  // Never shorter than its content: in the section's scroll area a long history scrolls, instead of the
  // cards above it being squeezed until their texts overlap.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  keepsContentsOnResize(this);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget(this);
  keepsContentsOnResize(body_);
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The parts' places, each held by an empty widget until the first reading fills it.
  header_ = new QWidget(body_);
  selector_ = new QWidget(body_);
  middle_ = new QWidget(body_);
  history_ = new QWidget(body_);
  // Spacings count as layout items, so the header is at 0, the selector at 2, the middle at 3 and
  // the history at 5. The calls to replace use these numbers; a part or spacing added here shifts
  // them.
  column_->addWidget(header_);
  column_->addSpacing(14);
  column_->addWidget(selector_);
  column_->addWidget(middle_);
  column_->addSpacing(22);
  column_->addWidget(history_);
  column_->addStretch(1);
  layout_->addWidget(body_);
  historyChanges_ = receiver_.transferHistoryByDevice.subscribe([this](const auto&) { ++historyRevision_; },
                                                                {.skipFirst = true});
  placesChanges_ = receiver_.transferLocationRows.subscribe([this](const auto&) { ++placesRevision_; },
                                                            {.skipFirst = true});
  // Told on the thread that stores the name; counted on the main thread, at once when that stored it.
  nameChanges_ = Defaults::standard()->observe(std::string(MacIdentity::displayNameKey),
                                               [self = QPointer(this)](std::string_view) {
                                                 // The pointer is checked where the count is raised,
                                                 // on the main thread, as the view may be gone before
                                                 // a posted call runs.
                                                 auto count = [self] {
                                                   if (self) ++self->placesRevision_;
                                                 };
                                                 if (QThread::currentThread() == qApp->thread()) {
                                                   count();
                                                 } else {
                                                   QMetaObject::invokeMethod(qApp, count);
                                                 }
                                               });
  // Comes last because the parts are put into the layouts and places made above.
  rebuild();
}

ReceiveFromIPhoneWorkspace::ReceiveState ReceiveFromIPhoneWorkspace::receiveState() const {
  // A state given by the host wins; without one, the listening flag chooses between active and
  // stopped.
  if (auto shown = host_.receiveState()) return *shown;
  const bool listening = *receiver_.isListening;
  return {L::text(listening ? "mac.receive.active" : "mac.receive.stopped"),
          listening ? ReceiveState::Tone::receiving : ReceiveState::Tone::stopped};
}

std::int64_t ReceiveFromIPhoneWorkspace::historyCount() const {
  // Keyed by the revision: the first call finds no count and takes one, and later calls return it
  // until a new history raises historyRevision_. This matters because each rebuild asks for the
  // status line, also at a mere progress step.
  if (!countOf_ || countOf_->first != historyRevision_) {
    countOf_.emplace(historyRevision_,
                     ReceivedHistoryPresentation::logicalMediaCount(*receiver_.transferHistoryByDevice,
                                                                    std::nullopt, false, host_.now()));
  }
  return countOf_->second;
}

std::pair<std::uint64_t, std::string> ReceiveFromIPhoneWorkspace::places() const {
  // A key to compare, not something to show: a part that names folders keeps the pair it was made
  // with and is refreshed when either half differs.
  return {placesRevision_, placeSources().computerName};
}

const MacDisplayBreadcrumb::Sources& ReceiveFromIPhoneWorkspace::placeSources() const {
  // The reference returned stays good only until a raised revision makes a later call replace the
  // stored value, so callers use it at once and do not keep it.
  if (!sources_ || sources_->first != placesRevision_)
    sources_.emplace(placesRevision_, MacDisplayBreadcrumb::Sources::current());
  return sources_->second;
}

std::string ReceiveFromIPhoneWorkspace::statusLine() const {
  return receiveState().text + std::string(kDot) + L::filesReceived(historyCount());
}

// Swaps a part and stores the new one in the caller's pointer. The new widget must already have a
// parent whose layout is a QVBoxLayout, such as body_ or workspace_, because its place is looked
// up through that parent. A null next only removes the old part.
void ReceiveFromIPhoneWorkspace::replace(QWidget*& shown, QWidget* next, int index) {
  // Later, not now: a change may come from a click on a button inside the old part.
  if (shown != nullptr) {
    shown->hide();
    // The old part leaves the layout before the new one enters, so the index counts without it and
    // the new part lands in the same place. Waiting for the deletion would leave both in the
    // column for a while.
    if (QWidget* parent = shown->parentWidget(); parent != nullptr && parent->layout() != nullptr)
      parent->layout()->removeWidget(shown);
    shown->deleteLater();
  }
  shown = next;
  if (next == nullptr) return;
  auto* layout = static_cast<QVBoxLayout*>(next->parentWidget()->layout());
  layout->insertWidget(index, next);
  next->show();
}

void ReceiveFromIPhoneWorkspace::rebuild() {
  showStatusHeader();
  // Items and selection are read once, so the tiles and the workspace below them are made from the
  // same reading.
  const auto items = host_.items();
  const auto selected = host_.selectedDeviceID();
  showSelector(items, selected);
  showMiddle(items, selected);
  showHistory();
  showPendingAlert();
}

void ReceiveFromIPhoneWorkspace::showStatusHeader() {
  const ReceiveState state = receiveState();
  HeaderInputs inputs{state.text, state.tone, statusLine(), *receiver_.isListening, std::nullopt};
  // Not handed to the header, which gets the receiver itself; it is here so that a changed message
  // makes the inputs differ and the header is made again.
  if (*receiver_.statusKind == ReceiverStatusKind::wrongCode) inputs.wrongCode = *receiver_.statusMessage;
  if (headerInputs_ == inputs) return;
  auto* shown = dynamic_cast<ReceiveStatusHeader*>(header_);
  if (shown != nullptr && headerInputs_) {
    // Takes the old inputs with the new line put in. If they now equal the new ones, only the line
    // changed, as when the count goes from 3 to 4, and the header with its buttons can stay.
    HeaderInputs sameLine = *headerInputs_;
    sameLine.line = inputs.line;
    if (sameLine == inputs) {
      shown->setStatusLine(inputs.line);
      headerInputs_ = std::move(inputs);
      return;
    }
  }
  replace(header_, new ReceiveStatusHeader(receiver_, state, inputs.line, body_), 0);
  headerInputs_ = std::move(inputs);
}

void ReceiveFromIPhoneWorkspace::showSelector(const std::vector<DashboardDeviceItem>& items,
                                              const std::optional<std::string>& selected) {
  // Empty inputs on the first reading fail this test, so the placeholder is replaced even when
  // there are no items.
  if (selectorInputs_ && selectorInputs_->first == items && selectorInputs_->second == selected) return;
  replace(selector_,
          new ReceiveIPhoneSelector(
              items, selected, [this](const std::string& deviceID) { host_.select(deviceID); },
              [this] { host_.connectIPhone(); }, body_),
          2);
  selectorInputs_.emplace(items, selected);
}

void ReceiveFromIPhoneWorkspace::showMiddle(const std::vector<DashboardDeviceItem>& items,
                                            const std::optional<std::string>& selected) {
  if (items.empty()) {
    // The label is looked for because the first placeholder also comes with no workspace, and it
    // must still give way to the empty state.
    if (workspace_ == nullptr && middle_ != nullptr && middle_->findChild<QLabel*>("receiveEmptyState"))
      return;
    auto* holder = new QWidget(body_);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 20, 0, 0);
    QLabel* empty = captionedLabel(catalogText("mac.receive.no_iphones"), holder, 1.0);
    empty->setObjectName("receiveEmptyState");
    empty->setWordWrap(true);
    column->addWidget(empty);
    // The old workspace goes away with middle_. Clearing this pointer makes the next device build
    // a new one, which also resets the pointers to its inner parts before they are used.
    workspace_ = nullptr;
    workspaceFor_.reset();
    replace(middle_, holder, 3);
    return;
  }
  // With no selection, or one that is no longer among the items, the first item is shown. The list
  // is not empty here.
  const DashboardDeviceItem* item = &items.front();
  for (const auto& candidate : items) {
    if (selected && candidate.id == *selected) item = &candidate;
  }
  showSelectedWorkspace(*item);
}

void ReceiveFromIPhoneWorkspace::showSelectedWorkspace(const DashboardDeviceItem& item) {
  // Being paired is part of the key because the contents differ: a paired device has folders and
  // today's files, an unpaired one only the button for its code. Finishing the pairing thus builds
  // the workspace again under the same id.
  if (workspace_ == nullptr || workspaceFor_ != std::pair(item.id, item.paired)) {
    auto* holder = new QWidget(body_);
    keepsContentsOnResize(holder);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 24, 0, 0);
    workspace_ = new QWidget(holder);
    workspace_->setObjectName("selectedIPhoneWorkspace");
    keepsContentsOnResize(workspace_);
    outer->addWidget(workspace_);
    workspaceColumn_ = new QVBoxLayout(workspace_);
    workspaceColumn_->setContentsMargins(0, 0, 0, 0);
    workspaceColumn_->setSpacing(20);
    deviceHeader_ = new QWidget(workspace_);
    workspaceColumn_->addWidget(deviceHeader_);
    // These still describe the old workspace, which is about to be deleted. Kept, they would make
    // unchanged inputs leave the new placeholders empty and send progress to a bar that is no
    // longer shown.
    deviceHeaderInputs_.reset();
    progress_ = nullptr;
    folders_ = nullptr;
    foldersName_.reset();
    today_ = nullptr;
    todayInputs_.reset();
    todayPlaces_.reset();
    if (item.paired) {
      folders_ = new QWidget(workspace_);
      workspaceColumn_->addWidget(folders_);
      today_ = new ReceiveTodaySection(
          receiver_,
          [this](const std::string& id) {
            // erase returns 0 when the group was not open, and only then is it opened; otherwise
            // the erase has closed it. The rebuild sees the set differ from todayExpanded_ and
            // shows the groups again.
            if (!expanded_.erase(id)) expanded_.insert(id);
            rebuild();
          },
          workspace_);
      workspaceColumn_->addWidget(today_);
    } else {
      auto* show = new QPushButton(catalogText("mac.phones.show_code"), workspace_);
      show->setObjectName("showPairingCode");
      InterfaceFonts::makeSmallControl(*show);
      connect(show, &QPushButton::clicked, this, [this] { host_.showPairingCode(); });
      auto* row = new QHBoxLayout;
      row->addWidget(show);
      row->addStretch(1);
      workspaceColumn_->addLayout(row);
    }
    workspaceFor_.emplace(item.id, item.paired);
    replace(middle_, holder, 3);
  }

  const auto& progressMap = *receiver_.inboundProgressByDevice;
  std::optional<InboundTransferProgress> progress;
  // An item without a device id has no progress to look up and is shown without a bar.
  if (item.deviceID) {
    if (auto at = progressMap.find(*item.deviceID); at != progressMap.end()) progress = at->second;
  }
  // The link shown: a cable beats Wi-Fi when the phone is connected both ways.
  std::optional<ConnectionLinkKind> link;
  for (const auto& peer : *receiver_.connectedPeers) {
    if (std::find(item.pairedPeerIDs.begin(), item.pairedPeerIDs.end(), peer.id) == item.pairedPeerIDs.end())
      continue;
    // The order of the peers does not matter: Wi-Fi then cable ends as cable, cable then Wi-Fi
    // stays cable, and an unknown link gives way to either.
    if (!link || peer.link == ConnectionLinkKind::usbThunderbolt ||
        (peer.link == ConnectionLinkKind::wifi && *link == ConnectionLinkKind::unknown)) {
      link = peer.link;
    }
  }
  std::optional<std::string> transferStatus;
  if (progress) {
    std::string status = L::text("mac.device.receiving");
    // An unknown link, or no matching peer, adds nothing after the receiving text.
    if (link == ConnectionLinkKind::wifi) status += std::string(kDot) + L::text("connection.wifi");
    if (link == ConnectionLinkKind::usbThunderbolt) status += std::string(kDot) + L::text("connection.usb");
    transferStatus = status;
  }
  showDeviceHeader(item, transferStatus);
  showProgress(item, progress);
  if (item.paired) {
    // The card is made again only for a new name or a new workspace, which clears foldersName_.
    // Other changes of the item leave it standing.
    if (foldersName_ != item.name) {
      std::optional<FolderShareOutcome> banner;
      // The banner is handed on only to the device it was shown for; another device's card starts
      // without one.
      if (shareBanner_ && shareBanner_->first == item.id) banner = shareBanner_->second;
      auto* folders = new DeviceSharedFoldersCard(
          receiver_, item.id, [this] { host_.openFolderLibrary(); }, banner, workspace_);
      // Copied for the callback, which outlives this reading, while item refers into a list that
      // rebuild drops when it returns.
      const std::string id = item.id;
      folders->onBannerChanged = [this, id](const std::optional<FolderShareOutcome>& outcome) {
        if (outcome) {
          shareBanner_.emplace(id, *outcome);
        } else if (shareBanner_ && shareBanner_->first == id) {
          // Reached only when the stored outcome is this card's own, so a card that clears its
          // banner does not wipe another device's.
          shareBanner_.reset();
        }
      };
      // The place is asked for rather than fixed: the card is at 1, or at 2 while a progress bar
      // stands above it. It is read before replace takes the old card out.
      replace(folders_, folders, workspaceColumn_->indexOf(folders_));
      foldersName_ = item.name;
    }
    showToday(item);
  }
}

void ReceiveFromIPhoneWorkspace::showDeviceHeader(const DashboardDeviceItem& item,
                                                  const std::optional<std::string>& transferStatus) {
  // The status is compared by its text, so steps of the same transfer over the same link keep the
  // header and its menu button.
  if (deviceHeaderInputs_ && deviceHeaderInputs_->first == item &&
      deviceHeaderInputs_->second == transferStatus)
    return;
  auto* headerWidget = new QWidget(workspace_);
  auto* header = new QHBoxLayout(headerWidget);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(10);
  QLabel* name = plainLabel(qtext(item.name), headerWidget);
  name->setObjectName("workspaceDeviceName");
  styleFont(name, 1.35, true);
  header->addWidget(name);
  if (transferStatus) {
    QLabel* status = captionedLabel(qtext(*transferStatus), headerWidget, 1.0);
    status->setObjectName("workspaceTransferStatus");
    header->addWidget(status);
  }
  header->addStretch(1);
  if (item.paired) {
    auto* more = new QToolButton(headerWidget);
    more->setObjectName("deviceOverflow");
    more->setText(QString::fromUtf8("\u2022\u2022\u2022"));
    more->setAccessibleName(catalogText("mac.device.overflow"));
    more->setAutoRaise(true);
    more->setFixedSize(28, 24);
    // The click comes long after this reading, so the handler keeps its own copy of the item.
    DashboardDeviceItem copy = item;
    connect(more, &QToolButton::clicked, this, [this, copy, more] { showOverflowMenu(copy, more); });
    header->addWidget(more);
  }
  replace(deviceHeader_, headerWidget, 0);
  deviceHeaderInputs_.emplace(item, transferStatus);
}

void ReceiveFromIPhoneWorkspace::showProgress(const DashboardDeviceItem& item,
                                              const std::optional<InboundTransferProgress>& progress) {
  if (!progress) {
    if (progress_ != nullptr) {
      // replace takes a QWidget pointer by reference, which progress_ with its own type cannot be
      // bound to, so a local one goes in and progress_ is cleared by hand.
      QWidget* shown = progress_;
      replace(shown, nullptr, 0);
      progress_ = nullptr;
    }
    return;
  }
  std::string leaf;
  if (item.paired) {
    for (const auto& row : *receiver_.pairedDeviceFolders) {
      if (row.deviceID == item.id) {
        leaf = std::filesystem::path(row.effectivePath).filename().string();
        // A path that ends in a slash has no file name: "/a/Photos" gives "Photos", but
        // "/a/Photos/" and "/" give nothing and are shown whole.
        if (leaf.empty()) leaf = row.effectivePath;
      }
    }
  }
  if (progress_ != nullptr) {
    // The same bar is kept from step to step, and only its values and the folder's name change.
    progress_->setProgress(*progress, leaf);
    return;
  }
  progress_ = new DeviceTransferProgressView(*progress, leaf, workspace_);
  // Index 1 is right below the device header, which keeps index 0 when it is replaced; the parts
  // underneath move down by one.
  workspaceColumn_->insertWidget(1, progress_);
  progress_->show();
}

void ReceiveFromIPhoneWorkspace::updateExpansion(const std::string& deviceID,
                                                 const std::optional<std::string>& newest) {
  if (expandedFor_ != deviceID) {
    // Another device: only its newest folder of today is open.
    expandedFor_ = deviceID;
    expanded_.clear();
    if (newest) expanded_.insert(*newest);
  } else if (newest && newest != lastNewest_) {
    // Opened only when the newest group changes. If the user closes the newest one, the next
    // reading finds it equal to lastNewest_ and leaves it closed; a file into another folder then
    // brings a new front group, which opens.
    expanded_.insert(*newest);
  }
  lastNewest_ = newest;
}

void ReceiveFromIPhoneWorkspace::showToday(const DashboardDeviceItem& item) {
  const Date now = host_.now();
  auto places = this->places();
  // Taken before todayPlaces_ is overwritten below, and true on the first reading of a workspace.
  // The device itself is not compared here: a new workspace has cleared todayInputs_, which forces
  // the groups to be made.
  const bool placesChanged = todayPlaces_ != places;
  // Made again after a new history, a new day, a group opened or closed or folders named otherwise; a
  // progress step changes none of them.
  if (todayInputs_ && todayInputs_->first == historyRevision_ && todayExpanded_ == expanded_ &&
      ReceivedHistoryPresentation::isSameLocalDay(todayInputs_->second, now) && !placesChanged) {
    return;
  }
  const auto& history = *receiver_.transferHistoryByDevice;
  static const std::vector<ReceivedTransferRecord> none;
  const auto at = history.find(item.id);
  auto groups =
      ReceivedHistoryPresentation::todayDestinationGroups(at != history.end() ? at->second : none, now);
  // Must run before showGroups, so that a new front group is already open when it first appears.
  updateExpansion(item.id, groups.empty() ? std::nullopt : std::optional(groups.front().id));
  today_->showGroups(groups, expanded_, placeSources(), placesChanged);
  todayInputs_.emplace(historyRevision_, now);
  todayPlaces_ = std::move(places);
  // Stored after updateExpansion may have added a group; the set from before would differ at the
  // next reading and have the groups shown again for nothing.
  todayExpanded_ = expanded_;
}

void ReceiveFromIPhoneWorkspace::showHistory() {
  // The names are gathered in the order of the history's devices, so a renamed device makes the
  // inputs differ even when no file came and the revision stands still.
  HistoryInputs inputs{historyRevision_, historyExpanded_, {}, places()};
  for (const auto& [deviceID, records] : *receiver_.transferHistoryByDevice)
    inputs.deviceNames.push_back(receiver_.displayName(deviceID));
  if (historyInputs_ == inputs) return;
  if (auto* shown = dynamic_cast<GlobalReceivedHistorySection*>(history_)) {
    // The section is made once and then refreshed. Its inputs are stored at the end of the call
    // that makes it, so they are present whenever the cast succeeds.
    shown->showRecords(historyExpanded_, historyInputs_->places != inputs.places);
  } else {
    replace(history_,
            new GlobalReceivedHistorySection(
                receiver_, historyExpanded_,
                [this] {
                  historyExpanded_ = !historyExpanded_;
                  rebuild();
                },
                body_),
            5);
  }
  historyInputs_ = std::move(inputs);
}

void ReceiveFromIPhoneWorkspace::showOverflowMenu(const DashboardDeviceItem& item, QWidget* anchor) {
  QMenu menu(this);
  const std::string deviceID = item.id;
  // The actions run from within exec below and hold the id by value. This one only leaves the id
  // with the receiver, and an empty id is ignored.
  menu.addAction(catalogText("mac.folder_access.manage"), this, [this, deviceID] {
    if (!deviceID.empty()) receiver_.pendingFolderAccessDeviceID = deviceID;
  });
  menu.addAction(catalogText("mac.device.settings"), this,
                 [this, deviceID] { host_.openSettings(deviceID); });
  // Decided when the menu opens: a device that is not connected gets no entry for disconnecting.
  if (item.connected()) {
    menu.addAction(catalogText("connection.disconnect"), this, [this, deviceID] {
      if (deviceID.empty()) return;
      // The loop does not stop at the first match, so a device with several sessions, say over
      // cable and Wi-Fi, loses them all.
      for (const auto& session : receiver_.sessionsSnapshot()) {
        if (session->deviceID() == deviceID) receiver_.removeSession(session);
      }
    });
  }
  menu.addSeparator();
  const std::string name = item.name;
  menu.addAction(catalogText("mac.device.forget"), this, [this, deviceID, name] {
    QMessageBox confirm(
        QMessageBox::Warning, qtext(L::format("mac.device.forget_title", {CatalogArgument(name)})),
        qtext(L::format("mac.device.forget_message", {CatalogArgument(name)})), QMessageBox::NoButton, this);
    // The name comes from the device; without this the box could take markup in it for formatting.
    confirm.setTextFormat(Qt::PlainText);
    QPushButton* forget = confirm.addButton(catalogText("mac.device.forget"), QMessageBox::DestructiveRole);
    QPushButton* cancel = confirm.addButton(catalogText("common.cancel"), QMessageBox::RejectRole);
    // Return keeps the pairing: forgetting is the destructive choice.
    confirm.setDefaultButton(cancel);
    confirm.setEscapeButton(cancel);
    confirm.exec();
    // Escape and closing the box count as cancel, so only a click on the forget button itself gets
    // past this test.
    if (confirm.clickedButton() == forget) receiver_.forgetDevice(deviceID);
  });
  menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void ReceiveFromIPhoneWorkspace::showPendingAlert() {
  auto alert = *receiver_.historyAlert;
  if (!alert) return;
  // Cleared before the box opens, so later readings find nothing and the alert is shown once. The
  // copy taken above is what the box is made from.
  receiver_.historyAlert = std::nullopt;
  std::vector<CatalogArgument> arguments(alert->bodyArguments.begin(), alert->bodyArguments.end());
  std::string body = L::text(alert->bodyKey);
  // Without arguments the plain text stands. With one, that one is filled in; with more, the first
  // two are.
  if (arguments.size() == 1) body = L::format(alert->bodyKey, {arguments[0]});
  if (arguments.size() >= 2) body = L::format(alert->bodyKey, {arguments[0], arguments[1]});
  auto* box = new QMessageBox(QMessageBox::Information, catalogText(alert->titleKey), qtext(body),
                              QMessageBox::Ok, this);
  keepRoomForTitle(*box);
  box->setTextFormat(Qt::PlainText);
  // open returns at once and nothing here keeps the box, so it deletes itself when closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace kelmora
