/*
 * Shows the model's write notices as rows in a tinted strip and hides itself when there are none.
 * Changes of the receiver and of the model both lead to scheduleRefresh(), which joins them into
 * one refresh() on a later turn of the event loop. refresh() compares the notices with those shown
 * and, if they differ, replaces all rows at once.
 */
#include "Mac/Shell/Views/WriteNoticeStrip.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"

namespace kelmora {

namespace {

const char* dismissName(MainWindowNotice::Kind kind) {
  switch (kind) {
    case MainWindowNotice::Kind::manage:
      return "dismissManageNotice";
    case MainWindowNotice::Kind::storage:
      return "dismissStorageNotice";
    case MainWindowNotice::Kind::unsaved:
      return "dismissUnsavedNotice";
    case MainWindowNotice::Kind::saved:
      return "dismissSavedNotice";
  }
  return "";
}

}  // namespace

QHBoxLayout* WriteNoticeStrip::noticeRow(const MainWindowNotice& notice, MacMainWindowModel& model,
                                         QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // Shooting and library names reach these texts, so they are shown as plain text only.
  if (!notice.title.empty()) {
    QLabel* title = makePlainLabel(toQString(notice.title), parent);
    title->setObjectName("noticeTitle");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
  }
  QLabel* message = makePlainLabel(toQString(notice.message), parent);
  message->setObjectName("noticeMessage");
  message->setWordWrap(true);
  row->addWidget(message, 1);
  auto* ok = new QPushButton(toQString(L::text("common.ok")), parent);
  ok->setObjectName(dismissName(notice.kind));
  // The kind is copied because the notice is only borrowed and may be gone by the time of the
  // click; the model is held by reference and must still exist then.
  const MainWindowNotice::Kind kind = notice.kind;
  QObject::connect(ok, &QPushButton::clicked, parent, [&model, kind] { model.dismissNotice(kind); });
  row->addWidget(ok);
  return row;
}

WriteNoticeStrip::WriteNoticeStrip(MacMainWindowModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName("writeNotices");
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  hide();
  // Its own followers, so that no rebuild of the pages has to remember it.
  subscriptions_.push_back(model_.receiver().changes().subscribe([this] { scheduleRefresh(); }));
  subscriptions_.push_back(model_.objectWillChange().subscribe([this] { scheduleRefresh(); }));
  refresh();
}

void WriteNoticeStrip::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  // The receiver's change arrives before its followers have seen it (the model among them).
  QTimer::singleShot(0, this, [this] {
    // A direct refresh() in the meantime clears the flag, and the queued one then has nothing to
    // do.
    if (refreshQueued_) refresh();
  });
}

void WriteNoticeStrip::refresh() {
  refreshQueued_ = false;
  std::vector<MainWindowNotice> notices = model_.notices();
  std::erase_if(notices,
                [](const MainWindowNotice& n) { return !MacMainWindowModel::isWriteNotice(n.kind); });
  // The second test also requires that rows exist exactly when there are notices. At the start
  // both lists are empty and there are no rows, so the strip stays hidden.
  if (notices == shown_ && (rows_ != nullptr) == !notices.empty()) return;
  shown_ = notices;
  // Deletes the rows with their buttons immediately. A direct call from an OK's click handler
  // would destroy the button while it is still emitting, which the queued path avoids.
  delete rows_;
  rows_ = nullptr;
  if (notices.empty()) {
    hide();
    return;
  }
  // A failure stands on the warning colour, its resolution on the window's own.
  const bool failing = notices.front().kind == MainWindowNotice::Kind::unsaved;
  // Starts from the parent's palette because the strip's own may still carry an earlier tint,
  // which would otherwise be mixed in again.
  QPalette tinted = parentWidget() != nullptr ? parentWidget()->palette() : palette();
  QColor back = tinted.color(QPalette::Window);
  if (failing) {
    const QColor warning = shellWarningColor(tinted);
    // Mixes 15 percent of the warning colour into each channel: a background of 1.0 and a warning
    // of 0.0 give 0.85.
    back = QColor::fromRgbF(back.redF() * 0.85f + warning.redF() * 0.15f,
                            back.greenF() * 0.85f + warning.greenF() * 0.15f,
                            back.blueF() * 0.85f + warning.blueF() * 0.15f);
  }
  tinted.setColor(QPalette::Window, back);
  setPalette(tinted);

  rows_ = new QWidget(this);
  auto* rows = new QVBoxLayout(rows_);
  rows->setContentsMargins(20, 8, 20, 8);
  rows->setSpacing(6);
  for (const MainWindowNotice& notice : notices) rows->addLayout(noticeRow(notice, model_, rows_));
  static_cast<QVBoxLayout*>(layout())->addWidget(rows_);
  show();
}

}  // namespace kelmora
