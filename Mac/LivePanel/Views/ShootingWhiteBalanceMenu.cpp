/*
 * Shows the stored white balance on a button and opens a popup in which another balance is tried
 * as a preview. Model and preview changes arrive through subscriptions and end in refresh(), which
 * reads the values anew, so the menu keeps no balance of its own. What the section reports goes to
 * the edits component. open_, confirmApplyAll_, closingOnRequest_ and hiddenByQuestion_ together
 * decide whether a hide of the popup ends the editing or only pauses it for the apply question.
 */
#include "Mac/LivePanel/Views/ShootingWhiteBalanceMenu.hpp"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/ShootingCompactFieldChrome.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Shared/Develop/ShootingWhiteBalanceApplyAll.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInspectorSummary.hpp"
#include "Shared/Develop/ShootingWhiteBalancePopoverPolicy.hpp"

namespace kelmora {

namespace {

constexpr int kListWidth = 280;

QString qText(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// The stored values are limited to their ranges before they are written as numbers.
std::int64_t roundedKelvin(double kelvin) {
  return std::llround(ShootingWhiteBalance::clampedTemperature(kelvin));
}

// Rounded as the inspector's summary rounds it, so one tint reads the same in the header and there.
std::string signedTint(double tint) {
  return ShootingWhiteBalanceInspectorSummary::signedWhole(ShootingWhiteBalance::clampedTint(tint));
}

// Reports each hide of the watched widget, whether a click outside, Escape or a call to hide()
// caused it. The event is passed on, not consumed, and onHide_ is called unchecked, so it must not
// be empty.
class HideWatcher : public QObject {
 public:
  HideWatcher(QObject* parent, std::function<void()> onHide) : QObject(parent), onHide_(std::move(onHide)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) onHide_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onHide_;
};

}  // namespace

std::string shootingWhiteBalanceSummary(const ShootingWhiteBalance& balance, bool fieldSummary) {
  if (balance.isManual() && balance.temperatureKelvin && balance.tint) {
    return L::format(fieldSummary ? "shooting.wb.field.manual" : "shooting.wb.header.manual",
                     {roundedKelvin(*balance.temperatureKelvin), signedTint(*balance.tint)});
  }
  return L::text(fieldSummary ? "shooting.wb.asShot" : "shooting.wb.header.asShot");
}

ShootingWhiteBalanceMenu::ShootingWhiteBalanceMenu(
    std::shared_ptr<ImageCaptureBackgroundShootingService> service,
    std::shared_ptr<ShootingWorkspaceEdits> edits, bool fieldSummary, QWidget* parent)
    : QWidget(parent), service_(std::move(service)), edits_(std::move(edits)), fieldSummary_(fieldSummary) {
  setObjectName("whiteBalanceMenu");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  if (fieldSummary_) {
    label_ = new ShootingCompactFieldChrome(qText("shooting.wb.section"), {}, false, true, this);
  } else {
    auto* plain = new QToolButton(this);
    plain->setAutoRaise(true);
    QFont callout = plain->font();
    callout.setWeight(QFont::Medium);
    plain->setFont(callout);
    label_ = plain;
  }
  label_->setObjectName("whiteBalanceMenuLabel");
  row->addWidget(label_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(label_, &QAbstractButton::clicked, this, [this] { setOpen(!open_); });

  list_ = new QFrame(this, Qt::Popup);
  list_->setObjectName("whiteBalanceMenuList");
  list_->setFrameShape(QFrame::StyledPanel);
  // Keeps the click that closes the popup from being delivered again to what lies beneath; on the
  // label it would otherwise open the popup right after closing it.
  list_->setAttribute(Qt::WA_NoMouseReplay);
  list_->setFixedWidth(kListWidth);
  auto* stack = new QVBoxLayout(list_);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(8);
  section_ = new ShootingWhiteBalanceSection(list_);
  section_->setObjectName("whiteBalanceMenuSection");
  stack->addWidget(section_);
  applyAll_ = new QPushButton(qText("shooting.wb.applyAll"), list_);
  applyAll_->setObjectName("whiteBalanceApplyAll");
  stack->addWidget(applyAll_, 0, Qt::AlignLeft);
  list_->installEventFilter(new HideWatcher(this, [this] { listHidden(); }));

  // What the section reports is only ever a preview; a held slider's values are drafts.
  section_->onManual = [this](const ShootingWhiteBalance& manual, bool draft) {
    if (edits_) edits_->previewShootingWhiteBalance(manual, !draft);
  };
  section_->onReset = [this] {
    // An empty balance is itself a preview, of as shot, and popoverBalance() reads it that way; it
    // does not end the preview.
    if (edits_) edits_->previewShootingWhiteBalance(std::nullopt, true);
  };
  connect(applyAll_, &QPushButton::clicked, this, [this] { applyToAll(); });

  // The new value is ignored because refresh() reads everything itself. First values are skipped
  // since the constructor ends in one refresh() of its own.
  auto again = [this](const auto&) { refresh(); };
  if (service_) {
    subscriptions_.push_back(
        service_->history().reviewingLiveSessionID.subscribe(again, {.skipFirst = true}));
  }
  if (edits_) {
    subscriptions_.push_back(edits_->whiteBalanceRevision.subscribe(again, {.skipFirst = true}));
    subscriptions_.push_back(edits_->shootingPreviewActive.subscribe(again, {.skipFirst = true}));
    subscriptions_.push_back(edits_->shootingPreviewBalance.subscribe(again, {.skipFirst = true}));
  }
  refresh();
}

ShootingWhiteBalanceMenu::~ShootingWhiteBalanceMenu() {
  // Qt would close the open popup only after this destructor, when the menu its hide reports to is a
  // bare QWidget; hidden here, while the menu is whole, it drops a preview as any other close does.
  if (list_->isVisible()) list_->hide();
}

ShootingWhiteBalance ShootingWhiteBalanceMenu::shootingBalance() const {
  if (!service_) return ShootingWhiteBalance::asShot();
  const auto& reviewing = *service_->history().reviewingLiveSessionID;
  if (!reviewing) return ShootingWhiteBalance::asShot();
  const auto shooting = service_->storedShooting(*reviewing);
  if (!shooting) return ShootingWhiteBalance::asShot();
  return shooting->whiteBalance.value_or(ShootingWhiteBalance::asShot());
}

ShootingWhiteBalance ShootingWhiteBalanceMenu::popoverBalance() const {
  // The flag is tested apart from the balance because an active preview may hold no balance,
  // meaning as shot; testing only the balance would show the stored one after a reset.
  if (edits_ && *edits_->shootingPreviewActive) {
    return edits_->shootingPreviewBalance->value_or(ShootingWhiteBalance::asShot());
  }
  return shootingBalance();
}

std::string ShootingWhiteBalanceMenu::summary() const {
  return shootingWhiteBalanceSummary(shootingBalance(), fieldSummary_);
}

std::optional<std::string> ShootingWhiteBalanceMenu::lastManualDetail() const {
  if (!service_ || !*service_->history().reviewingLiveSessionID) return std::nullopt;
  const auto shooting = service_->storedShooting(**service_->history().reviewingLiveSessionID);
  if (!shooting || !shooting->lastManualTemperatureKelvin || !shooting->lastManualTint) return std::nullopt;
  return L::format("shooting.wb.lastManual", {roundedKelvin(*shooting->lastManualTemperatureKelvin),
                                              signedTint(*shooting->lastManualTint)});
}

// Rewrites the label from the stored balance, and the editor only while open_ is set, since
// showList() fills the editor before each showing. That includes the time in which the apply
// question hides the popup.
void ShootingWhiteBalanceMenu::refresh() {
  const QString text = QString::fromStdString(summary());
  if (auto* field = dynamic_cast<ShootingCompactFieldChrome*>(label_)) {
    field->setContent(qText("shooting.wb.section"), text, false, true);
  } else {
    label_->setText(text);
  }
  label_->setAccessibleName(qText("shooting.wb.section") + QStringLiteral(": ") + text);
  updateGeometry();
  if (open_) refreshEditor();
}

void ShootingWhiteBalanceMenu::refreshEditor() {
  ShootingWhiteBalanceSection::Settings settings;
  settings.balance = popoverBalance();
  settings.inheritsShooting = false;
  settings.showsInheritance = false;
  settings.rawNote = true;
  settings.controlsEnabled = true;
  // The seed starts from the stored balance even while a preview is active, whereas
  // settings.balance above is then the preview. Without the edits component the manual default
  // stands in.
  const ShootingWhiteBalance stored = shootingBalance();
  settings.manualSeed =
      edits_ ? edits_->manualWhiteBalanceSeed(stored) : ShootingWhiteBalance::manualDefault();
  settings.detail = lastManualDetail();
  settings.showsTitle = true;
  settings.showsReset = true;
  section_->setSettings(std::move(settings));
}

// Closing a visible popup is left to listHidden(), which the hide event reaches before hide()
// returns. A popup already hidden by the apply question sends no such event, so its state is
// cleared here instead.
void ShootingWhiteBalanceMenu::setOpen(bool open) {
  if (open == open_) return;
  if (open) {
    open_ = true;
    showList();
  } else if (list_->isVisible()) {
    // Tells listHidden() that this hide is a real close even if the apply question is up. It is
    // reset right after, or the next hide caused by a question would count as a close too.
    closingOnRequest_ = true;
    list_->hide();
    closingOnRequest_ = false;
  } else {
    // Closed while the apply question had hidden it.
    hiddenByQuestion_ = false;
    open_ = false;
    // While the question is up the preview stays, since the answer decides: confirmationClosed()
    // applies it or, finding open_ false, discards it.
    if (!confirmApplyAll_ && edits_) edits_->discardShootingWhiteBalancePreview();
  }
}

void ShootingWhiteBalanceMenu::showList() {
  refreshEditor();
  list_->adjustSize();
  list_->move(label_->mapToGlobal(QPoint(0, label_->height())));
  list_->show();
}

// Sorts a pause from a close. With the question up and no request to close, open_ stays true and
// the popup returns later; otherwise the editing ends, and the preview goes with it unless a
// question is still to be answered.
void ShootingWhiteBalanceMenu::listHidden() {
  if (!open_) return;
  if (confirmApplyAll_ && !closingOnRequest_) {
    // Showing the apply question closes a popup window; the window stays open for the question's
    // answer and comes back after it.
    hiddenByQuestion_ = true;
    return;
  }
  open_ = false;
  if (!confirmApplyAll_ && edits_) edits_->discardShootingWhiteBalancePreview();
}

void ShootingWhiteBalanceMenu::applyToAll() {
  const auto& reviewing = service_ ? *service_->history().reviewingLiveSessionID : std::optional<UUID>{};
  if (!reviewing || !ShootingWhiteBalanceApplyAll::needsConfirmation(
                        service_->storedEdits().individualWhiteBalanceCount(*reviewing))) {
    if (edits_) edits_->applyShootingWhiteBalanceToAllPhotos();
    return;
  }
  // Set before open(), as the popup may hide while the box opens and listHidden() must then see
  // the question as pending.
  confirmApplyAll_ = true;
  confirmation_ = new QMessageBox(QMessageBox::Warning, qText("shooting.wb.applyAll.title"),
                                  qText("shooting.wb.applyAll.message"), QMessageBox::NoButton, window());
  keepRoomForTitle(*confirmation_);
  confirmation_->setObjectName("whiteBalanceApplyAllConfirmation");
  confirmation_->setTextFormat(Qt::PlainText);
  confirmation_->setAttribute(Qt::WA_DeleteOnClose);
  confirmation_->addButton(qText("common.cancel"), QMessageBox::RejectRole);
  QPushButton* confirm =
      confirmation_->addButton(qText("shooting.wb.applyAll.confirm"), QMessageBox::AcceptRole);
  // open() returns at once, so the answer arrives here, and an end other than the confirm button
  // counts as a cancel. The pointer is cleared before the answer is acted on, because the box
  // deletes itself on close and confirmation() must not hand it out any more.
  connect(confirmation_, &QMessageBox::finished, this, [this, confirm] {
    const bool confirmed = confirmation_ != nullptr && confirmation_->clickedButton() == confirm;
    confirmation_ = nullptr;
    confirmationClosed(confirmed);
  });
  confirmation_->open();
}

// After a cancel with the popup merely paused, open_ and hiddenByQuestion_ are both true: the
// preview is kept and showList() brings the editor back. After setOpen(false) during the question
// both are false: the preview is discarded and nothing reappears.
void ShootingWhiteBalanceMenu::confirmationClosed(bool confirmed) {
  confirmApplyAll_ = false;
  if (edits_) {
    using Event = ShootingWhiteBalancePopoverEvent;
    if (ShootingWhiteBalancePopoverPolicy::startsThumbnailRefresh(confirmed ? Event::applyAllConfirmed
                                                                            : Event::applyAllCancelled)) {
      edits_->applyShootingWhiteBalanceToAllPhotos();
    } else if (!open_) {
      edits_->discardShootingWhiteBalancePreview();
    }
  }
  if (std::exchange(hiddenByQuestion_, false) && open_) showList();
}

}  // namespace kelmora
