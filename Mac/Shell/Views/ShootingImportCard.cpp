/*
 * Redraws the import card from the presenter's snapshots. A change of phase rebuilds it at once,
 * while further reports within a phase share one queued rebuild that reads the latest value.
 * render() discards all rows, builds those for the phase and emits layoutChanged(). Button clicks
 * go back to the presenter, whose next snapshot drives the next redraw.
 */
#include "Mac/Shell/Views/ShootingImportCard.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <set>
#include <utility>

#include "Mac/Foundation/L.hpp"
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"
#include "Mac/Shell/Views/ShootingCardParts.hpp"

namespace kelmora {

namespace Parts = ShootingCardParts;

ShootingImportCard::ShootingImportCard(std::shared_ptr<ShootingFileImportPresenter> presenter,
                                       QWidget* parent)
    : QFrame(parent), presenter_(std::move(presenter)) {
  setObjectName("shootingImportCard");
  // Needs the object name set above, which makeFrame() writes into the style sheet. The column
  // must also exist before the subscription below can lead to a render.
  column_ = Parts::makeFrame(this, kWidth);
  hide();
  subscription_ = presenter_->snapshot.subscribe(
      [this](const std::optional<ShootingImportSnapshot>& snapshot) { snapshotChanged(snapshot); });
}

void ShootingImportCard::snapshotChanged(const std::optional<ShootingImportSnapshot>& snapshot) {
  // No snapshot counts as a phase of its own, so an import appearing or going away is also drawn
  // at once.
  const auto phase = snapshot ? std::optional(snapshot->phase) : std::nullopt;
  if (phase != shownPhase_) {
    render(snapshot);
    return;
  }
  // A run over many small files reports each file: building the card anew for every report took a few
  // milliseconds each, so the main queue fell seconds behind the run, the count showed files long
  // copied, and the photos handed to the filmstrip waited behind the backlog. One build per turn shows
  // the latest report.
  if (std::exchange(renderQueued_, true)) return;
  // Posting to this object means Qt drops the call if the card is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before rendering, so a report arriving from here on can queue another build.
        renderQueued_ = false;
        // Reads the value again instead of capturing the snapshot. After three reports in one
        // turn, only the third is drawn; if the phase changed meanwhile, this simply draws the
        // current state again.
        render(presenter_->snapshot.value());
      },
      Qt::QueuedConnection);
}

std::string ShootingImportCard::title(const ShootingImportSnapshot& snapshot) {
  switch (snapshot.phase) {
    case ShootingImportPhase::preparing:
      return L::text("shooting.import.preparing");
    case ShootingImportPhase::copying:
      return L::text("shooting.import.running");
    case ShootingImportPhase::cancelling:
      return L::text("shooting.import.cancelling");
    case ShootingImportPhase::finished:
      break;
  }
  return L::text("shooting.import.done");
}

std::vector<std::string> ShootingImportCard::summary(const ShootingImportSnapshot& snapshot) {
  // A run with nothing to report gets this single line. In any other case the imported line comes
  // first even at 0: three skipped files and no imports give an imported line and a skipped line.
  if (snapshot.importedCount == 0 && snapshot.skippedCount == 0 && snapshot.failures.empty())
    return {L::text("shooting.import.none")};
  std::vector<std::string> lines;
  lines.push_back(L::format("shooting.import.imported", {snapshot.importedCount}));
  if (snapshot.skippedCount >= 1)
    lines.push_back(L::format("shooting.import.skipped", {snapshot.skippedCount}));
  if (!snapshot.failures.empty()) {
    // Counts distinct names, not entries: failures for a.jpg, a.jpg and b.jpg are reported as 2.
    // The detailed list in render() still has a line for each entry.
    std::set<std::string> names;
    for (const auto& failure : snapshot.failures) names.insert(failure.name);
    lines.push_back(L::format("shooting.import.failedCount", {static_cast<std::int64_t>(names.size())}));
  }
  return lines;
}

void ShootingImportCard::render(const std::optional<ShootingImportSnapshot>& snapshot) {
  // Records what is being drawn, so that snapshotChanged() compares the next report with the card
  // as shown.
  shownPhase_ = snapshot ? std::optional(snapshot->phase) : std::nullopt;
  Parts::clear(column_);
  if (!snapshot) {
    hide();
    Q_EMIT layoutChanged();
    return;
  }
  const ShootingImportSnapshot& s = *snapshot;
  auto* heading = Parts::label(QString::fromStdString(title(s)), Parts::TextStyle::headline);
  heading->setObjectName("cardTitle");
  column_->addWidget(heading);
  switch (s.phase) {
    case ShootingImportPhase::preparing:
      column_->addWidget(Parts::spinner());
      break;
    case ShootingImportPhase::copying:
    case ShootingImportPhase::cancelling:
      // Cancelling keeps the progress on view while the run winds down; only the title and the
      // missing button differ from copying.
      Parts::addProgressBlock(
          column_, kWidth, s.currentName,
          QString::fromStdString(L::format("shooting.import.count", {s.completedFiles, s.totalFiles})),
          s.totalFiles, s.transferredBytes, s.totalBytes);
      break;
    case ShootingImportPhase::finished:
      for (const auto& line : summary(s)) {
        auto* l = Parts::label(QString::fromStdString(line), Parts::TextStyle::body);
        l->setObjectName("cardSummary");
        column_->addWidget(l);
      }
      if (s.showFailures) {
        for (const auto& failure : s.failures)
          column_->addWidget(Parts::failureLine(failure.name, failure.reason));
      }
      break;
  }
  // While cancelling there is no button, so a second cancel can't be sent from the card.
  if (s.phase != ShootingImportPhase::cancelling) {
    QBoxLayout* row = Parts::addButtonRow(column_);
    // The click handlers hold the presenter weakly and so don't extend its life. lock() keeps it
    // alive for the length of one action; if it is already gone, the click does nothing.
    std::weak_ptr<ShootingFileImportPresenter> weak = presenter_;
    auto act = [weak](auto action) {
      return [weak, action] {
        if (auto presenter = weak.lock()) action(*presenter);
      };
    };
    if (s.phase == ShootingImportPhase::preparing || s.phase == ShootingImportPhase::copying) {
      connect(Parts::button(row, "common.cancel", "cardCancel"), &QPushButton::clicked, this,
              act([](ShootingFileImportPresenter& p) { p.cancel(); }));
    } else {
      // Only the finished phase gets here. Showing and retrying failures is offered only when
      // there are some, while OK is present in either case.
      if (!s.failures.empty()) {
        connect(Parts::button(row, "shooting.import.showFailed", "cardShowFailed"), &QPushButton::clicked,
                this, act([](ShootingFileImportPresenter& p) { p.toggleFailures(); }));
        connect(Parts::button(row, "shooting.import.retryFailed", "cardRetry"), &QPushButton::clicked, this,
                act([](ShootingFileImportPresenter& p) { p.retryFailed(); }));
      }
      connect(Parts::button(row, "common.ok", "cardOK", true), &QPushButton::clicked, this,
              act([](ShootingFileImportPresenter& p) { p.dismiss(); }));
    }
  }
  // Shown and sized before the signal, so a listener that positions the card reads its final size.
  Parts::present(this);
  Q_EMIT layoutChanged();
}

}  // namespace kelmora
