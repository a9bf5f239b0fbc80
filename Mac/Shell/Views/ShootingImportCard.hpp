#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>

#include "Platform/Observation/Subscription.hpp"
#include "Shared/Transfer/ShootingImportSnapshot.hpp"

class QVBoxLayout;

namespace kelmora {

class ShootingFileImportPresenter;

// The floating card of a file import: title, spinner or progress, the summary when finished, and the
// buttons of the phase (cancel; show failed and retry; OK). It holds nothing of its own: it is shown
// exactly while the presenter has a snapshot. It redraws at once when it appears, disappears or
// changes phase, and once per event-loop turn, with the latest snapshot, for the reports within a
// phase. Main thread; the presenter outlives the card.
class ShootingImportCard : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kWidth = 420;

  explicit ShootingImportCard(std::shared_ptr<ShootingFileImportPresenter> presenter,
                              QWidget* parent = nullptr);

  // Pure texts of a snapshot, as the card shows them.
  static std::string title(const ShootingImportSnapshot& snapshot);
  static std::vector<std::string> summary(const ShootingImportSnapshot& snapshot);

 Q_SIGNALS:
  // The card appeared, disappeared or changed size; the host lays its cards out again.
  void layoutChanged();

 private:
  void snapshotChanged(const std::optional<ShootingImportSnapshot>& snapshot);
  void render(const std::optional<ShootingImportSnapshot>& snapshot);

  std::shared_ptr<ShootingFileImportPresenter> presenter_;
  QVBoxLayout* column_ = nullptr;
  Subscription subscription_;
  std::optional<ShootingImportPhase> shownPhase_;  // absent: hidden
  bool renderQueued_ = false;
};

}  // namespace kelmora
