/*
 * Draws a photo transfer as a card that is rebuilt from the presenter's snapshot, and runs a
 * separate alert that offers to switch the live shooting. A new snapshot goes through render(),
 * which ends in updateSwitchAlert(); changes of the offered session or of the switch error go to
 * updateSwitchAlert() directly. The buttons change nothing on the card themselves: they act on the
 * presenter, and the card follows its snapshot.
 */
#include "Mac/Shell/Views/ShootingTransferCard.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/LiveShooting/ShootingTransferPresenter.hpp"
#include "Mac/Shell/Views/ShootingCardParts.hpp"

namespace kelmora {

namespace Parts = ShootingCardParts;

namespace {

// Only "empty" has a text of its own; every other reason, known or not, reads as a copy error.
std::string reasonText(const std::string& reason) {
  return L::text(reason == "empty" ? "shooting.import.error.empty" : "shooting.import.error.copy");
}

}  // namespace

ShootingTransferCard::ShootingTransferCard(std::shared_ptr<ShootingTransferPresenter> presenter,
                                           QWidget* parent)
    : QFrame(parent), presenter_(std::move(presenter)) {
  setObjectName("shootingTransferCard");
  column_ = Parts::makeFrame(this, kWidth);
  hide();
  // Unlike the two subscriptions after it, this one takes its first delivery, which draws the
  // initial state. It therefore needs column_ to be set and must follow hide(), which would
  // otherwise hide a card just presented. The other two can skip theirs because render() already
  // checks the alert.
  subscriptions_.push_back(presenter_->snapshot.subscribe([this](const auto&) { render(); }));
  subscriptions_.push_back(presenter_->liveSwitchSessionID.subscribe(
      [this](const auto&) { updateSwitchAlert(); }, {.skipFirst = true}));
  subscriptions_.push_back(presenter_->liveSwitchError.subscribe([this](const auto&) { updateSwitchAlert(); },
                                                                 {.skipFirst = true}));
}

std::string ShootingTransferCard::title(const ShootingTransferSnapshot& snapshot) {
  switch (snapshot.phase) {
    case LibraryShootTransferPhase::preparing:
      return L::text("shooting.transfer.preparing");
    case LibraryShootTransferPhase::copying:
      return L::text("shooting.transfer.running");
    case LibraryShootTransferPhase::cancelling:
      return L::text("shooting.transfer.cancelling");
    case LibraryShootTransferPhase::finished:
      break;
  }
  // The cancelled flag counts only in the finished phase; until then a cancelled transfer keeps
  // the cancelling title.
  return L::text(snapshot.cancelled ? "shooting.transfer.cancelled" : "shooting.transfer.done");
}

std::vector<ShootingTransferCard::Line> ShootingTransferCard::summary(const ShootingTransferSnapshot& s) {
  const auto n = static_cast<std::int64_t>(s.transferred.size());
  std::vector<Line> lines;
  if (s.cancelled) {
    lines.push_back({L::format("shooting.transfer.transferred", {n})});
    // Failures are not subtracted, so they count as not transferred: with 10 in total, 4
    // transferred and 1 skipped, the line says 5. At zero or below it is left out.
    if (const std::int64_t rest = s.total - n - s.skippedCount; rest >= 1)
      lines.push_back({L::format("shooting.transfer.notTransferred", {rest})});
    return lines;
  }
  if (n == 0 && s.skippedCount == 0 && s.failures.empty()) return {{L::text("shooting.transfer.noneMoved")}};
  if (n >= 1 && !s.destinationName.empty())
    lines.push_back({L::format("shooting.transfer.summary", {n, s.destinationName})});
  if (s.skippedCount >= 1) lines.push_back({L::format("shooting.transfer.skipped", {s.skippedCount})});
  if (!s.failures.empty()) {
    lines.push_back({L::format("shooting.transfer.failed", {static_cast<std::int64_t>(s.failures.size())})});
    for (const auto& failure : s.failures)
      lines.push_back(
          {L::format("shooting.import.failureLine", {failure.name, reasonText(failure.reason)}), true});
  }
  // The question needs at least one transferred photo and no cancellation, the same condition
  // under which render() offers keep and remove. Change both together.
  if (n >= 1) lines.push_back({L::text("shooting.transfer.ask")});
  return lines;
}

void ShootingTransferCard::render() {
  Parts::clear(column_);
  const auto& snapshot = presenter_->snapshot.value();
  if (!snapshot) {
    hide();
    updateSwitchAlert();
    Q_EMIT layoutChanged();
    return;
  }
  const ShootingTransferSnapshot& s = *snapshot;
  auto* heading = Parts::label(QString::fromStdString(title(s)), Parts::TextStyle::headline);
  heading->setObjectName("cardTitle");
  column_->addWidget(heading);
  const bool finished = s.phase == LibraryShootTransferPhase::finished;
  if (s.phase == LibraryShootTransferPhase::preparing) {
    column_->addWidget(Parts::spinner());
  } else if (!finished) {
    // Copying and cancelling share this block, so the progress stays in view while a cancel is
    // being carried out.
    Parts::addProgressBlock(
        column_, kWidth, s.currentName,
        QString::fromStdString(L::format("shooting.transfer.count", {s.completed, s.total})), s.total,
        s.transferredBytes, s.totalBytes);
  } else {
    for (const auto& line : summary(s)) {
      if (line.failure) {
        auto* l = Parts::label(QString::fromStdString(line.text), Parts::TextStyle::callout);
        l->setObjectName("cardFailure");
        l->setWordWrap(true);
        column_->addWidget(l);
        continue;
      }
      // The question is recognised by its text, so this key must stay the one that summary() uses,
      // or the extra gap above it disappears.
      if (line.text == L::text("shooting.transfer.ask")) column_->addSpacing(4);
      auto* l = Parts::label(QString::fromStdString(line.text), Parts::TextStyle::body);
      l->setObjectName("cardSummary");
      l->setWordWrap(true);
      column_->addWidget(l);
    }
  }
  // While cancelling there are no buttons, so a cancel cannot be requested twice from the card.
  if (s.phase != LibraryShootTransferPhase::cancelling) {
    QBoxLayout* row = Parts::addButtonRow(column_);
    std::weak_ptr<ShootingTransferPresenter> weak = presenter_;
    auto act = [weak](auto action) {
      return [weak, action] {
        if (auto presenter = weak.lock()) action(*presenter);
      };
    };
    if (!finished) {
      connect(Parts::button(row, "common.cancel", "cardCancel"), &QPushButton::clicked, this,
              act([](ShootingTransferPresenter& p) { p.cancel(); }));
    } else if (!s.cancelled && !s.transferred.empty()) {
      connect(Parts::button(row, "shooting.transfer.keep", "cardKeep", true), &QPushButton::clicked, this,
              act([](ShootingTransferPresenter& p) { p.snapshot = std::nullopt; }));
      connect(Parts::button(row, "shooting.transfer.remove", "cardRemove"), &QPushButton::clicked, this,
              act([](ShootingTransferPresenter& p) { p.removeFromSource(); }));
    } else {
      // A cancelled transfer ends here even when some photos were copied, so removing the
      // originals is not offered for a partial run. Clearing the snapshot is what hides the card.
      connect(Parts::button(row, "common.ok", "cardOK", true), &QPushButton::clicked, this,
              act([](ShootingTransferPresenter& p) { p.snapshot = std::nullopt; }));
    }
  }
  Parts::present(this);
  updateSwitchAlert();
  Q_EMIT layoutChanged();
}

// Brings the alert into line with the presenter: withdraws it when there is no offer, updates its
// message when it exists, and otherwise builds and opens it.
void ShootingTransferCard::updateSwitchAlert() {
  // The offer belongs to the card: it shows only while the card shows a snapshot.
  const bool offered = presenter_->snapshot.value() && presenter_->liveSwitchSessionID.value();
  if (!offered) {
    if (alert_) {
      // QDialog does not emit finished() on hide(), so withdrawing the alert does not run the
      // handler below and leaves the presenter's offer as it is.
      alert_->hide();
      alert_->deleteLater();
    }
    return;
  }
  const QString message = QString::fromStdString(presenter_->liveSwitchError.value().value_or(std::string()));
  if (alert_) {
    alert_->setText(message);
    return;
  }
  alert_ =
      new QMessageBox(QMessageBox::Question, QString::fromStdString(L::text("shooting.transfer.switchTitle")),
                      message, QMessageBox::NoButton, window());
  keepRoomForTitle(*alert_);
  alert_->setObjectName("transferSwitchAlert");
  // Plain text keeps Qt from interpreting markup in an error message.
  alert_->setTextFormat(Qt::PlainText);
  alert_->setWindowModality(Qt::WindowModal);
  auto* stay = alert_->addButton(QString::fromStdString(L::text("shooting.transfer.switchStay")),
                                 QMessageBox::RejectRole);
  stay->setObjectName("switchStay");
  auto* go = alert_->addButton(QString::fromStdString(L::text("shooting.transfer.switchGo")),
                               QMessageBox::AcceptRole);
  go->setObjectName("switchGo");
  // Everything happens once the alert has closed, by the button that closed it: "go" tries the switch
  // (a failed one keeps its offer, and the alert comes back with the error as its message); any other
  // way of closing clears the offer.
  std::weak_ptr<ShootingTransferPresenter> weak = presenter_;
  QPointer<QMessageBox> shown = alert_;
  QPointer<QPushButton> goButton = go;
  connect(alert_, &QMessageBox::finished, this, [this, shown, goButton, weak] {
    const bool tried = shown && goButton && shown->clickedButton() == goButton;
    // The alert is forgotten before the presenter is touched. Otherwise a change notified during
    // the switch would set its message on the closed alert instead of opening a new one.
    if (shown == alert_) alert_ = nullptr;
    if (shown) shown->deleteLater();
    auto p = weak.lock();
    if (!p) return;
    if (tried) {
      p->switchToOfferedShooting();
      // Checks again on the next turn, so that an attempt that notifies neither subscription still
      // brings the alert back while the offer stands.
      QTimer::singleShot(0, this, [this] { updateSwitchAlert(); });
      return;
    }
    // The session is cleared before the error. In the reverse order, the error's change would find
    // an offer without an alert and open a new one.
    p->liveSwitchSessionID = std::nullopt;
    p->liveSwitchError = std::nullopt;
  });
  alert_->open();
}

}  // namespace kelmora
