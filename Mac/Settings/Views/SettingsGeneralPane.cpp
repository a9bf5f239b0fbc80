/*
 * Builds the General pane and keeps its controls in step with the receiver and the updater. The
 * controls are filled first and connected afterwards, so opening the pane writes nothing back.
 * Edits to the name stay in the field, where refreshDraftState() judges them, until save() stores
 * and advertises the result. The two subscriptions carry changes made elsewhere into the controls.
 */
#include "Mac/Settings/Views/SettingsGeneralPane.hpp"
#include "Mac/Foundation/Views/SettingsPaneText.hpp"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Security/MacIdentity.hpp"
#include "Platform/Updater/Updater.hpp"
#include "Shared/Identity/ComputerDisplayName.hpp"

namespace kelmora {

namespace {

using settings::footer;
using settings::qt;

}  // namespace

SettingsGeneralPane::SettingsGeneralPane(MacReceiverService& receiver, std::shared_ptr<Updater> updater,
                                         QWidget* parent)
    : QWidget(parent), receiver_(receiver), updater_(std::move(updater)) {
  setObjectName("settingsGeneralPane");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  auto* identity = new QGroupBox(qt(L::text("mac.settings.identity")), this);
  auto* identityLayout = new QVBoxLayout(identity);
  auto* nameRow = new QHBoxLayout;
  auto* nameLabel = new QLabel(qt(L::text("mac.settings.computer_name")), identity);
  nameField_ = new QLineEdit(identity);
  nameField_->setObjectName("computerNameField");
  nameLabel->setBuddy(nameField_);
  saveButton_ = new QPushButton(qt(L::text("mac.settings.computer_name_save")), identity);
  saveButton_->setObjectName("computerNameSave");
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(nameField_, 1);
  nameRow->addWidget(saveButton_);
  identityLayout->addLayout(nameRow);
  genericWarning_ = new QLabel(qt(L::text("mac.setup.generic_warning")), identity);
  genericWarning_->setObjectName("genericNameWarning");
  genericWarning_->setWordWrap(true);
  QPalette warning = genericWarning_->palette();
  warning.setColor(QPalette::WindowText, QColor(0xC2, 0x7C, 0x0E));
  genericWarning_->setPalette(warning);
  identityLayout->addWidget(genericWarning_);
  identityLayout->addWidget(footer("mac.settings.computer_name_footer", identity));
  layout->addWidget(identity);

  auto* start = new QGroupBox(qt(L::text("mac.settings.start")), this);
  auto* startLayout = new QVBoxLayout(start);
  autoReceive_ = new QCheckBox(qt(L::text("mac.settings.auto_receive")), start);
  autoReceive_->setObjectName("autoReceiveToggle");
  autoReceive_->setChecked(receiver_.autoStart.value());
  startLayout->addWidget(autoReceive_);
  layout->addWidget(start);

  auto* updates = new QGroupBox(qt(L::text("mac.settings.updates")), this);
  auto* updatesLayout = new QVBoxLayout(updates);
  autoCheck_ = new QCheckBox(qt(L::text("mac.settings.updates.auto_check")), updates);
  autoCheck_->setObjectName("updatesAutoCheck");
  autoDownload_ = new QCheckBox(qt(L::text("mac.settings.updates.auto_download")), updates);
  autoDownload_->setObjectName("updatesAutoDownload");
  updatesLayout->addWidget(autoCheck_);
  updatesLayout->addWidget(autoDownload_);
  packageManagerLine_ = footer("mac.settings.updates.package_manager", updates);
  packageManagerLine_->setObjectName("updatesPackageManagerLine");
  updatesLayout->addWidget(packageManagerLine_);
  layout->addWidget(updates);
  layout->addStretch(1);
  // The updater may be null; the check box then stays off and disabled.
  if (updater_ != nullptr) {
    autoCheck_->setChecked(updater_->automaticallyChecksForUpdates());
    // Without a feed address an automatic check has nothing to look at.
    autoCheck_->setEnabled(updater_->feedConfigured());
  } else {
    autoCheck_->setEnabled(false);
  }
  // Nothing is ever downloaded here: installing is the package manager's, as the line below says.
  autoDownload_->setChecked(false);
  autoDownload_->setEnabled(false);

  // Set before textChanged is connected, so the draft state is worked out by hand on the next
  // line.
  nameField_->setText(qt(receiver_.advertisedDisplayName.value()));
  refreshDraftState();

  QObject::connect(nameField_, &QLineEdit::textChanged, this, [this] { refreshDraftState(); });
  QObject::connect(nameField_, &QLineEdit::returnPressed, this, [this] { save(); });
  QObject::connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
  QObject::connect(autoReceive_, &QCheckBox::toggled, this, [this](bool on) {
    // Acts only on a difference, as the autoStart subscription below does, so a change does not
    // bounce between the check box and the receiver.
    if (receiver_.autoStart.value() != on) receiver_.setAutoStart(on);
  });
  QObject::connect(autoCheck_, &QCheckBox::toggled, this, [this](bool on) {
    // Still needed with the box disabled, since setChecked() from code emits toggled on a disabled
    // box too.
    if (updater_ == nullptr) return;
    updater_->setAutomaticallyChecksForUpdates(on);
    // Downloading by itself only makes sense while checks run by themselves.
    if (!on) updater_->setAutomaticallyDownloadsUpdates(false);
  });

  // skipFirst leaves out the current value, which the field already shows.
  advertised_ = receiver_.advertisedDisplayName.subscribe(
      [this](const std::string& name) {
        // A field holding only spaces counts as blank and takes the new name. Any other draft is
        // kept, but the refresh must still run, because Save depends on comparing the draft with
        // the advertised name.
        if (nameField_->text().trimmed().isEmpty()) nameField_->setText(qt(name));
        refreshDraftState();
      },
      {.skipFirst = true});
  autoStart_ = receiver_.autoStart.subscribe(
      [this](bool on) {
        if (autoReceive_->isChecked() != on) autoReceive_->setChecked(on);
      },
      {.skipFirst = true});
}

// Save is offered when the draft has something left after sanitizing and differs from the
// advertised name. The comparison uses the raw text, so "Studio " with a trailing space differs
// from "Studio" and enables it. The warning follows the draft, not the stored name, so it changes
// while the user types.
void SettingsGeneralPane::refreshDraftState() {
  const std::string draft = nameField_->text().toStdString();
  const bool blank = ComputerDisplayName::sanitized(draft, "").empty();
  saveButton_->setEnabled(!blank && draft != receiver_.advertisedDisplayName.value());
  genericWarning_->setVisible(ComputerDisplayName::isGenericComputerName(draft));
}

// Whatever confirm() returns is used from here on, both for advertising and for the field, so the
// two agree even if it differs from what was typed.
void SettingsGeneralPane::save() {
  // The advertised name is set before the refresh, which reads it; the field shows what was stored.
  std::string name = MacIdentity::confirm(nameField_->text().toStdString());
  receiver_.advertisedDisplayName = name;
  receiver_.refreshAdvertisedBonjourService();
  nameField_->setText(qt(name));
  // setText() emits no textChanged when the text is the same. Saving "Studio" unaltered by
  // confirm() would otherwise leave Save enabled, although the draft now equals the advertised
  // name.
  refreshDraftState();
}

}  // namespace kelmora
