#pragma once

#include <QToolButton>

namespace kelmora {

// A compact two-line field: a small title over a value with an optional down-chevron, in a rounded box
// never smaller than 110 by 36. `emphasized` draws the box in the accent colour (the using view
// decides when). Both texts are shown verbatim, on one line each, the value cut at its end. As a tool
// button it can carry a menu; the whole box answers clicks. Main thread.
class ShootingCompactFieldChrome : public QToolButton {
  Q_OBJECT

 public:
  ShootingCompactFieldChrome(const QString& title, const QString& value, bool emphasized, bool showsChevron,
                             QWidget* parent = nullptr);

  void setContent(const QString& title, const QString& value, bool emphasized, bool showsChevron);
  QString title() const { return title_; }
  QString value() const { return value_; }
  bool emphasized() const { return emphasized_; }
  bool showsChevron() const { return showsChevron_; }
  // The value as painted at the current width (with its ellipsis when cut).
  QString shownValue() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int minimumWidth = 110;
  static constexpr int minimumHeight = 36;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont titleFont() const;
  QFont valueFont() const;
  int valueRoom(int width) const;

  QString title_;
  QString value_;
  bool emphasized_;
  bool showsChevron_;
};

}  // namespace kelmora
