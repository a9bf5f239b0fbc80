/*
 * Waits on each label with a small event filter of its own, a child of the label, which turns
 * mouse selection on at the first pointer event and then removes itself.
 */
#include "Mac/Foundation/Views/SelectableOnPointer.hpp"

#include <QEvent>
#include <QLabel>

namespace kelmora {

namespace {

class SelectOnPointer : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::Enter || type == QEvent::HoverEnter || type == QEvent::MouseButtonPress) {
      if (auto* label = qobject_cast<QLabel*>(watched)) {
        label->removeEventFilter(this);
        label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse);
        // Deletion is deferred because the filter is still running its own eventFilter here.
        deleteLater();
      }
    }
    return false;
  }
};

}  // namespace

void makeSelectableOnPointer(QLabel* label) {
  if (label == nullptr) return;
  label->installEventFilter(new SelectOnPointer(label));
}

}  // namespace kelmora
