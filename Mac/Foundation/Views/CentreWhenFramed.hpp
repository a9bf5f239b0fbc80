#pragma once

#include <QObject>

class QWidget;

namespace kelmora {

// Centres a sheet's frame over its window's frame once more, as soon as the window manager has framed
// the sheet. A sheet placed before it is shown can only be centred on its size without title bar: the
// move that follows framing leaves it low by half its title bar and border. Where no window manager
// frames windows nothing happens. Owned by the sheet; main thread only.
class CentreWhenFramed : public QObject {
 public:
  // Watches `sheet`, which is centred over the window of its parent widget.
  static void install(QWidget& sheet);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit CentreWhenFramed(QWidget& sheet);

  QWidget& sheet_;
  bool done_ = false;
};

}  // namespace kelmora
