#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QObject>

class QWidget;

namespace kelmora {

class Defaults;

// Remembers a top-level window's size and position under a frame name ("Kelmora.MainWindow") in user
// defaults, as the platform's frame autosave does: the stored frame is restored when the autosave is
// made (call it before the window is first shown), and the frame is stored again whenever the window
// is shown, moves, is resized or closes, and when the application quits (the defaults coalesce the
// writes). A stored frame that does not fit any
// screen is moved onto one by Qt; one that cannot be read is ignored and replaced. Owned by the window;
// main thread.
class WindowFrameAutosave : public QObject {
 public:
  WindowFrameAutosave(QWidget& window, std::shared_ptr<Defaults> defaults, std::string frameName);

  // The defaults key of a frame name: "windowFrame.<name>".
  static std::string key(std::string_view frameName);
  // True when a stored frame was restored.
  bool restored() const { return restored_; }
  // Stores the window's frame now.
  void save();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  std::shared_ptr<Defaults> defaults_;
  std::string key_;
  bool restored_ = false;
};

}  // namespace kelmora
