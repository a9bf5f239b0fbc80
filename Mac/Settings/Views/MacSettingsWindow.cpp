#include "Mac/Settings/Views/MacSettingsWindow.hpp"
#include "Mac/Foundation/Views/SettingsPaneText.hpp"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include "Mac/Adobe/Views/AdobeExternalEditSettingsView.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"
#include "Mac/Receive/Views/SettingsIPhonesPane.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Settings/Views/SettingsAdvancedPane.hpp"
#include "Mac/Settings/Views/SettingsFoldersPane.hpp"
#include "Mac/Settings/Views/SettingsGeneralPane.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace {

constexpr int kSidebarWidth = 200;
constexpr int kSectionRole = Qt::UserRole + 1;

using settings::qt;

QString rowText(MacSettingsSection section, int badge) {
  QString title = qt(L::text(MacSettingsSections::titleKey(section)));
  return badge > 0 ? QStringLiteral("%1  (%2)").arg(title).arg(badge) : title;
}

}  // namespace

MacSettingsWindow::MacSettingsWindow(MacReceiverService& receiver, std::shared_ptr<Updater> updater,
                                     std::shared_ptr<Defaults> defaults, QWidget* parent)
    : QWidget(parent), receiver_(receiver), updater_(std::move(updater)), defaults_(std::move(defaults)) {
  setObjectName("settings");
  setWindowTitle(qt(L::text("tab.settings")));
  setMinimumSize(760, 540);
  resize(820, 600);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = new QListWidget(this);
  sidebar_->setObjectName("settingsSidebar");
  sidebar_->setFixedWidth(kSidebarWidth);
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setSpacing(2);
  sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sidebar_->setAccessibleName(qt(L::text("tab.settings")));
  for (MacSettingsSection section : MacSettingsSections::all) {
    auto* item = new QListWidgetItem(rowText(section, 0), sidebar_);
    item->setData(kSectionRole, static_cast<int>(section));
    item->setSizeHint(QSize(0, 30));
  }
  row->addWidget(sidebar_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Sunken);
  row->addWidget(divider);
  auto* paneHost = new QWidget(this);
  paneLayout_ = new QVBoxLayout(paneHost);
  paneLayout_->setContentsMargins(0, 0, 0, 0);
  row->addWidget(paneHost, 1);

  QObject::connect(sidebar_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (syncing_) return;
    std::string_view raw = "general";
    if (item != nullptr) {
      raw = MacSettingsSections::rawValue(static_cast<MacSettingsSection>(item->data(kSectionRole).toInt()));
    }
    defaults_->setString(sectionKey, raw);
  });

  // Anyone may write the section (the main window, the iPhones pane); the window follows on its thread.
  QPointer<MacSettingsWindow> self(this);
  sectionObservation_ = defaults_->observe(sectionKey, [self](std::string_view) {
    if (self == nullptr) return;
    if (QThread::currentThread() == self->thread()) {
      self->showStoredSection();
    } else {
      QMetaObject::invokeMethod(
          self.data(),
          [self] {
            if (self != nullptr) self->showStoredSection();
          },
          Qt::QueuedConnection);
    }
  });
  // The iPhones pane reads the phone to show when it is made; a phone chosen elsewhere while the pane is
  // hidden (the main window opening the settings at one phone) asks for a new one.
  selectedDeviceObservation_ =
      defaults_->observe(SettingsIPhonesPane::selectedDeviceKey, [self](std::string_view) {
        const auto drop = [self] {
          if (self != nullptr && self->shown_ != MacSettingsSection::iphones)
            self->dropKeptPane(MacSettingsSection::iphones);
        };
        if (self == nullptr) return;
        if (QThread::currentThread() == self->thread()) {
          drop();
        } else {
          QMetaObject::invokeMethod(self.data(), drop, Qt::QueuedConnection);
        }
      });
  devices_ = receiver_.pairedDeviceFolders.subscribe([this](const auto&) { refreshBadges(); });
  folders_ = receiver_.transferLocationRows.subscribe([this](const auto&) { refreshBadges(); });
  showStoredSection();
}

MacSettingsWindow::~MacSettingsWindow() = default;

MacSettingsSection MacSettingsWindow::selectedSection() const {
  std::string raw = defaults_->string(sectionKey).value_or("general");
  return MacSettingsSections::parse(raw).value_or(MacSettingsSection::general);
}

