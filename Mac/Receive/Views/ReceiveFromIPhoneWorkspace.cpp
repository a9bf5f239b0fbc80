#include "Mac/Receive/Views/ReceiveFromIPhoneWorkspace.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <limits>

#include "Mac/Folders/MacDisplayBreadcrumb.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/Receive/Views/DeviceTransferProgressView.hpp"
#include "Mac/Receive/Views/GlobalReceivedHistorySection.hpp"
#include "Mac/Receive/Views/MiddleElidedLabel.hpp"
#include "Mac/Receive/Views/ReceiveDeviceTile.hpp"
#include "Mac/Receive/Views/ReceiveIPhoneSelector.hpp"
#include "Mac/Receive/Views/ReceiveStatusHeader.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receive/Views/ReceivedFileButton.hpp"
#include "Mac/Receive/Views/ReceivedMediaThumbnail.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ReceivedHistoryPresentation.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

constexpr std::string_view kDot = " \u00b7 ";

QLabel* secondaryLabel(const QString& text, QWidget* parent, qreal factor = 0.85) {
  QLabel* label = plainLabel(text, parent);
  styleFont(label, factor, false);
  makeSecondary(label);
  return label;
}

std::string sizeText(const std::optional<std::uint64_t>& size) {
  if (!size) return "\u2014";
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return L::byteCount(static_cast<std::int64_t>(std::min(*size, largest)));
}

}  // namespace

