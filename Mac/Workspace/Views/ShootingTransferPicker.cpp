/*
 * Shows a sheet for sending photos to another shooting, or to a new one. The free function at the
 * end checks that a transfer is possible, gathers the choices from the host and opens the picker
 * with callbacks that go back through the context. The picker holds the photo IDs and callbacks
 * until the user decides. Both ways onward copy what they need, close the picker and only then
 * continue, because closing also schedules its deletion.
 */
#include "Mac/Workspace/Views/ShootingTransferPicker.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/FixedWidthSheetLayout.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingNewShootingSheet.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Text/TimeOfDayText.hpp"

namespace kelmora {

namespace {

QString catalog(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

constexpr int kPickerWidth = 420;
constexpr int kListMaximumHeight = 280;

// A row button: the shooting's name over its detail line. Both are labels that never read markup
// and let clicks through to the button.
QPushButton* destinationRow(const LibraryShootTransferChoice& choice, QWidget* parent) {
  auto* row = new QPushButton(parent);
  row->setFlat(true);
  // Buttons in a QDialog are auto-default, so Return could press one. A row acts at once without a
  // further question, so it must not be chosen that way.
  row->setAutoDefault(false);
  row->setCursor(Qt::PointingHandCursor);
  // The button has no text of its own, as the name is in a child label, so assistive tools need it
  // set here.
  row->setAccessibleName(QString::fromStdString(choice.name));
  row->setStyleSheet("QPushButton { text-align: left; border: none; padding: 4px 0; }");
  auto* lines = new QVBoxLayout(row);
  lines->setContentsMargins(0, 4, 0, 4);
  lines->setSpacing(2);
  auto* name = new QLabel(QString::fromStdString(choice.name), row);
  name->setTextFormat(Qt::PlainText);
  auto* detail = new QLabel(shootingTransferDestinationDetail(choice), row);
  detail->setTextFormat(Qt::PlainText);
  QFont callout = detail->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.92);
  detail->setFont(callout);
  QPalette secondary = detail->palette();
  QColor grey = secondary.color(QPalette::WindowText);
  grey.setAlphaF(0.6);
  secondary.setColor(QPalette::WindowText, grey);
  detail->setPalette(secondary);
  for (QLabel* label : {name, detail}) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(label);
  }
  // A push button takes its size hint from its own text and icon and ignores the layout inside it.
  // Without this minimum the two lines would be cut off.
  row->setMinimumHeight(lines->sizeHint().height());
  return row;
}

}  // namespace

QString shootingTransferDestinationDetail(const LibraryShootTransferChoice& choice) {
  return QString::fromStdString(abbreviatedDate(choice.createdAt, L::locale())) + QStringLiteral(" \u00B7 ") +
         QString::fromStdString(L::count("shooting.transfer.mediaCount", choice.mediaCount));
}

ShootingTransferPicker::ShootingTransferPicker(QWidget* parent, std::set<std::string> photoIDs,
                                               std::vector<LibraryShootTransferChoice> choices,
                                               OnTransfer onTransfer, OnCreateShooting onCreateShooting)
    : QDialog(parent),
      photoIDs_(std::move(photoIDs)),
      onTransfer_(std::move(onTransfer)),
      onCreateShooting_(std::move(onCreateShooting)) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(catalog("shooting.transfer.choose"));
  auto* column = new FixedWidthSheetLayout(kPickerWidth, this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  auto* title = new QLabel(catalog("shooting.transfer.choose"), this);
  QFont title3 = title->font();
  title3.setPointSizeF(title3.pointSizeF() * 1.2);
  title3.setWeight(QFont::DemiBold);
  title->setFont(title3);
  column->addWidget(title);

  // Without the callback the button is not made and `newShooting_` stays null.
  if (onCreateShooting_) {
    newShooting_ = new QPushButton(catalog("shooting.transfer.newShooting"), this);
    newShooting_->setFlat(true);
    newShooting_->setAutoDefault(false);
    newShooting_->setStyleSheet(
        "QPushButton { text-align: left; font-weight: 600; border: none; padding: 4px 0; }");
    connect(newShooting_, &QPushButton::clicked, this, [this] { openNewShooting(); });
    column->addWidget(newShooting_);
  }

  // With no choices, `list_` stays null and `rows_` stays empty, so users of those accessors have
  // to allow for both.
  if (choices.empty()) {
    auto* none = new QLabel(catalog("shooting.transfer.none"), this);
    QPalette secondary = none->palette();
    QColor grey = secondary.color(QPalette::WindowText);
    grey.setAlphaF(0.6);
    secondary.setColor(QPalette::WindowText, grey);
    none->setPalette(secondary);
    column->addWidget(none);
  } else {
    list_ = new QScrollArea(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(list_);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    for (const auto& choice : choices) {
      QPushButton* row = destinationRow(choice, content);
      rows->addWidget(row);
      rows_.push_back(row);
      // The ID is captured by value because `choices` is a constructor parameter and is gone when
      // the click comes. The photo IDs and the callback are copied before close(), so the transfer
      // does not depend on a picker that is about to be deleted.
      connect(row, &QPushButton::clicked, this, [this, id = choice.id] {
        const auto photoIDs = photoIDs_;
        auto onTransfer = onTransfer_;
        close();
        if (onTransfer) onTransfer(id, photoIDs);
      });
    }
    // Takes up spare height so that the rows stay together at the top.
    rows->addStretch(1);
    list_->setWidget(content);
    // Short lists show whole, without a scroll bar; longer ones scroll within the maximum.
    const int needed = content->sizeHint().height();
    // Content 120 high gives a list of 120 with no bar, while content 500 high gives 280 and
    // scrolls.
    list_->setFixedHeight(std::min(kListMaximumHeight, needed));
    if (needed <= kListMaximumHeight) list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list_);
  }

  auto* bottom = new QHBoxLayout();
  bottom->addStretch(1);
  // Escape closes the picker through the dialog's own reject.
  cancel_ = new QPushButton(catalog("common.cancel"), this);
  cancel_->setAutoDefault(false);
  // QDialog::reject also honours WA_DeleteOnClose, so cancelling deletes the picker just as
  // close() does.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(cancel_);
  column->addLayout(bottom);
}

// Replaces the picker with the sheet for a new shooting. The sheet's parent is the picker's own
// parent, not the picker, which would take the sheet with it when deleted. Everything needed is
// copied out before close().
void ShootingTransferPicker::openNewShooting() {
  QWidget* owner = parentWidget();
  auto photoIDs = photoIDs_;
  auto onCreate = onCreateShooting_;
  close();
  // The day offered is the moment the button was pressed.
  auto* sheet = new ShootingNewShootingSheet(owner, std::move(photoIDs), Date::now(), std::move(onCreate));
  sheet->open();
}

void showShootingTransferPicker(QWidget* parent, ShootingLiveViewContext& context,
                                const std::set<std::string>& photoIDs) {
  if (photoIDs.empty()) return;
  const ShootingLiveViewInputs& inputs = context.inputs();
  if (!inputs.onTransferToShooting) return;
  auto* model = context.workspace() ? context.workspace()->model().get() : nullptr;
  // The session under review is the source of the photos, and its ID is what the host is asked
  // about for destinations. Without a model or a review there is no source, so nothing opens.
  const auto reviewed = model ? model->history().reviewingLiveSessionID.value() : std::nullopt;
  if (!reviewed) return;
  // A host without a destination provider still gets the picker, with an empty list and the note
  // in place of rows.
  auto choices = inputs.transferDestinations ? inputs.transferDestinations(*reviewed)
                                             : std::vector<LibraryShootTransferChoice>{};
  // The host's callbacks are read when the user chooses, so a newer host value is honoured.
  auto transfer = [&context](const UUID& destination, const std::set<std::string>& ids) {
    if (context.inputs().onTransferToShooting) context.inputs().onTransferToShooting(destination, ids);
  };
  ShootingTransferPicker::OnCreateShooting create;
  // Whether the new-shooting button appears is settled here, as an empty `create` leaves it out.
  // The callback is checked again when used, since the host value may have changed while the
  // picker was open.
  if (inputs.onCreateTransferShooting) {
    create = [&context](const std::string& name, const Date& date, const std::set<std::string>& ids) {
      if (context.inputs().onCreateTransferShooting) {
        context.inputs().onCreateTransferShooting(name, date, ids);
      }
    };
  }
  auto* picker =
      new ShootingTransferPicker(parent, photoIDs, std::move(choices), transfer, std::move(create));
  // open() returns at once instead of waiting for a choice, so results arrive only through the
  // callbacks. The context they refer to must still exist then.
  picker->open();
}

}  // namespace kelmora