int MacSettingsWindow::badge(MacSettingsSection section) const {
  switch (section) {
    case MacSettingsSection::folders:
      return static_cast<int>(receiver_.transferLocationRows.value().size());
    case MacSettingsSection::iphones:
      return static_cast<int>(receiver_.pairedDeviceFolders.value().size());
    default:
      return 0;
  }
}

void MacSettingsWindow::refreshBadges() {
  if (sidebar_ == nullptr) return;
  for (int i = 0; i < sidebar_->count(); ++i) {
    QListWidgetItem* item = sidebar_->item(i);
    auto section = static_cast<MacSettingsSection>(item->data(kSectionRole).toInt());
    item->setText(rowText(section, badge(section)));
  }
}

void MacSettingsWindow::showStoredSection() {
  MacSettingsSection section = selectedSection();
  syncing_ = true;
  sidebar_->setCurrentRow(static_cast<int>(section));
  syncing_ = false;
  if (shown_ == section && pane_ != nullptr) return;
  if (pane_ != nullptr) {
    paneLayout_->removeWidget(pane_);
    pane_->hide();
    if (isKeptWhileHidden(*shown_)) {
      kept_[*shown_] = pane_;
    } else {
      pane_->deleteLater();
    }
  }
  shown_ = section;
  pane_ = takeKeptPane(section);
  if (pane_ == nullptr) pane_ = makePane(section);
  paneLayout_->addWidget(pane_);
  pane_->show();
}

bool MacSettingsWindow::isKeptWhileHidden(MacSettingsSection section) {
  // The two panes whose build is most of a switch (a row per library folder, a card per phone). Each
  // reads everything it shows from the receiver again whenever the receiver publishes a change, hidden
  // or not, so showing it again shows what a new one would.
  return section == MacSettingsSection::folders || section == MacSettingsSection::iphones;
}

bool MacSettingsWindow::holdsViewState(QWidget* pane) {
  // What the user did in a pane does not survive a switch: a pane holding any of it is made anew.
  if (auto* folders = dynamic_cast<SettingsFoldersPane*>(pane)) {
    if (folders->notice() || folders->removalConfirmation() != nullptr) return true;
  }
  // The card has no meta-object of its own, so a typed search would match every widget.
  for (QWidget* child : pane->findChildren<QWidget*>()) {
    const auto* card = dynamic_cast<const DeviceSharedFoldersCard*>(child);
    if (card != nullptr && (card->banner() || !card->lastAnnouncement().isEmpty())) return true;
  }
  // A question still open (the iPhones pane's forget confirmation runs its own loop).
  for (auto* dialog : pane->findChildren<QDialog*>()) {
    if (!dialog->isHidden()) return true;
  }
  return false;
}

QWidget* MacSettingsWindow::takeKeptPane(MacSettingsSection section) {
  auto found = kept_.find(section);
  if (found == kept_.end()) return nullptr;
  QPointer<QWidget> pane = found->second;
  kept_.erase(found);
  if (pane == nullptr) return nullptr;
  if (holdsViewState(pane)) {
    pane->deleteLater();
    return nullptr;
  }
  // A new pane starts at its top.
  for (auto* area : pane->findChildren<QAbstractScrollArea*>()) {
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->minimum());
  }
  return pane;
}

void MacSettingsWindow::dropKeptPane(MacSettingsSection section) {
  auto found = kept_.find(section);
  if (found == kept_.end()) return;
  if (found->second != nullptr) found->second->deleteLater();
  kept_.erase(found);
}

QWidget* MacSettingsWindow::makePane(MacSettingsSection section) {
  QWidget* host = paneLayout_->parentWidget();
  switch (section) {
    case MacSettingsSection::general:
      return new SettingsGeneralPane(receiver_, updater_, host);
    case MacSettingsSection::iphones:
      return new SettingsIPhonesPane(receiver_, defaults_, host);
    case MacSettingsSection::advanced:
      return new SettingsAdvancedPane(receiver_, host);
    case MacSettingsSection::folders:
      return new SettingsFoldersPane(receiver_, host);
    case MacSettingsSection::editing:
      return new AdobeExternalEditSettingsView(defaults_, host);
  }
  return new SettingsGeneralPane(receiver_, updater_, host);
}

}  // namespace kelmora
