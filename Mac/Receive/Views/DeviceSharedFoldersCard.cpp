#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>
#include <vector>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"

namespace kelmora {

using namespace ReceiveWidgets;
namespace fs = std::filesystem;

namespace {

QString bannerText(const FolderShareOutcome& outcome) {
  switch (outcome.kind) {
    case FolderShareOutcome::Kind::shared:
      return qtext(L::format("mac.shared_folders.shared", {CatalogArgument(outcome.name)}));
    case FolderShareOutcome::Kind::alreadyShared:
      return qtext(L::format("mac.shared_folders.already_shared", {CatalogArgument(outcome.name)}));
    case FolderShareOutcome::Kind::rejected:
      return qtext(outcome.message);
    case FolderShareOutcome::Kind::cancelled:
      return {};
  }
  return {};
}

}  // namespace

DeviceSharedFoldersCard::DeviceSharedFoldersCard(MacReceiverService& receiver, std::string deviceID,
                                                 std::function<void()> onOpenLibrary,
                                                 std::optional<FolderShareOutcome> banner, QWidget* parent)
    : DashboardCard(parent),
      receiver_(receiver),
      deviceID_(std::move(deviceID)),
      onOpenLibrary_(std::move(onOpenLibrary)),
      banner_(std::move(banner)) {
  setObjectName("deviceSharedFoldersCard");
  ReceiverFolderPanels::installIfMissing(receiver_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(8);

  auto* title = new QHBoxLayout;
  QLabel* heading = plainLabel(catalogText("mac.shared_folders.title"), this);
  styleFont(heading, 1.0, true);
  title->addWidget(heading);
  title->addStretch(1);
  if (onOpenLibrary_) {
    auto* library = new QPushButton(catalogText("mac.shared_folders.library"), this);
    library->setObjectName("openFolderLibrary");
    library->setFlat(true);
    connect(library, &QPushButton::clicked, this, [this] { onOpenLibrary_(); });
    title->addWidget(library);
  }
  column->addLayout(title);

  bannerRow_ = new QWidget(this);
  auto* bannerLine = new QHBoxLayout(bannerRow_);
  bannerLine->setContentsMargins(0, 0, 0, 0);
  bannerLine->setSpacing(8);
  bannerLabel_ = plainLabel({}, bannerRow_);
  bannerLabel_->setObjectName("shareBanner");
  bannerLabel_->setWordWrap(true);
  bannerLine->addWidget(bannerLabel_, 1);
  undoButton_ = new QPushButton(catalogText("common.undo"), bannerRow_);
  undoButton_->setObjectName("undoShare");
  connect(undoButton_, &QPushButton::clicked, this, [this] { undoShare(); });
  bannerLine->addWidget(undoButton_, 0, Qt::AlignTop);
  auto* close = new QPushButton(QStringLiteral("\u00D7"), bannerRow_);
  close->setObjectName("closeShareBanner");
  close->setFlat(true);
  close->setAccessibleName(catalogText("common.close"));
  connect(close, &QPushButton::clicked, this, [this] { setBanner(std::nullopt); });
  bannerLine->addWidget(close, 0, Qt::AlignTop);
  column->addWidget(bannerRow_);

  rows_ = new QVBoxLayout;
  rows_->setSpacing(4);
  column->addLayout(rows_);

  auto* actions = new QHBoxLayout;
  auto* share = new QPushButton(catalogText("mac.shared_folders.share"), this);
  share->setObjectName("shareNewFolder");
  connect(share, &QPushButton::clicked, this, [this] {
    FolderShareOutcome outcome = receiver_.shareNewFolder(deviceID_);
    if (outcome.kind == FolderShareOutcome::Kind::cancelled) return;
    setBanner(outcome);
  });
  actions->addWidget(share);
  actions->addStretch(1);
  column->addLayout(actions);

  refresh();
  revision_ =
      receiver_.folderAccessRevision.subscribe([this](std::int64_t) { refresh(); }, {.skipFirst = true});
}

void DeviceSharedFoldersCard::setBanner(std::optional<FolderShareOutcome> banner) {
  banner_ = std::move(banner);
  if (onBannerChanged) onBannerChanged(banner_);
  refresh();
}

void DeviceSharedFoldersCard::undoShare() {
  if (!banner_ || banner_->kind != FolderShareOutcome::Kind::shared) return;
  // Held here: a host that rebuilds on the revision change may replace this card meanwhile.
  const FolderShareOutcome share = *banner_;
  MacReceiverService& receiver = receiver_;
  const std::string deviceID = deviceID_;
  setBanner(std::nullopt);
  receiver.unshareFolder(share.locationID, deviceID);
  // Only a folder this very share brought into the library goes again, and only while no other phone
  // has been given it; a folder that was there before stays.
  if (share.addedToLibrary && share.locationID != receiver.transferLocations().primaryID() &&
      receiver.locationPermissions().deviceIDs(share.locationID).empty()) {
    receiver.removeTransferLocation(share.locationID);
  }
}

void DeviceSharedFoldersCard::refresh() {
  const QString shown = banner_ ? bannerText(*banner_) : QString();
  bannerLabel_->setText(shown);
  bannerRow_->setVisible(!shown.isEmpty());
  undoButton_->setVisible(banner_ && banner_->kind == FolderShareOutcome::Kind::shared);

  while (QLayoutItem* item = rows_->takeAt(0)) {
    // The clicked button may sit in a row being replaced: rows go when control is back in the loop.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  int count = 0;
  for (const auto& root : receiver_.allowedTransferLocationRows(deviceID_)) {
    ++count;
    auto* row = new QWidget(this);
    row->setObjectName("sharedFolderRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* name = plainLabel(qtext(root.displayName), row);
    name->setObjectName("sharedFolderName");
    texts->addWidget(name);
    QLabel* path = plainLabel(qtext(root.pathCaption), row);
    // A deep path gives way to the buttons instead of widening the card; its tooltip keeps all of it.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path->setToolTip(path->text());
    path->setObjectName("sharedFolderPath");
    makeSecondary(path);
    texts->addWidget(path);
    if (root.availabilityNote) {
      QLabel* note = plainLabel(catalogText("mac.shared_folders.unavailable"), row);
      note->setObjectName("sharedFolderNote");
      makeSecondary(note);
      texts->addWidget(note);
    }
    line->addLayout(texts, 1);
    auto* stop = new QPushButton(catalogText("mac.shared_folders.unshare"), row);
    stop->setObjectName("unshareFolder");
    const UUID id = root.id;
    connect(stop, &QPushButton::clicked, this, [this, id] {
      setBanner(std::nullopt);
      receiver_.unshareFolder(id, deviceID_);
    });
    line->addWidget(stop);
    rows_->addWidget(row);
  }
  if (count == 0) {
    QLabel* empty = plainLabel(catalogText("mac.shared_folders.empty"), this);
    empty->setObjectName("sharedFoldersEmpty");
    empty->setWordWrap(true);
    makeSecondary(empty);
    rows_->addWidget(empty);
  }
}

FolderAccessSheet::FolderAccessSheet(MacReceiverService& receiver, const std::string& deviceID,
                                     QWidget* parent)
    : QDialog(parent) {
  setObjectName("folderAccessSheet");
  setWindowTitle(
      qtext(L::format("mac.folder_access.title", {CatalogArgument(receiver.displayName(deviceID))})));
  setMinimumWidth(480);
  auto* column = new QVBoxLayout(this);
  QLabel* title = plainLabel(windowTitle(), this);
  title->setObjectName("folderAccessTitle");
  styleFont(title, 1.2, true);
  column->addWidget(title);
  card_ = new DeviceSharedFoldersCard(receiver, deviceID, {}, std::nullopt, this);
  column->addWidget(card_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

}  // namespace kelmora
