#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"

#include <QDialogButtonBox>
#include <QFileDialog>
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
#include "Mac/Receiver/MacReceiverService.hpp"

namespace kelmora {

using namespace ReceiveWidgets;
namespace fs = std::filesystem;

namespace {

std::string standardized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::vector<TransferLocationRoot> libraryRoots(MacReceiverService& receiver) {
  std::vector<TransferLocationRoot> roots;
  receiver.saveFolders().withDefaultAccess(
      [&](SecurityScopedFolderAccess& primary) { roots = receiver.transferLocations().roots(primary); });
  return roots;
}

std::set<UUID> knownIDs(MacReceiverService& receiver) {
  auto ids = receiver.transferLocations().allLocationIDs();
  return {ids.begin(), ids.end()};
}

void bumpRevision(MacReceiverService& receiver) {
  receiver.folderAccessRevision.set(receiver.folderAccessRevision.value() + 1);
}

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

std::optional<fs::path> runFolderDialog(QWidget* parent, const QString& title) {
  QFileDialog dialog(parent);
  dialog.setObjectName("shareFolderPanel");
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setWindowTitle(title);
  dialog.setLabelText(QFileDialog::Accept, catalogText("mac.picker.share_prompt"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.size() != 1 || chosen.front().isEmpty()) return std::nullopt;
  return fs::path(chosen.front().toStdString());
}

}  // namespace

DeviceSharedFoldersCard::FolderChooser& DeviceSharedFoldersCard::folderChooser() {
  static FolderChooser chooser = runFolderDialog;
  return chooser;
}

FolderShareOutcome DeviceSharedFoldersCard::shareNewFolder(MacReceiverService& receiver,
                                                           const std::string& deviceID, QWidget* parent) {
  FolderShareOutcome outcome;
  if (deviceID.empty()) return outcome;
  const QString title =
      qtext(L::format("mac.picker.share_for", {CatalogArgument(receiver.displayName(deviceID))}));
  auto chosen = folderChooser()(parent, title);
  if (!chosen) return outcome;
  std::error_code error;
  if (!fs::is_directory(*chosen, error)) {
    outcome.kind = FolderShareOutcome::Kind::rejected;
    outcome.message = L::text("mac.shared_folders.not_a_folder");
    return outcome;
  }
  const std::set<UUID> before = knownIDs(receiver);
  // The save folder is already the library's first location; it is shared as that, never added twice.
  std::optional<UUID> id;
  for (const auto& root : libraryRoots(receiver)) {
    if (root.id == receiver.transferLocations().primaryID() &&
        standardized(root.url) == standardized(*chosen))
      id = root.id;
  }
  if (!id) id = receiver.transferLocations().addGranted(*chosen);
  outcome.locationID = *id;
  outcome.name = MacTransferLocationStore::displayName(*chosen);
  for (const auto& root : libraryRoots(receiver)) {
    if (root.id == *id) outcome.name = root.displayName;
  }
  std::set<UUID> allowed = receiver.locationPermissions().allowedIDs(deviceID);
  if (allowed.contains(*id)) {
    outcome.kind = FolderShareOutcome::Kind::alreadyShared;
    return outcome;
  }
  allowed.insert(*id);
  receiver.locationPermissions().setAllowedIDs(allowed, deviceID, knownIDs(receiver));
  outcome.kind = FolderShareOutcome::Kind::shared;
  outcome.addedToLibrary = !before.contains(*id);
  bumpRevision(receiver);
  return outcome;
}

void DeviceSharedFoldersCard::unshare(MacReceiverService& receiver, const std::string& deviceID,
                                      const UUID& locationID) {
  receiver.locationPermissions().revoke(locationID, deviceID);
  bumpRevision(receiver);
}

DeviceSharedFoldersCard::DeviceSharedFoldersCard(MacReceiverService& receiver, std::string deviceID,
                                                 std::function<void()> onOpenLibrary,
                                                 std::optional<FolderShareOutcome> banner, QWidget* parent)
    : DashboardCard(parent),
      receiver_(receiver),
      deviceID_(std::move(deviceID)),
      onOpenLibrary_(std::move(onOpenLibrary)),
      banner_(std::move(banner)) {
  setObjectName("deviceSharedFoldersCard");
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

  bannerLabel_ = plainLabel({}, this);
  bannerLabel_->setObjectName("shareBanner");
  bannerLabel_->setWordWrap(true);
  column->addWidget(bannerLabel_);

  rows_ = new QVBoxLayout;
  rows_->setSpacing(4);
  column->addLayout(rows_);

  auto* actions = new QHBoxLayout;
  auto* share = new QPushButton(catalogText("mac.shared_folders.share"), this);
  share->setObjectName("shareNewFolder");
  connect(share, &QPushButton::clicked, this, [this] {
    FolderShareOutcome outcome = shareNewFolder(receiver_, deviceID_, window());
    if (outcome.kind == FolderShareOutcome::Kind::cancelled) return;
    banner_ = outcome;
    if (onOutcome) onOutcome(outcome);
    refresh();
  });
  actions->addWidget(share);
  actions->addStretch(1);
  column->addLayout(actions);

  refresh();
  revision_ =
      receiver_.folderAccessRevision.subscribe([this](std::int64_t) { refresh(); }, {.skipFirst = true});
}

void DeviceSharedFoldersCard::refresh() {
  const QString shown = banner_ ? bannerText(*banner_) : QString();
  bannerLabel_->setText(shown);
  bannerLabel_->setVisible(!shown.isEmpty());

  while (QLayoutItem* item = rows_->takeAt(0)) {
    // The clicked button may sit in a row being replaced: rows go when control is back in the loop.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  const std::set<UUID> allowed = receiver_.locationPermissions().allowedIDs(deviceID_);
  int count = 0;
  for (const auto& root : libraryRoots(receiver_)) {
    if (!allowed.contains(root.id)) continue;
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
    QLabel* path = plainLabel(qtext(root.url.string()), row);
    // A deep path gives way to the buttons instead of widening the card; its tooltip keeps all of it.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path->setToolTip(path->text());
    path->setObjectName("sharedFolderPath");
    makeSecondary(path);
    texts->addWidget(path);
    if (root.availability != SecurityScopedFolderAccess::Availability::available) {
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
      banner_.reset();
      unshare(receiver_, deviceID_, id);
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
