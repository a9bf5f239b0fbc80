/*
 * Builds the dialog that asks for a shooting's name and day, and reports the result through a
 * callback. The constructor lays out the fields and wires the buttons; typing re-evaluates whether
 * Create is enabled, and confirm() tests that same state before it hands anything over. The
 * offered moment and the edited day are joined only when chosenDate() is called.
 */
#include "Mac/Workspace/Views/ShootingNewShootingSheet.hpp"

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/FixedWidthSheetLayout.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

constexpr int kNewShootingSheetWidth = 420;

QString catalog(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// Seconds become whole milliseconds and the cast drops the rest: 1.2345 s gives 1234. The result
// is in local time, so the day shown is the user's local day.
QDateTime dateTimeOf(const Date& date) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.secondsSince1970() * 1000.0));
}

}  // namespace

ShootingNewShootingSheet::ShootingNewShootingSheet(QWidget* parent, std::set<std::string> photoIDs, Date date,
                                                   OnCreate onCreate)
    : QDialog(parent), photoIDs_(std::move(photoIDs)), offered_(date), onCreate_(std::move(onCreate)) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(catalog("shooting.history.new"));
  auto* column = new FixedWidthSheetLayout(kNewShootingSheetWidth, this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);

  auto* title = new QLabel(catalog("shooting.history.new"), this);
  QFont title2 = title->font();
  title2.setPointSizeF(title2.pointSizeF() * 1.35);
  title2.setWeight(QFont::DemiBold);
  title->setFont(title2);
  column->addWidget(title);

  column->addWidget(new QLabel(catalog("shooting.live.name"), this));
  name_ = new QLineEdit(this);
  name_->setPlaceholderText(catalog("shooting.live.name"));
  column->addWidget(name_);

  column->addWidget(new QLabel(catalog("shooting.date"), this));
  date_ = new QDateEdit(dateTimeOf(date).date(), this);
  date_->setCalendarPopup(true);
  date_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  date_->setAccessibleName(catalog("shooting.date"));
  column->addWidget(date_, 0, Qt::AlignLeft);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(catalog("common.cancel"), this);
  cancel_->setAutoDefault(false);
  create_ = new QPushButton(catalog("shooting.history.new"), this);
  create_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(create_);
  column->addLayout(buttons);

  auto updateCreate = [this] {
    create_->setEnabled(!trimmingWhitespaceAndNewlines(name_->text().toStdString()).empty());
  };
  connect(name_, &QLineEdit::textChanged, this, updateCreate);
  // textChanged does not fire for the initial empty text, so the first state is set by hand.
  updateCreate();
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(create_, &QPushButton::clicked, this, [this] { confirm(); });
}

// Only the day is replaced: an offer of 14 May 15:30 with 12 May picked gives 12 May 15:30, local
// time.
Date ShootingNewShootingSheet::chosenDate() const {
  QDateTime moment = dateTimeOf(offered_);
  moment.setDate(date_->date());
  return Date::fromSecondsSince1970(static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0);
}

// Accepting the event without calling the base class is what stops QDialog from rejecting on
// Escape.
void ShootingNewShootingSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ShootingNewShootingSheet::confirm() {
  // Return reaches here through the default button only while it is enabled.
  if (!create_->isEnabled()) return;
  const std::string name = name_->text().toStdString();
  const Date date = chosenDate();
  // Photos and callback are copied out first because accept() closes a dialog that deletes itself
  // on close; the call after it uses locals and no member.
  const auto photoIDs = photoIDs_;
  auto onCreate = onCreate_;
  accept();
  if (onCreate) onCreate(name, date, photoIDs);
}

}  // namespace kelmora