ReceiveFromIPhoneWorkspace::ReceiveFromIPhoneWorkspace(MacReceiverService& receiver, ReceiveSectionHost& host,
                                                       QWidget* parent)
    : QWidget(parent), receiver_(receiver), host_(host) {
  setObjectName("receiveWorkspace");
  // Never shorter than its content: in the section's scroll area a long history scrolls, instead of the
  // cards above it being squeezed until their texts overlap.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

ReceiveFromIPhoneWorkspace::ReceiveState ReceiveFromIPhoneWorkspace::receiveState() const {
  if (auto shown = host_.receiveState()) return *shown;
  const bool listening = *receiver_.isListening;
  return {L::text(listening ? "mac.receive.active" : "mac.receive.stopped"),
          listening ? ReceiveState::Tone::receiving : ReceiveState::Tone::stopped};
}

std::string ReceiveFromIPhoneWorkspace::statusLine() const {
  std::string state = receiveState().text;
  auto count = ReceivedHistoryPresentation::logicalMediaCount(*receiver_.transferHistoryByDevice,
                                                              std::nullopt, false, host_.now());
  return state + std::string(kDot) + L::filesReceived(count);
}

void ReceiveFromIPhoneWorkspace::rebuild() {
  // Later, not now: a rebuild may come from a click on a button inside the old content.
  if (body_ != nullptr) {
    layout_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeStatusHeader());
  column->addSpacing(14);
  auto items = host_.items();
  column->addWidget(makeSelector(items));
  if (items.empty()) {
    column->addSpacing(20);
    QLabel* empty = secondaryLabel(catalogText("mac.receive.no_iphones"), body_, 1.0);
    empty->setObjectName("receiveEmptyState");
    empty->setWordWrap(true);
    column->addWidget(empty);
  } else {
    auto selected = host_.selectedDeviceID();
    const DashboardDeviceItem* item = &items.front();
    for (const auto& candidate : items) {
      if (selected && candidate.id == *selected) item = &candidate;
    }
    column->addSpacing(24);
    column->addWidget(makeSelectedWorkspace(*item));
  }
  column->addSpacing(22);
  column->addWidget(makeHistory());
  column->addStretch(1);
  layout_->addWidget(body_);
  showPendingAlert();
}

QWidget* ReceiveFromIPhoneWorkspace::makeStatusHeader() {
  return new ReceiveStatusHeader(receiver_, receiveState(), statusLine(), body_);
}

QWidget* ReceiveFromIPhoneWorkspace::makeSelector(const std::vector<DashboardDeviceItem>& items) {
  return new ReceiveIPhoneSelector(
      items, host_.selectedDeviceID(), [this](const std::string& deviceID) { host_.select(deviceID); },
      [this] { host_.connectIPhone(); }, body_);
}

QWidget* ReceiveFromIPhoneWorkspace::makeSelectedWorkspace(const DashboardDeviceItem& item) {
  auto* workspace = new QWidget(body_);
  workspace->setObjectName("selectedIPhoneWorkspace");
  auto* column = new QVBoxLayout(workspace);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);

  const auto& progressMap = *receiver_.inboundProgressByDevice;
  std::optional<InboundTransferProgress> progress;
  if (item.deviceID) {
    if (auto at = progressMap.find(*item.deviceID); at != progressMap.end()) progress = at->second;
  }
  // The link shown: a cable beats Wi-Fi when the phone is connected both ways.
  std::optional<ConnectionLinkKind> link;
  for (const auto& peer : *receiver_.connectedPeers) {
    if (std::find(item.pairedPeerIDs.begin(), item.pairedPeerIDs.end(), peer.id) == item.pairedPeerIDs.end())
      continue;
    if (!link || peer.link == ConnectionLinkKind::usbThunderbolt ||
        (peer.link == ConnectionLinkKind::wifi && *link == ConnectionLinkKind::unknown)) {
      link = peer.link;
    }
  }
  std::optional<std::string> transferStatus;
  if (progress) {
    std::string status = L::text("mac.device.receiving");
    if (link == ConnectionLinkKind::wifi) status += std::string(kDot) + L::text("connection.wifi");
    if (link == ConnectionLinkKind::usbThunderbolt) status += std::string(kDot) + L::text("connection.usb");
    transferStatus = status;
  }

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  QLabel* name = plainLabel(qtext(item.name), workspace);
  name->setObjectName("workspaceDeviceName");
  styleFont(name, 1.35, true);
  header->addWidget(name);
  if (transferStatus) {
    QLabel* status = secondaryLabel(qtext(*transferStatus), workspace, 1.0);
    status->setObjectName("workspaceTransferStatus");
    header->addWidget(status);
  }
  header->addStretch(1);
  if (item.paired) {
    auto* more = new QToolButton(workspace);
    more->setObjectName("deviceOverflow");
    more->setText(QString::fromUtf8("\u2022\u2022\u2022"));
    more->setAccessibleName(catalogText("mac.device.overflow"));
    more->setAutoRaise(true);
    more->setFixedSize(28, 24);
    DashboardDeviceItem copy = item;
    connect(more, &QToolButton::clicked, this, [this, copy, more] { showOverflowMenu(copy, more); });
    header->addWidget(more);
  }
  column->addLayout(header);

  if (progress) {
    std::string leaf;
    if (item.paired) {
      for (const auto& row : *receiver_.pairedDeviceFolders) {
        if (row.deviceID == item.id) {
          leaf = std::filesystem::path(row.effectivePath).filename().string();
          if (leaf.empty()) leaf = row.effectivePath;
        }
      }
    }
    column->addWidget(new DeviceTransferProgressView(*progress, leaf, workspace));
  }
  if (item.paired) {
    std::optional<FolderShareOutcome> banner;
    if (shareBanner_ && shareBanner_->first == item.id) banner = shareBanner_->second;
    auto* folders = new DeviceSharedFoldersCard(
        receiver_, item.id, [this] { host_.openFolderLibrary(); }, banner, workspace);
    const std::string id = item.id;
    folders->onBannerChanged = [this, id](const std::optional<FolderShareOutcome>& outcome) {
      if (outcome) {
        shareBanner_.emplace(id, *outcome);
      } else if (shareBanner_ && shareBanner_->first == id) {
        shareBanner_.reset();
      }
    };
    column->addWidget(folders);
    column->addWidget(makeTodaySection(item));
  } else {
    auto* show = new QPushButton(catalogText("mac.phones.show_code"), workspace);
    show->setObjectName("showPairingCode");
    InterfaceFonts::makeSmallControl(*show);
    connect(show, &QPushButton::clicked, this, [this] { host_.showPairingCode(); });
    auto* row = new QHBoxLayout;
    row->addWidget(show);
    row->addStretch(1);
    column->addLayout(row);
  }
  return workspace;
}

void ReceiveFromIPhoneWorkspace::updateExpansion(const std::string& deviceID,
                                                 const std::optional<std::string>& newest) {
  if (expandedFor_ != deviceID) {
    // Another device: only its newest folder of today is open.
    expandedFor_ = deviceID;
    expanded_.clear();
    if (newest) expanded_.insert(*newest);
  } else if (newest && newest != lastNewest_) {
    expanded_.insert(*newest);
  }
  lastNewest_ = newest;
}

QWidget* ReceiveFromIPhoneWorkspace::makeTodaySection(const DashboardDeviceItem& item) {
  const auto& history = *receiver_.transferHistoryByDevice;
  std::vector<ReceivedTransferRecord> records;
  if (auto at = history.find(item.id); at != history.end()) records = at->second;
  auto groups = ReceivedHistoryPresentation::todayDestinationGroups(records, host_.now());
  updateExpansion(item.id, groups.empty() ? std::nullopt : std::optional(groups.front().id));

  auto* section = new QWidget(body_);
  section->setObjectName("todaySection");
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* title = new QHBoxLayout;
  QLabel* heading = plainLabel(catalogText("mac.receive.today"), section);
  styleFont(heading, 1.1, true);
  title->addWidget(heading);
  title->addStretch(1);
  if (!groups.empty()) {
    std::int64_t count = 0;
    for (const auto& group : groups) count += static_cast<std::int64_t>(group.items.size());
    QLabel* total = secondaryLabel(qtext(L::iPhonePeerFileCount(count)), section, 1.0);
    total->setObjectName("todayCount");
    title->addWidget(total);
  }
  column->addLayout(title);
  if (groups.empty()) {
    QLabel* empty = secondaryLabel(catalogText("mac.receive.today_empty"), section, 1.0);
    empty->setObjectName("todayEmpty");
    column->addWidget(empty);
    return section;
  }
  for (const auto& group : groups) column->addWidget(makeGroup(group));
  return section;
}

QWidget* ReceiveFromIPhoneWorkspace::makeGroup(const TodayDestinationGroup& group) {
  const bool open = expanded_.contains(group.id);
  auto* card = new DashboardCard(body_);
  card->setObjectName("todayDestinationGroup");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* toggle = new QPushButton(card);
  toggle->setObjectName("groupDisclosure");
  toggle->setFlat(true);
  toggle->setCursor(Qt::PointingHandCursor);
  toggle->setStyleSheet("QPushButton { border: none; text-align: left; padding: 0; }");
  auto* toggleRow = new QHBoxLayout(toggle);
  toggleRow->setContentsMargins(0, 0, 0, 0);
  toggleRow->setSpacing(8);
  toggleRow->addWidget(new DisclosureChevron(open, toggle), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  const QString title =
      group.displayName.empty() ? catalogText("mac.receive.unknown_destination") : qtext(group.displayName);
  QLabel* titleLabel = plainLabel(title, toggle);
  titleLabel->setObjectName("groupTitle");
  styleFont(titleLabel, 1.0, true);
  texts->addWidget(titleLabel);
  QString accessible = title;
  const QString crumb = group.folderPath && !group.folderPath->empty()
                            ? qtext(MacDisplayBreadcrumb::makeForPath(*group.folderPath))
                            : QString();
  if (!crumb.isEmpty()) {
    // Cut at its head to the room the row leaves, so the folder's own name at the end stays in view.
    auto* crumbLabel = new MiddleElidedLabel(crumb, toggle, Qt::ElideLeft);
    crumbLabel->setObjectName("groupBreadcrumb");
    styleFont(crumbLabel, 0.85, false);
    makeSecondary(crumbLabel);
    crumbLabel->setToolTip(plainToolTip(crumb));
    texts->addWidget(crumbLabel);
    accessible += ", " + crumb;
  }
  toggleRow->addLayout(texts);
  toggle->setAccessibleName(accessible);
  // Its value, as the count beside it says it.
  toggle->setAccessibleDescription(QString::number(group.items.size()));
  toggle->setMinimumHeight(toggleRow->sizeHint().height());
  std::string id = group.id;
  connect(toggle, &QPushButton::clicked, this, [this, id] {
    if (!expanded_.erase(id)) expanded_.insert(id);
    rebuild();
  });
  header->addWidget(toggle, 1);
  QLabel* count = secondaryLabel(QString::number(group.items.size()), card, 1.0);
  count->setObjectName("groupCount");
  header->addWidget(count, 0, Qt::AlignTop);
  if (group.folderPath) {
    auto* openFolder = new QPushButton(symbolIcon("folder"), catalogText("mac.folder.open"), card);
    openFolder->setObjectName("groupOpenFolder");
    InterfaceFonts::makeSmallControl(*openFolder);
    openFolder->setToolTip(catalogText("mac.folder.open_finder"));
    openFolder->setAccessibleName(catalogText("mac.folder.open_finder"));
    std::string path = *group.folderPath;
    connect(openFolder, &QPushButton::clicked, this,
            [this, path] { receiver_.openHistoryDestination(path); });
    header->addWidget(openFolder, 0, Qt::AlignTop);
  }
  column->addLayout(header);
  if (open) {
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(20, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < group.items.size(); ++i) {
      rows->addWidget(makeFileRow(group.items[i], card));
      if (i + 1 < group.items.size()) {
        auto* divider = new QFrame(card);
        divider->setObjectName("rowDivider");
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setStyleSheet("color: rgba(0,0,0,28);");
        rows->addWidget(divider);
      }
    }
    column->addLayout(rows);
  }
  return card;
}

QWidget* ReceiveFromIPhoneWorkspace::makeFileRow(const ReceivedTransferRecord& record, QWidget* parent) {
  auto* row = new ReceivedFileButton(receiver_, record, parent);
  row->setObjectName("receivedFileRow");
  row->setToolTip(plainToolTip(qtext(record.finalPath)));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 5, 0, 5);
  layout->setSpacing(10);
  layout->addWidget(new ReceivedMediaThumbnail(record.finalPath,
                                               ReceivedHistoryPresentation::displayKind(record), 28, row));
  QLabel* name = plainLabel(qtext(record.filename), row);
  name->setObjectName("fileName");
  layout->addWidget(name, 1);
  const QString size = qtext(sizeText(record.fileSize));
  QLabel* sizeLabel = secondaryLabel(size, row);
  sizeLabel->setObjectName("fileSize");
  layout->addWidget(sizeLabel);
  const QString time = qtext(L::formatTime(record.receivedAt));
  QLabel* timeLabel = secondaryLabel(time, row);
  timeLabel->setObjectName("fileTime");
  timeLabel->setMinimumWidth(40);
  timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(timeLabel);
  row->setMinimumHeight(layout->sizeHint().height());
  row->setAccessibleName(qtext(record.filename) + ", " + size + ", " + time);
  row->setAccessibleDescription(catalogText("mac.history.reveal"));
  return row;
}

QWidget* ReceiveFromIPhoneWorkspace::makeHistory() {
  return new GlobalReceivedHistorySection(
      receiver_, historyExpanded_,
      [this] {
        historyExpanded_ = !historyExpanded_;
        rebuild();
      },
      body_);
}

void ReceiveFromIPhoneWorkspace::showOverflowMenu(const DashboardDeviceItem& item, QWidget* anchor) {
  QMenu menu(this);
  const std::string deviceID = item.id;
  menu.addAction(catalogText("mac.folder_access.manage"), this, [this, deviceID] {
    if (!deviceID.empty()) receiver_.pendingFolderAccessDeviceID = deviceID;
  });
  menu.addAction(catalogText("mac.device.settings"), this,
                 [this, deviceID] { host_.openSettings(deviceID); });
  if (item.connected()) {
    menu.addAction(catalogText("connection.disconnect"), this, [this, deviceID] {
      if (deviceID.empty()) return;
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
    confirm.setTextFormat(Qt::PlainText);
    QPushButton* forget = confirm.addButton(catalogText("mac.device.forget"), QMessageBox::DestructiveRole);
    QPushButton* cancel = confirm.addButton(catalogText("common.cancel"), QMessageBox::RejectRole);
    // Return keeps the pairing: forgetting is the destructive choice.
    confirm.setDefaultButton(cancel);
    confirm.setEscapeButton(cancel);
    confirm.exec();
    if (confirm.clickedButton() == forget) receiver_.forgetDevice(deviceID);
  });
  menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void ReceiveFromIPhoneWorkspace::showPendingAlert() {
  auto alert = *receiver_.historyAlert;
  if (!alert) return;
  receiver_.historyAlert = std::nullopt;
  std::vector<CatalogArgument> arguments(alert->bodyArguments.begin(), alert->bodyArguments.end());
  std::string body = L::text(alert->bodyKey);
  if (arguments.size() == 1) body = L::format(alert->bodyKey, {arguments[0]});
  if (arguments.size() >= 2) body = L::format(alert->bodyKey, {arguments[0], arguments[1]});
  auto* box = new QMessageBox(QMessageBox::Information, catalogText(alert->titleKey), qtext(body),
                              QMessageBox::Ok, this);
  keepRoomForTitle(*box);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace kelmora
