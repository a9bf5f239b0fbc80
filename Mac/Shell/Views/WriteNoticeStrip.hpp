#pragma once

#include <vector>

#include <QWidget>

class QHBoxLayout;

#include "Mac/Shell/MacMainWindowModel.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

// The row of the main window above every page (the receive page, the shootings overview and a shooting's
// workspace laid over both) that tells of the shootings' writes: whose changes could not be written or
// whose folder is away, then whose were written after all, and when. It follows the receiver and the
// model itself and shows a change on the next turn of the event loop, whatever the window rebuilds
// meanwhile; it is hidden while it has nothing to tell. Each notice has its OK, which dismisses it on
// the model. Main thread only; the model outlives it.
class WriteNoticeStrip : public QWidget {
  Q_OBJECT

 public:
  explicit WriteNoticeStrip(MacMainWindowModel& model, QWidget* parent = nullptr);

  // Shows the model's write notices now (otherwise on the next turn after a change).
  void refresh();
  // The notices shown now.
  const std::vector<MainWindowNotice>& shown() const { return shown_; }

  // One notice's row, as every notice of the window shows: its title in bold (none when empty), its
  // message, both plain text, and its OK, which dismisses it on `model`; its widgets go into `parent`.
  static QHBoxLayout* noticeRow(const MainWindowNotice& notice, MacMainWindowModel& model, QWidget* parent);

 private:
  void scheduleRefresh();

  MacMainWindowModel& model_;
  std::vector<MainWindowNotice> shown_;
  QWidget* rows_ = nullptr;
  bool refreshQueued_ = false;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora
