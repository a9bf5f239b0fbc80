/*
 * Shows the state of one shooting transfer as a dialog: a fixed heading and name above a content
 * widget that is rebuilt for the current phase. setTransfer is the way in; it stores the state,
 * then either rebuilds the content or, while copying goes on, only refreshes the bar and its
 * lines. The buttons report through the actions and change nothing here themselves, so the sheet
 * moves on when the next state is set. Escape and the window's close button follow the same path
 * and never close the dialog directly.
 */
#include "Mac/Overview/Views/ShootingTransferSheetView.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/FixedWidthSheetLayout.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/LiveShooting/ShootingLibraryTransfer.hpp"
#include "Mac/Overview/Views/ShootingsOverviewStyle.hpp"

namespace kelmora {

namespace {

using Kind = ShootingTransferSheet::Phase::Kind;

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);  // names and paths come from the disk and the user
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  return label;
}

// Starts from the label's own palette, so that only the text colour changes.
void setColour(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

// The progress bar counts in whole numbers, so a fraction is shown in thousandths: 0.4567 becomes
// 457.
constexpr int kBarSteps = 1000;
constexpr int kTransferSheetWidth = 520;

}  // namespace

ShootingTransferSheetView::ShootingTransferSheetView(Actions actions, QWidget* parent)
    : QDialog(parent), actions_(std::move(actions)) {
  setObjectName("shootingTransferSheet");
  auto* column = new FixedWidthSheetLayout(kTransferSheetWidth, this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  heading_ = plainLabel({}, this);
  heading_->setObjectName("transferHeading");
  QFont title = InterfaceFonts::title3(font());
  title.setWeight(QFont::DemiBold);
  heading_->setFont(title);
  column->addWidget(heading_);
  shootingName_ = plainLabel({}, this);
  shootingName_->setObjectName("transferShootingName");
  shootingName_->setFont(InterfaceFonts::headline(font()));
  column->addWidget(shootingName_);
  // Has to come last: it writes to both labels and adds the content below them. With no transfer
  // it leaves an empty content widget, so content_ is set from here on.
  setTransfer(std::nullopt);
}

// Bytes decide where their total is known, otherwise files do, and with neither total the result
// is 0 rather than a division by zero. 300 of 1200 bytes give 0.25, whatever the file counts say.
// The clamp holds the bar at its end if more was copied than the total announced.
double ShootingTransferSheetView::fraction(const ShootingTransferProgress& progress) {
  if (progress.bytesTotal >= 1) {
    return std::clamp(static_cast<double>(progress.bytesCopied) / static_cast<double>(progress.bytesTotal),
                      0.0, 1.0);
  }
  if (progress.filesTotal != 0) {
    return std::clamp(static_cast<double>(progress.filesCopied) / static_cast<double>(progress.filesTotal),
                      0.0, 1.0);
  }
  return 0;
}

std::string_view ShootingTransferSheetView::headingKey(const std::optional<ShootingTransferSheet>& transfer) {
  if (!transfer) return "shooting.library.transfer.title";
  switch (transfer->phase.kind) {
    case Kind::copying:
      return "shooting.library.transfer.title";
    case Kind::cancelling:
      return "shooting.library.transfer.cancelling.title";
    case Kind::cancelCleanupFailed:
      return "shooting.library.transfer.cancelFailed.title";
    case Kind::confirm:
      return "shooting.library.transfer.success.title";
    case Kind::failed:
      return "shooting.library.transfer.failed.title";
    case Kind::deleteFailed:
      return "shooting.library.transfer.deleteFailed.title";
  }
  // Reached only by a value outside the listed kinds. The switch has no default, so compilers that
  // check for it can point out a kind added later.
  return "shooting.library.transfer.title";
}

// True for the three failure phases, where acknowledging is all that is left. Copying has to be
// cancelled instead, and confirm needs the choice between keeping and deleting the original.
bool ShootingTransferSheetView::dismissable(const std::optional<ShootingTransferSheet>& transfer) {
  if (!transfer) return false;
  const Kind kind = transfer->phase.kind;
  return kind == Kind::cancelCleanupFailed || kind == Kind::failed || kind == Kind::deleteFailed;
}

void ShootingTransferSheetView::setTransfer(const std::optional<ShootingTransferSheet>& transfer) {
  // Stored first, because rebuildContent and updateProgress read the member, not the argument.
  transfer_ = transfer;
  heading_->setText(qs(L::text(headingKey(transfer_))));
  shootingName_->setVisible(transfer_.has_value());
  if (transfer_) shootingName_->setText(qs(transfer_->shootingName));
  const std::optional<Kind> kind = transfer_ ? std::optional(transfer_->phase.kind) : std::nullopt;
  // A new outcome (a new id) with the same phase still gets fresh rows: its texts may differ.
  if (content_ == nullptr || kind != builtKind_ || !transfer_ || transfer_->phase.kind != Kind::copying) {
    rebuildContent();
  } else {
    // Only copying followed by copying gets here. Keeping the widgets lets a press on Cancel
    // survive the progress updates that arrive between mouse down and mouse up.
    updateProgress();
  }
}

void ShootingTransferSheetView::rebuildContent() {
  if (content_ != nullptr) {
    // Its button may be the one whose press led here: it goes once that press is handled.
    content_->hide();
    // Without a parent the old content leaves the sheet's layout at once, so it takes no room
    // beside the new one while its deletion is pending.
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  // These pointed into the old content. Null also tells updateProgress which parts the new phase
  // lacks.
  bar_ = nullptr;
  bytes_ = nullptr;
  files_ = nullptr;
  builtKind_ = transfer_ ? std::optional(transfer_->phase.kind) : std::nullopt;
  content_ = new QWidget(this);
  content_->setObjectName("transferContent");
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  // The cast relies on the layout installed by the constructor being a QVBoxLayout; a change of
  // layout type there has to be matched here.
  static_cast<QVBoxLayout*>(layout())->addWidget(content_);
  if (!transfer_) {
    content_->show();
    return;
  }

  // Has no parent until addLayout hands it to the column at the end, so a return in between would
  // leak it.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  const QFont callout = InterfaceFonts::callout(font());
  switch (transfer_->phase.kind) {
    case Kind::copying:
    case Kind::cancelling: {
      // Cancelling keeps the bar but swaps the two count lines for a text, so bytes_ and files_
      // stay null and updateProgress moves the bar alone.
      const bool cancelling = transfer_->phase.kind == Kind::cancelling;
      bar_ = new QProgressBar(content_);
      bar_->setObjectName("transferProgress");
      bar_->setRange(0, kBarSteps);
      bar_->setTextVisible(false);
      column->addWidget(bar_);
      if (cancelling) {
        auto* body = plainLabel(qs(L::text("shooting.library.transfer.cancelling.body")), content_);
        body->setObjectName("transferCancellingBody");
        body->setFont(callout);
        column->addWidget(body);
      } else {
        bytes_ = plainLabel({}, content_);
        bytes_->setObjectName("transferBytes");
        files_ = plainLabel({}, content_);
        files_->setObjectName("transferFiles");
        for (QLabel* line : {bytes_, files_}) {
          line->setFont(callout);
          setColour(*line, ShootingsOverviewStyle::secondary(palette()));
          column->addWidget(line);
        }
      }
      auto* destination = plainLabel(
          qs(L::format("shooting.library.transfer.destination", {transfer_->libraryName})), content_);
      destination->setObjectName("transferDestination");
      destination->setFont(callout);
      column->addWidget(destination);
      addPath(*column);
      QPushButton* cancel = addButton(*buttons, "common.cancel", "transferCancel", actions_.onCancel, false);
      // The button stays visible but dead while cancelling, since the request has already been
      // made.
      cancel->setEnabled(!cancelling);
      // The count lines were created empty; this fills them before the content is shown.
      updateProgress();
      break;
    }
    case Kind::cancelCleanupFailed: {
      addMessage(*column, L::text("shooting.library.transfer.cancelFailed.message"));
      addPath(*column);
      // Only where something is left to show: the folder, its parent, the library or its parent.
      if (ShootingLibraryTransfer::revealTarget(transfer_->phase.stagingPath, transfer_->destinationPath)) {
        addButton(*buttons, "shooting.library.reveal", "transferReveal", actions_.onReveal, false);
      }
      addButton(*buttons, "common.ok", "transferOK", actions_.onDismiss, true);
      break;
    }
    case Kind::confirm: {
      addMessage(*column, L::format("shooting.library.transfer.success.message",
                                    {transfer_->shootingName, transfer_->libraryName}));
      addMessage(*column, L::text("shooting.library.transfer.ask"));
      addPath(*column);
      // Deleting is never the default button: Return picks keeping the original.
      QPushButton* remove = addButton(*buttons, "shooting.library.transfer.deleteOriginal", "transferDelete",
                                      actions_.onDelete, false);
      remove->setProperty("role", "destructive");
      addButton(*buttons, "shooting.library.transfer.keepOriginal", "transferKeep", actions_.onKeep, true);
      break;
    }
    case Kind::failed:
      // The one phase that shows no destination path.
      addMessage(*column, L::text("shooting.library.transfer.failed.message"));
      addButton(*buttons, "common.ok", "transferOK", actions_.onDismiss, true);
      break;
    case Kind::deleteFailed:
      addMessage(*column, L::text("shooting.library.transfer.deleteFailed.message"));
      addPath(*column);
      addButton(*buttons, "common.ok", "transferOK", actions_.onDismiss, true);
      break;
  }
  column->addLayout(buttons);
  // A child added to a sheet already on screen stays hidden until shown.
  content_->show();
  // The phases differ in their number of rows, so the sheet is fitted to the new content.
  adjustSize();
}

void ShootingTransferSheetView::updateProgress() {
  // Phases without a bar have no progress to show.
  if (!transfer_ || bar_ == nullptr) return;
  const ShootingTransferProgress& progress = transfer_->phase.progress;
  bar_->setValue(static_cast<int>(std::lround(fraction(progress) * kBarSteps)));
  if (bytes_ != nullptr) {
    bytes_->setText(qs(L::format("shooting.library.transfer.bytes",
                                 {L::byteCount(progress.bytesCopied), L::byteCount(progress.bytesTotal)})));
  }
  if (files_ != nullptr) {
    files_->setText(
        // The total first: the plural follows it ("1 of 1 file", "1 of 2 files").
        qs(L::format("shooting.library.transfer.files", {progress.filesTotal, progress.filesCopied})));
  }
}

// The button is a child of content_ and goes with it, so content_ must be the new widget by now.
QPushButton* ShootingTransferSheetView::addButton(QLayout& row, std::string_view key, const char* name,
                                                  const std::function<void()>& action, bool isDefault) {
  auto* button = new QPushButton(qs(L::text(key)), content_);
  button->setObjectName(name);
  // Return answers the default button alone; the others need a click (or the space key on focus).
  button->setAutoDefault(false);
  button->setDefault(isDefault);
  // The action is captured by value, so the connection does not depend on the caller's reference.
  // An action that was not supplied makes the button do nothing.
  connect(button, &QPushButton::clicked, this, [action] {
    if (action) action();
  });
  row.addWidget(button);
  return button;
}

// Reads transfer_ unchecked; call it only while a transfer is set.
void ShootingTransferSheetView::addPath(QVBoxLayout& column) {
  auto* path = plainLabel(qs(transfer_->destinationPath), content_);
  path->setObjectName("transferPath");
  path->setFont(InterfaceFonts::caption(font()));
  setColour(*path, ShootingsOverviewStyle::secondary(palette()));
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  path->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  column.addWidget(path);
}

void ShootingTransferSheetView::addMessage(QVBoxLayout& column, const std::string& text) {
  column.addWidget(plainLabel(qs(text), content_));
}

// QDialog::reject is deliberately not called, as it would hide the sheet while the transfer state
// still stands.
void ShootingTransferSheetView::reject() {
  // Escape: only where nothing is left to stop or decide; the host closes the sheet when the state goes.
  if (dismissable(transfer_) && actions_.onDismiss) actions_.onDismiss();
}

void ShootingTransferSheetView::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open; in a dismissable phase the request is passed on as a
  // dismissal instead.
  event->ignore();
  if (dismissable(transfer_) && actions_.onDismiss) actions_.onDismiss();
}

}  // namespace kelmora
