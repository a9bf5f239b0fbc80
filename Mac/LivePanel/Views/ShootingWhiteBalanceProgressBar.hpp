#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "Platform/Observation/Subscription.hpp"

class QLabel;
class QProgressBar;

namespace kelmora {

class ShootingWorkspaceEdits;

// How far the workspace has come in redrawing thumbnails after a white-balance change, then, for a
// while, its notice (shown verbatim) when photos were skipped or failed; hidden (no room) otherwise.
// It reads the workspace's edits component only and changes nothing. Main thread; the component
// outlives the bar or is held by it.
class ShootingWhiteBalanceProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit ShootingWhiteBalanceProgressBar(std::shared_ptr<ShootingWorkspaceEdits> edits,
                                           QWidget* parent = nullptr);
  ~ShootingWhiteBalanceProgressBar() override;

  QProgressBar* indicator() const { return indicator_; }
  QLabel* countLabel() const { return count_; }
  QLabel* noticeLabel() const { return notice_; }
  bool showsProgress() const;
  bool showsNotice() const;

 private:
  void refresh();

  std::shared_ptr<ShootingWorkspaceEdits> edits_;
  QLabel* title_ = nullptr;
  QProgressBar* indicator_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* notice_ = nullptr;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora
