#include "Mac/Foundation/Views/CentreWhenFramed.hpp"

#include <QEvent>
#include <QRect>
#include <QWidget>

namespace kelmora {

CentreWhenFramed::CentreWhenFramed(QWidget& sheet) : QObject(&sheet), sheet_(sheet) {
  sheet.installEventFilter(this);
}

void CentreWhenFramed::install(QWidget& sheet) {
  new CentreWhenFramed(sheet);
}

bool CentreWhenFramed::eventFilter(QObject* watched, QEvent* event) {
  // The frame is known when the sheet shows on a platform that frames windows itself, or else with the
  // window system's own move that follows framing; the sheet's own moves tell nothing.
  const bool framingNews =
      event->type() == QEvent::Show || (event->type() == QEvent::Move && event->spontaneous());
  if (!done_ && watched == &sheet_ && framingNews && sheet_.frameGeometry() != sheet_.geometry() &&
      sheet_.parentWidget() != nullptr) {
    done_ = true;
    QRect placed(QPoint(0, 0), sheet_.frameGeometry().size());
    placed.moveCenter(sheet_.parentWidget()->window()->frameGeometry().center());
    sheet_.move(placed.topLeft());
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelmora
