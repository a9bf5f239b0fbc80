#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QFrame>
#include <QMessageBox>
#include <QPointer>

#include "Platform/Observation/Subscription.hpp"
#include "Shared/Transfer/ShootingTransferSnapshot.hpp"

class QVBoxLayout;

namespace kelmora {

class ShootingTransferPresenter;

// The floating card of a photo transfer between shootings: title, spinner or progress, the summary
// when finished with keep or remove (a move is the copy and then remove), and the alert that offers
// to make a newly made target the live shooting. It holds nothing of its own: it shows exactly while
// the presenter has a snapshot. Main thread; the presenter outlives the card.
class ShootingTransferCard : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kWidth = 440;

  explicit ShootingTransferCard(std::shared_ptr<ShootingTransferPresenter> presenter,
                                QWidget* parent = nullptr);

  // Pure texts of a snapshot, as the card shows them.
  static std::string title(const ShootingTransferSnapshot& snapshot);
  // Each line with whether it is a failure line (drawn smaller, in the secondary colour).
  struct Line {
    std::string text;
    bool failure = false;
    bool operator==(const Line&) const = default;
  };
  static std::vector<Line> summary(const ShootingTransferSnapshot& snapshot);

  // The switch alert while it shows (tests press its buttons).
  QMessageBox* switchAlert() const { return alert_; }

 Q_SIGNALS:
  void layoutChanged();

 private:
  void render();
  void updateSwitchAlert();

  std::shared_ptr<ShootingTransferPresenter> presenter_;
  QVBoxLayout* column_ = nullptr;
  QPointer<QMessageBox> alert_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora
