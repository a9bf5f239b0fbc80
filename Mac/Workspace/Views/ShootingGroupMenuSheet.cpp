/*
 * Builds the dialog that asks for a group name and passes it on once. Each edit of the field
 * re-evaluates the trimmed text to enable Create, and the click trims it again before handing it
 * over.
 */
#include "Mac/Workspace/Views/ShootingGroupMenuSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/FixedWidthSheetLayout.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

constexpr int kGroupSheetWidth = 360;

}  // namespace

ShootingGroupMenuSheet::ShootingGroupMenuSheet(QWidget* parent,
                                               std::function<void(const std::string& name)> onCreate)
    : QDialog(parent), onCreate_(std::move(onCreate)) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  const QString title = QString::fromStdString(L::text("shooting.live.group.new"));
  setWindowTitle(title);
  auto* column = new FixedWidthSheetLayout(kGroupSheetWidth, this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  auto* heading = new QLabel(title, this);
  QFont title3 = heading->font();
  title3.setPointSizeF(title3.pointSizeF() * 1.2);
  title3.setWeight(QFont::DemiBold);
  heading->setFont(title3);
  column->addWidget(heading);
  name_ = new QLineEdit(this);
  name_->setPlaceholderText(QString::fromStdString(L::text("shooting.live.name")));
  column->addWidget(name_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(QString::fromStdString(L::text("common.cancel")), this);
  // Keeps Enter with Create even when Cancel has the focus, as a dialog's auto-default buttons
  // otherwise take it over.
  cancel_->setAutoDefault(false);
  create_ = new QPushButton(QString::fromStdString(L::text("shooting.live.group.create")), this);
  create_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(create_);
  column->addLayout(buttons);
  auto trimmed = [this] { return trimmingWhitespaceAndNewlines(name_->text().toStdString()); };
  // Two spaces leave Create disabled; " A " enables it and is handed over as "A".
  connect(name_, &QLineEdit::textChanged, this, [this, trimmed] { create_->setEnabled(!trimmed().empty()); });
  // Set by hand because the field starts empty and signals only on a change.
  create_->setEnabled(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(create_, &QPushButton::clicked, this, [this, trimmed] {
    const std::string name = trimmed();
    // Closing leads to the sheet's deletion, so name and callback are locals by then. Calling back
    // after accept() also means that a message the callback opens does not compete with this modal
    // sheet.
    auto onCreate = onCreate_;
    accept();
    if (!name.empty() && onCreate) onCreate(name);
  });
}

}  // namespace kelmora
