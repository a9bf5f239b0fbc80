#pragma once

#include <QLayout>
#include <QList>

namespace kelmora {

// Lays its widgets out left to right and starts a new line when the next one would not fit, like words
// in a paragraph; `spacing` goes between neighbours and between lines. Each pass measures every item
// again (a widget wider than the line is measured at the line's width) and leaves the line breaking
// to the shared flow arrangement. For short rows of buttons; main thread.
class ShootingWrappingHStack : public QLayout {
  Q_OBJECT

 public:
  explicit ShootingWrappingHStack(double spacing, QWidget* parent = nullptr);
  ~ShootingWrappingHStack() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  double flowSpacing_;
  QList<QLayoutItem*> items_;
};

}  // namespace kelmora
