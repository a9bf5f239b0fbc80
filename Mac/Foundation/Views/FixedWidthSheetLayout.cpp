#include "Mac/Foundation/Views/FixedWidthSheetLayout.hpp"

#include <algorithm>

namespace kelmora {

FixedWidthSheetLayout::FixedWidthSheetLayout(int width, QWidget* sheet, int minimumHeight)
    : QVBoxLayout(sheet), width_(width), minimumHeight_(minimumHeight) {
  // A fixed-size constraint sizes the sheet to this layout's size hint each time the layout is
  // activated, and a height-for-width content is measured at the hinted width.
  setSizeConstraint(QLayout::SetFixedSize);
}

QSize FixedWidthSheetLayout::sizeHint() const {
  QSize hint = QVBoxLayout::sizeHint();
  hint.setWidth(width_);
  hint.setHeight(std::max(hint.height(), minimumHeight_));
  return hint;
}

int FixedWidthSheetLayout::heightForWidth(int width) const {
  return std::max(QVBoxLayout::heightForWidth(width), minimumHeight_);
}

}  // namespace kelmora
