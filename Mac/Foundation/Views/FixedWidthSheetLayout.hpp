#pragma once

#include <QVBoxLayout>

class QWidget;

namespace kelmora {

// The column of a sheet that is a given width and exactly as tall as its content at that width, with
// the window manager told so (minimum and maximum size alike). A sheet whose height was left free is a
// resizable window, which a window manager decorates with a resize handle: a thin strip under the sheet
// that only stretches empty space below its buttons. The height follows the content as rows appear or
// wrap, but never below `minimumHeight`; content wider than the sheet is squeezed to it, never widens
// it. Main thread only; owned by `sheet`, whose top-level layout it becomes.
class FixedWidthSheetLayout : public QVBoxLayout {
 public:
  FixedWidthSheetLayout(int width, QWidget* sheet, int minimumHeight = 0);

  // The content's height at the sheet's width (at least the minimum); the width is the sheet's own.
  QSize sizeHint() const override;
  int heightForWidth(int width) const override;

 private:
  int width_;
  int minimumHeight_;
};

}  // namespace kelmora
