#include "Mac/Receive/Views/PairingSheet.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/FixedWidthSheetLayout.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

constexpr std::string_view kNoCode = "\u2014\u2014\u2014\u2014";
constexpr double kCodePoints = 40;
constexpr double kBodyPoints = 13;

QLabel* centeredLine(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

std::string PairingSheet::formattedSAS(const std::optional<std::string>& code) {
  if (code && !code->empty()) return *code;
  return std::string(kNoCode);
}

PairingSheet::PairingSheet(QWidget* parent) : QDialog(parent) {
  setWindowTitle(catalogText("mac.pairing.sheet_title"));
  // As wide and tall as designed; taller when the allowance and a wrong-code line are shown, never
  // clipped, and never resizable by hand.
  auto* layout = new FixedWidthSheetLayout(420, this, 300);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(20);

  QLabel* title = plainLabel(catalogText("mac.pairing.sheet_title"), this);
  title->setObjectName("pairingTitle");
  styleFont(title, 1.35, true);
  layout->addWidget(title);

  auto* column = new QVBoxLayout;
  column->setSpacing(10);
  column->setContentsMargins(0, 8, 0, 8);
  QLabel* label = centeredLine(catalogText("mac.pairing.sas_label"), this);
  styleFont(label, 1.0, true);
  column->addWidget(label);
  code_ = centeredLine({}, this);
  code_->setObjectName("pairingCode");
  // 40 points where the body text is 13, as every size of these views follows the user's body font.
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(font().pointSizeF() * kCodePoints / kBodyPoints);
  mono.setWeight(QFont::DemiBold);
  code_->setFont(mono);
  code_->setWordWrap(false);
  code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  code_->setAccessibleName(catalogText("mac.pairing.sas_label"));
  column->addWidget(code_);
  peer_ = centeredLine({}, this);
  peer_->setObjectName("pairingPeer");
  makeSecondary(peer_);
  column->addWidget(peer_);
  changed_ = centeredLine({}, this);
  changed_->setObjectName("pairingRequestChanged");
  changed_->setStyleSheet("QLabel { color: #c93400; font-weight: 600; }");
  changed_->hide();
  column->addWidget(changed_);
  QLabel* instruction = centeredLine(catalogText("mac.pairing.instruction"), this);
  instruction->setObjectName("pairingInstruction");
  makeSecondary(instruction);
  column->addWidget(instruction);
  allowed_ = centeredLine(catalogText("mac.pairing.allowed_waiting"), this);
  allowed_->setObjectName("pairingAllowed");
  column->addWidget(allowed_);
  notice_ = centeredLine({}, this);
  notice_->setObjectName("pairingWrongCode");
  notice_->setStyleSheet("QLabel { color: #d70015; }");
  column->addWidget(notice_);
  layout->addLayout(column);
  layout->addStretch(1);

  // Refuse at the leading edge, Allow at the trailing one: the two answers never sit side by side.
  auto* row = new QHBoxLayout;
  refuse_ = new QPushButton(catalogText("mac.pairing.reject"), this);
  refuse_->setObjectName("pairingReject");
  refuse_->setAutoDefault(false);
  connect(refuse_, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(refuse_);
  row->addStretch(1);
  allow_ = new QPushButton(catalogText("mac.pairing.allow"), this);
  allow_->setObjectName("pairingAllow");
  allow_->setDefault(true);
  row->addWidget(allow_);
  layout->addLayout(row);
  setCode(std::nullopt, std::nullopt);
  setConsent(false, std::nullopt);
}

void PairingSheet::setCode(const std::optional<std::string>& code,
                           const std::optional<std::string>& peerHint) {
  const std::string now = code.value_or("");
  // Another phone's code: allowing the last one does not carry over.
  if (now != shownCode_) isAllowed_ = false;
  shownCode_ = now;
  peerHint_ = peerHint && !peerHint->empty() ? *peerHint : std::string();
  const QString shown = qtext(formattedSAS(code));
  code_->setText(shown);
  code_->setAccessibleDescription(shown);
  // The phone chooses its name: it fills the format as an argument, never as the format itself.
  peer_->setText(!peerHint_.empty()
                     ? qtext(L::format("mac.pairing.peer_wants_connect", {CatalogArgument(peerHint_)}))
                     : QString());
  peer_->setVisible(!peerHint_.empty());
  updateChangedLine();
  updateAllowButton();
}

void PairingSheet::setHold(bool allowHeld, bool requestReplaced) {
  allowHeld_ = allowHeld;
  replaced_ = requestReplaced;
  updateChangedLine();
  updateAllowButton();
}

void PairingSheet::updateChangedLine() {
  // A second phone (perhaps under the same name) took the place of the one shown: say so, so that the
  // user checks the code on the phone again rather than allowing what they think is still the first.
  changed_->setText(!peerHint_.empty()
                        ? qtext(L::format("mac.pairing.request_changed_named", {CatalogArgument(peerHint_)}))
                        : catalogText("mac.pairing.request_changed"));
  changed_->setVisible(replaced_);
}

void PairingSheet::setConsent(bool allowed, const std::optional<std::string>& wrongCodeNotice) {
  isAllowed_ = allowed && !shownCode_.empty();
  const bool notice = wrongCodeNotice && !wrongCodeNotice->empty();
  notice_->setText(notice ? qtext(*wrongCodeNotice) : QString());
  notice_->setVisible(notice);
  updateAllowButton();
}

void PairingSheet::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Only a sheet already on screen: the window places a new one itself.
  if (!isVisible() || !event->oldSize().isValid()) return;
  const int grown = event->size().height() - event->oldSize().height();
  if (grown != 0) move(pos() - QPoint(0, grown));
}

void PairingSheet::updateAllowButton() {
  allow_->setEnabled(!shownCode_.empty() && !isAllowed_ && !allowHeld_);
  allowed_->setVisible(isAllowed_);
}

PairingHelpSheet::PairingHelpSheet(QWidget* parent) : QDialog(parent) {
  setWindowTitle(catalogText("mac.phones.help_title"));
  setFixedSize(400, 200);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(20);
  auto* row = new QHBoxLayout;
  QLabel* title = plainLabel(catalogText("mac.phones.help_title"), this);
  styleFont(title, 1.35, true);
  row->addWidget(title);
  row->addStretch(1);
  auto* done = new QPushButton(catalogText("common.done"), this);
  done->setObjectName("pairingHelpDone");
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(done);
  layout->addLayout(row);
  QLabel* body = plainLabel(catalogText("mac.phones.help_body"), this);
  body->setObjectName("pairingHelpBody");
  body->setWordWrap(true);
  makeSecondary(body);
  layout->addWidget(body);
  layout->addStretch(1);
}

}  // namespace kelmora
