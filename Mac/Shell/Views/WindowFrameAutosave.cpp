/*
 * Keeps a window's geometry in user defaults as the byte array that Qt produces. The constructor
 * restores it before installing the event filter, so the events of the restore itself are not
 * saved; from then on the filter and the quit signal lead to save(). Without defaults, nothing is
 * restored or stored.
 */
#include "Mac/Shell/Views/WindowFrameAutosave.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

WindowFrameAutosave::WindowFrameAutosave(QWidget& window, std::shared_ptr<Defaults> defaults,
                                         std::string frameName)
    : QObject(&window), window_(window), defaults_(std::move(defaults)), key_(key(frameName)) {
  if (defaults_) {
    if (auto stored = defaults_->data(key_); stored && !stored->empty()) {
      QByteArray frame(reinterpret_cast<const char*>(stored->data()), static_cast<qsizetype>(stored->size()));
      restored_ = window_.restoreGeometry(frame);
    }
  }
  window_.installEventFilter(this);
  // Quitting deletes the windows without closing them first.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    // A window hidden at quit is skipped, since its frame was stored when it was hidden.
    if (window_.isVisible()) save();
  });
}

std::string WindowFrameAutosave::key(std::string_view frameName) {
  return "windowFrame." + std::string(frameName);
}

void WindowFrameAutosave::save() {
  if (!defaults_) return;
  QByteArray frame = window_.saveGeometry();
  defaults_->setData(key_, Defaults::Bytes(frame.begin(), frame.end()));
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        // Only a window on screen has a frame worth keeping; a window being built has its default one.
        if (window_.isVisible()) save();
        break;
      // No visibility test here: Qt sends Hide after the widget is hidden, so the test would drop
      // this save.
      case QEvent::Close:
      case QEvent::Hide:
        save();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelmora
