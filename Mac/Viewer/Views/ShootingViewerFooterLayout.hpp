#pragma once

#include <QObject>

#include <vector>

class QHBoxLayout;
class QWidget;

namespace kelmora {

// Keeps the viewer footer's texts whole in a narrow viewer. The navigation group (previous, position,
// next) stands at the end of the first row that holds the row's own controls and the group at their
// natural widths (the last row takes it whatever its width). When the first row cannot hold its own
// controls whole even without the group, its trailing controls (`wrapping`, the last of its controls)
// move in their order to the start of the last row, before the group, until it can: the displayed size
// before them is never cut while a control after it could make room. The choice follows the widths the
// controls ask for, never their own places, so it does not flip back and forth. Main thread; the
// footer owns this object and outlives the rows and widgets given.
class ShootingViewerFooterLayout : public QObject {
 public:
  struct Row {
    QHBoxLayout* layout = nullptr;
    std::vector<QWidget*> controls;  // the row's own controls, before its flexible space
  };

  // `navigation` is in the first of `rows`, each of which ends in a flexible space; `wrapping` are the
  // last controls of the first row, in their order.
  ShootingViewerFooterLayout(QWidget& footer, std::vector<Row> rows, QWidget& navigation,
                             std::vector<QWidget*> wrapping = {});

  // Moves the navigation group and the trailing controls to their rows; called on the footer's resizes
  // and layout requests (a text that changed its width).
  void place();
  // The index into the rows of the one that holds the navigation group.
  std::size_t navigationRow() const { return current_; }
  // How many of the trailing controls stand in the last row.
  std::size_t wrappedCount() const { return wrapped_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The width a row with `controls` needs at their natural widths, with the group when `withNavigation`.
  int needs(const QHBoxLayout& layout, const std::vector<QWidget*>& controls, bool withNavigation) const;
  void moveTo(std::size_t navigationRow, std::size_t wrapped);

  QWidget& footer_;
  std::vector<Row> rows_;
  QWidget& navigation_;
  std::vector<QWidget*> wrapping_;
  std::size_t current_ = 0;
  std::size_t wrapped_ = 0;
  bool placing_ = false;
};

}  // namespace kelmora
