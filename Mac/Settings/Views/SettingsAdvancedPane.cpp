/*
 * Offers two maintenance actions on the receiver, each a button with a footer in its own group.
 * Updating the private key's access control runs at once on a click. Clearing the pairings first
 * goes through a modal confirmation, and the receiver is called only if its destructive button was
 * clicked. The pane holds just a reference to the receiver, which must outlive it.
 */
#include "Mac/Settings/Views/SettingsAdvancedPane.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/SettingsPaneText.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"

namespace kelmora {

namespace {

using settings::footer;
using settings::qt;

}  // namespace

SettingsAdvancedPane::SettingsAdvancedPane(MacReceiverService& receiver, QWidget* parent)
    : QWidget(parent), receiver_(receiver) {
  setObjectName("settingsAdvancedPane");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  auto* security = new QGroupBox(qt(L::text("mac.settings.connection_security")), this);
  auto* securityLayout = new QVBoxLayout(security);
  updateAccess_ = new QPushButton(qt(L::text("mac.settings.update_acl")), security);
  updateAccess_->setObjectName("updateAccessControl");
  securityLayout->addWidget(updateAccess_, 0, Qt::AlignLeft);
  securityLayout->addWidget(footer("mac.settings.update_acl_footer", security));
  layout->addWidget(security);

  auto* pairings = new QGroupBox(this);
  auto* pairingsLayout = new QVBoxLayout(pairings);
  clearPairings_ = new QPushButton(qt(L::text("mac.settings.clear_pairings")), pairings);
  clearPairings_->setObjectName("clearPairings");
  QPalette danger = clearPairings_->palette();
  danger.setColor(QPalette::ButtonText, QColor(0xC0, 0x39, 0x2B));
  clearPairings_->setPalette(danger);
  pairingsLayout->addWidget(clearPairings_, 0, Qt::AlignLeft);
  pairingsLayout->addWidget(footer("mac.settings.clear_pairings_footer", pairings));
  layout->addWidget(pairings);
  layout->addStretch(1);

  QObject::connect(updateAccess_, &QPushButton::clicked, this,
                   [this] { receiver_.migrateTLSPrivateKeyAccessControl(); });
  QObject::connect(clearPairings_, &QPushButton::clicked, this, [this] { confirmClearPairings(); });
}

// Blocks in the box's own event loop until it is answered. The box lives on the stack, so it and
// its buttons are gone when the method returns.
void SettingsAdvancedPane::confirmClearPairings() {
  QMessageBox box(QMessageBox::Warning, qt(L::text("mac.settings.clear_pairings_confirm.title")),
                  qt(L::text("mac.settings.clear_pairings_confirm.title")), QMessageBox::NoButton, this);
  keepRoomForTitle(box);
  box.setObjectName("clearPairingsConfirmation");
  box.setInformativeText(qt(L::text("mac.settings.clear_pairings_confirm.message")));
  QPushButton* clear =
      box.addButton(qt(L::text("mac.settings.clear_pairings_confirm.action")), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(qt(L::text("common.cancel")), QMessageBox::RejectRole);
  // Return and Escape both lead to Cancel, so a stray key press cannot clear the pairings.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  // Set before exec, which would otherwise make the box modal to the whole application instead of
  // this pane's window.
  box.setWindowModality(Qt::WindowModal);
  box.exec();
  // Compares the clicked button itself, as exec's result is not a standard button code for custom
  // buttons; any other way of closing leaves the pairings alone.
  if (box.clickedButton() == clear) receiver_.clearPairings();
}

}  // namespace kelmora
