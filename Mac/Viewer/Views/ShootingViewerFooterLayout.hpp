#pragma once

#include <QObject>

#include <vector>

class QHBoxLayout;
class QWidget;

namespace kelmora {

// Keeps the viewer footer's texts whole in a narrow viewer: the navigation group (previous, position,
// next) stands at the end of the first row that holds the row's own controls and the group at their
// natural widths, the first row when it can, else a later one (the last takes it whatever its width).
// The choice follows the widths the controls ask for, never the group's own place, so it does not flip
// back and forth. Main thread; the footer owns this object and outlives the rows and widgets given.
class ShootingViewerFooterLayout : public QObject {
 public:
  struct Row {
    QHBoxLayout* layout = nullptr;
    std::vector<QWidget*> controls;  // the row's own controls, before its flexible space
  };

  // `navigation` is in the first of `rows`, each of which ends in a flexible space.
  ShootingViewerFooterLayout(QWidget& footer, std::vector<Row> rows, QWidget& navigation);

  // Moves the navigation group to its row; called on the footer's resizes and layout requests (a text
  // that changed its width).
  void place();
  // The index into the rows of the one that holds the navigation group.
  std::size_t navigationRow() const { return current_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The width `row` needs with its controls and the group at their natural widths.
  int needs(const Row& row) const;

  QWidget& footer_;
  std::vector<Row> rows_;
  QWidget& navigation_;
  std::size_t current_ = 0;
  bool placing_ = false;
};

}  // namespace kelmora
