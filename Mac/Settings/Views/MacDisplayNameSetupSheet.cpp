/*
 * Builds the sheet that asks for this computer's name, and publishes the answer. Each edit of the
 * field runs through draftChanged, which caps the text and shows or hides the generic-name
 * warning. Continue runs confirm, which hands the text to MacIdentity and the returned name to the
 * receiver before closing. An event filter on the parent's window keeps the sheet centred while it
 * is visible.
 */
#include "Mac/Settings/Views/MacDisplayNameSetupSheet.hpp"
#include "Mac/Foundation/Views/SettingsPaneText.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/FixedWidthSheetLayout.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Security/MacIdentity.hpp"
#include "Shared/Identity/ComputerDisplayName.hpp"

namespace kelmora {

namespace {

// The 24-pixel margins on both sides leave 440 - 48 = 392 pixels for the wrapped labels, so a
// change to the margins must change the 48 as well.
constexpr int kWidth = 440;

using settings::qt;

}  // namespace

// Walks grapheme boundaries, so an emoji or accented letter built from several code units counts
// once and is never split. For "abc" and a maximum of 2, the second boundary is at position 2 and
// "ab" is returned. Shorter text runs out of boundaries and comes back whole. The maximum must be
// at least 1, since the count is raised before it is compared.
QString MacDisplayNameSetupSheet::firstCharacters(const QString& text, int maximum) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) {
    if (++count == maximum) return text.left(finder.position());
  }
  return text;
}

MacDisplayNameSetupSheet::MacDisplayNameSetupSheet(MacReceiverService& receiver, QWidget* parent)
    : QDialog(parent), receiver_(receiver) {
  setWindowTitle(qt(L::text("mac.setup.name_title")));
  auto* layout = new FixedWidthSheetLayout(kWidth, this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  auto* title = new QLabel(qt(L::text("mac.setup.name_title")), this);
  title->setTextFormat(Qt::PlainText);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  layout->addWidget(title);

  auto* hint = new QLabel(qt(L::text("mac.setup.name_hint")), this);
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  // Wrapped labels get their height from a fixed width; the sheet's width is fixed anyway.
  hint->setFixedWidth(kWidth - 48);
  hint->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(hint);

  field_ = new QLineEdit(this);
  field_->setObjectName("displayNameField");
  field_->setPlaceholderText(qt(MacIdentity::systemSuggestedName()));
  layout->addWidget(field_);

  warning_ = new QLabel(qt(L::text("mac.setup.generic_warning")), this);
  warning_->setObjectName("genericNameWarning");
  warning_->setTextFormat(Qt::PlainText);
  warning_->setWordWrap(true);
  warning_->setFixedWidth(kWidth - 48);
  QFont caption = warning_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.9);
  warning_->setFont(caption);
  QPalette orange = warning_->palette();
  orange.setColor(QPalette::WindowText, QColor(0xE0, 0x7B, 0x00));
  warning_->setPalette(orange);
  layout->addWidget(warning_);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  continue_ = new QPushButton(qt(L::text("mac.setup.name_continue")), this);
  continue_->setObjectName("displayNameContinue");
  continue_->setDefault(true);
  continue_->setAutoDefault(true);
  bottom->addWidget(continue_);
  layout->addLayout(bottom);

  // The sheet opens on the name phones already see, not the bare system suggestion.
  field_->setText(qt(receiver_.advertisedDisplayName.value()));
  // The field was filled before textChanged was connected, so this call applies the cap and sets
  // the warning for the starting name.
  draftChanged();
  QObject::connect(field_, &QLineEdit::textChanged, this, [this] { draftChanged(); });
  QObject::connect(continue_, &QPushButton::clicked, this, [this] { confirm(); });
  // Watches the top-level window rather than the parent itself, because a nested parent gets no
  // move event when its window moves.
  if (parent != nullptr) parent->window()->installEventFilter(this);
}

// The filter ignores moves while the sheet is hidden, so each showing centres it afresh.
void MacDisplayNameSetupSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  centreOverWindow();
}

bool MacDisplayNameSetupSheet::eventFilter(QObject* watched, QEvent* event) {
  if (isVisible() && parentWidget() != nullptr && watched == parentWidget()->window() &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    centreOverWindow();
  }
  // The event is only observed, so the window still handles its own move or resize.
  return QDialog::eventFilter(watched, event);
}

void MacDisplayNameSetupSheet::centreOverWindow() {
  if (parentWidget() == nullptr) return;
  // Frame over frame: centring the sheet's inner size put it off by half its title bar, and placing it
  // once left it where the window was when it appeared, before the window manager placed the window.
  QRect placed(QPoint(0, 0), frameGeometry().size());
  placed.moveCenter(parentWidget()->window()->frameGeometry().center());
  move(placed.topLeft());
}

void MacDisplayNameSetupSheet::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject the sheet on Escape, so the key is consumed here; other keys, including
  // Return for the default button, go on to QDialog.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MacDisplayNameSetupSheet::draftChanged() {
  QString draft = field_->text();
  QString capped = firstCharacters(draft, maximumCharacters);
  if (capped != draft) {
    // Without the blocker, setText would emit textChanged and enter this method again.
    QSignalBlocker block(field_);
    field_->setText(capped);
  }
  const bool generic = ComputerDisplayName::isGenericComputerName(capped.toStdString());
  // isVisible would be false for any child until the sheet is on screen; isVisibleTo tells whether
  // the label would show along with the sheet, so the comparison also holds during construction.
  if (warning_->isVisibleTo(this) != generic) warning_->setVisible(generic);
}

void MacDisplayNameSetupSheet::confirm() {
  // The advertised name is set before the refresh, which reads it.
  std::string name = MacIdentity::confirm(field_->text().toStdString());
  // Advertises what MacIdentity returned, not the raw field text.
  receiver_.advertisedDisplayName = name;
  receiver_.refreshAdvertisedBonjourService();
  accept();
}

}  // namespace kelmora
