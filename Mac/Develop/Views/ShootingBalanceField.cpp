/*
 * Pairs a line edit with a warning label and turns typed text into a number. An event filter on
 * the edit sends Return, Enter and loss of focus to `commit`, which parses the text and either
 * shows the note or passes the number to `onValue`. Text set by the owner goes through `setText`,
 * which skips parsing and does not call `onValue`.
 */
#include "Mac/Develop/Views/ShootingBalanceField.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInput.hpp"

namespace kelmora {

ShootingBalanceField::ShootingBalanceField(Configuration configuration, QWidget* parent)
    : QWidget(parent), configuration_(std::move(configuration)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  edit_ = new QLineEdit(this);
  edit_->setFixedWidth(88);
  edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit_->setAccessibleName(QString::fromStdString(configuration_.title));
  // The edit receives the keys and focus changes, so this widget has to filter them there.
  edit_->installEventFilter(this);
  layout->addWidget(edit_, 0, Qt::AlignRight);

  note_ = new QLabel(QString::fromStdString(L::text("shooting.wb.input.invalid")), this);
  note_->setFont(InterfaceFonts::caption(font()));
  note_->setStyleSheet(QStringLiteral("color: #d70015;"));
  note_->setWordWrap(true);
  note_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  note_->setVisible(false);
  layout->addWidget(note_, 0, Qt::AlignRight);
}

void ShootingBalanceField::setText(const std::string& text) {
  edit_->setText(QString::fromStdString(text));
  setInvalid(false);
}

std::string ShootingBalanceField::text() const {
  return edit_->text().toStdString();
}

// Runs on each loss of focus, edited or not, and so again after a Return; `onValue` can get the
// same number twice and its receiver must cope with repeats.
void ShootingBalanceField::commit() {
  const auto value = ShootingWhiteBalanceInput::parse(text(), configuration_.lower, configuration_.upper,
                                                      configuration_.unit);
  if (!value) {
    setInvalid(true);
    return;
  }
  setInvalid(false);
  // The text is rewritten before `onValue` runs, so a `setText` the receiver makes from there is
  // what stays shown.
  if (configuration_.format) edit_->setText(QString::fromStdString(configuration_.format(*value)));
  if (onValue) onValue(*value);
}

bool ShootingBalanceField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const auto key = static_cast<QKeyEvent*>(event)->key();
    // Return commits the field and goes no further: in a sheet it would also press the default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      commit();
      return true;
    }
  }
  // Leaving the field commits like Return; gaining focus does nothing.
  if (watched == edit_ && event->type() == QEvent::FocusOut) commit();
  return QWidget::eventFilter(watched, event);
}

void ShootingBalanceField::setInvalid(bool invalid) {
  invalid_ = invalid;
  note_->setVisible(invalid);
}

}  // namespace kelmora
