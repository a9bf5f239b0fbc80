#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace kelmora {

// A column of widget rows of which only those in (or next to) the visible part of the enclosing scroll
// area exist. A long list then costs what its visible rows cost to build and lay out, not what all of
// them do; a row is made the first time it comes into view (or its neighbour takes the keyboard focus)
// and kept until the rows are set again. Rows not yet made take the height `estimate` gives; a made row
// takes its own height for the column's width, and the rows after it move.
//
// The column lays its rows out itself (one below the other, the column's width) and reports the total
// height through heightForWidth, so it sits in any layout. Without a scroll area around it every row is
// made. Main thread; the factory and estimate are called on it.
class LazyRowColumn : public QWidget {
 public:
  // Makes row `index` as a child of `parent`; never null.
  using Factory = std::function<QWidget*(int index, QWidget* parent)>;
  // The expected height of row `index` at `width`, for rows not made yet.
  using Estimate = std::function<int(int index, int width)>;

  explicit LazyRowColumn(QWidget* parent = nullptr);
  ~LazyRowColumn() override;

  // Drops every row and starts over with `count` rows.
  void setRows(int count, Factory make, Estimate estimate);
  int count() const { return static_cast<int>(rows_.size()); }
  // The row widget, or null while it has not been made.
  QWidget* rowWidget(int index) const;
  // Makes the row now (a caller about to reach into it).
  QWidget* ensureMade(int index);
  // Keyboard focus enters the rows after this widget and leaves them for what followed it.
  void setFocusPredecessor(QWidget* widget) { focusPredecessor_ = widget; }

  void setSpacing(int spacing) { spacing_ = spacing; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QWidget* widget = nullptr;
    int height = -1;  // measured at measuredWidth_, or -1
  };

  int rowHeight(int index, int width) const;
  void placeRows();
  void makeVisibleRows();
  void watchScrollArea();
  void orderFocus();
  void onFocusChanged(QWidget* now);
  QWidget* make(int index);

  std::vector<Row> rows_;
  Factory make_;
  Estimate estimate_;
  int spacing_ = 0;
  int measuredWidth_ = -1;
  bool placing_ = false;
  // The enclosing scroll area and its viewport, held as plain widgets: the viewport's events go on
  // while the area is destroyed around it, by then no longer a scroll area.
  QPointer<QWidget> scrollArea_;
  QPointer<QWidget> viewport_;
  QPointer<QWidget> focusPredecessor_;
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
};

}  // namespace kelmora
