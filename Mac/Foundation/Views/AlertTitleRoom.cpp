#include "Mac/Foundation/Views/AlertTitleRoom.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>

namespace kelmora {

namespace {

// What a window manager's title bar takes beside the title: its icon and its buttons.
constexpr int kTitleBarChrome = 140;

// Sizes a spacer under the box's rows on every show, before the box fixes its own size from its layout.
// A message box builds a new layout whenever its icon or texts change, dropping the spacer with the old
// one: a spacer of a layout that is gone is made again.
class TitleRoom : public QObject {
 public:
  static constexpr const char* name = "kelmoraTitleRoom";

  explicit TitleRoom(QMessageBox& box) : QObject(&box), box_(box) {
    setObjectName(QString::fromLatin1(name));
    box.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &box_ && event->type() == QEvent::Show) keepRoom();
    return false;
  }

 private:
  void keepRoom() {
    auto* grid = qobject_cast<QGridLayout*>(box_.layout());
    if (grid == nullptr) return;
    QFont font = box_.font();
    font.setBold(true);
    const int needed = QFontMetrics(font).horizontalAdvance(box_.windowTitle()) + kTitleBarChrome;
    if (grid_ == grid && grid->indexOf(spacer_) >= 0) {
      spacer_->changeSize(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
      grid->invalidate();
      return;
    }
    grid_ = grid;
    spacer_ = new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    grid->addItem(spacer_, grid->rowCount(), 0, 1, grid->columnCount());
  }

  QMessageBox& box_;
  QPointer<QGridLayout> grid_;
  QSpacerItem* spacer_ = nullptr;  // owned by grid_ while it lives
};

}  // namespace

void keepRoomForTitle(QMessageBox& box) {
  if (box.findChild<QObject*>(QString::fromLatin1(TitleRoom::name), Qt::FindDirectChildrenOnly) != nullptr)
    return;
  new TitleRoom(box);
}

}  // namespace kelmora
