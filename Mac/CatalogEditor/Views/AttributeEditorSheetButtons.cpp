/*
 * Builds the button row of a catalog editor sheet and decides whether cancelling needs a question
 * first. The Cancel button and outside callers meet in requestCancel, which either leaves through
 * onCancel_ at once or opens an alert whose outcome arrives later. Save goes straight to onSave_.
 * The three callbacks are called without a null check, so the owner must set them all.
 */
#include "Mac/CatalogEditor/Views/AttributeEditorSheetButtons.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>

#include "Mac/CatalogEditor/Views/CatalogEditorStyle.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"

namespace kelmora {

AttributeEditorSheetButtons::AttributeEditorSheetButtons(std::function<bool()> hasChanges,
                                                         std::function<void()> onCancel,
                                                         std::function<void()> onSave, QWidget* parent)
    : QWidget(parent),
      hasChanges_(std::move(hasChanges)),
      onCancel_(std::move(onCancel)),
      onSave_(std::move(onSave)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  cancel_ = new QPushButton(CatalogEditorStyle::text(L::text("common.cancel")), this);
  // In a dialog an auto-default button can be pressed by Return in a field, so both buttons opt
  // out.
  cancel_->setAutoDefault(false);
  cancel_->setFlat(true);
  layout->addWidget(cancel_);
  // The hint names the save key as this desktop writes it.
  const QString keys = QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText);
  save_ =
      new QPushButton(CatalogEditorStyle::text(L::text("common.save")) + QStringLiteral("  ") + keys, this);
  save_->setAutoDefault(false);
  // The visible text carries the key hint as well; the accessible name is the word alone.
  save_->setAccessibleName(CatalogEditorStyle::text(L::text("common.save")));
  layout->addWidget(save_);
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { requestCancel(); });
  QObject::connect(save_, &QPushButton::clicked, this, [this] { onSave_(); });
}

void AttributeEditorSheetButtons::requestCancel() {
  if (!hasChanges_()) {
    onCancel_();
    return;
  }
  // A second request leaves the open question standing. The QPointer turns null once the alert is
  // deleted, and from then on the question can be asked again.
  if (discardAlert_) return;
  const QString title = CatalogEditorStyle::text(L::text("shooting.attributes.discard.title"));
  auto* alert = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, this);
  keepRoomForTitle(*alert);
  alert->setTextFormat(Qt::PlainText);
  alert->setInformativeText(CatalogEditorStyle::text(L::text("shooting.attributes.discard.message")));
  alert->setWindowModality(Qt::WindowModal);
  auto* discard = alert->addButton(CatalogEditorStyle::text(L::text("shooting.attributes.discard.confirm")),
                                   QMessageBox::DestructiveRole);
  auto* keep = alert->addButton(CatalogEditorStyle::text(L::text("shooting.attributes.discard.keep")),
                                QMessageBox::RejectRole);
  alert->setDefaultButton(keep);
  alert->setEscapeButton(keep);
  discardAlert_ = alert;
  // Deletion is deferred because the alert is still sending this signal. onCancel_ comes last, as
  // it may take the sheet down, and nothing here is touched after it.
  QObject::connect(alert, &QMessageBox::finished, this, [this, alert, discard] {
    const bool discarded = alert->clickedButton() == discard;
    alert->deleteLater();
    if (discarded) onCancel_();
  });
  alert->open();
}

}  // namespace kelmora
