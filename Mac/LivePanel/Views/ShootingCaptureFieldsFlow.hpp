#pragma once

#include <QLayout>
#include <QList>

namespace kelmora {

// The live panel's capture fields in wrapping rows: items left to right at their ideal size, a new row
// when the next item would pass the width, `spacing` between neighbours and between rows, each row's
// items sharing its top edge (ShootingCaptureFieldsFlowLayout decides the breaks). Items are never
// stretched, shrunk or reordered; one wider than the layout gets a row of its own and overflows it.
// The ideal size is the one-row arrangement; the height follows the width. Main thread.
class ShootingCaptureFieldsFlow : public QLayout {
  Q_OBJECT

 public:
  explicit ShootingCaptureFieldsFlow(double spacing, QWidget* parent = nullptr);
  ~ShootingCaptureFieldsFlow() override;

  double flowSpacing() const { return flowSpacing_; }

  void addItem(QLayoutItem* item) override;
  // Puts `widget` at `index` (clamped to the end).
  void insertWidget(int index, QWidget* widget);
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  // The widest item: below that nothing can wrap any further.
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  double flowSpacing_;
  QList<QLayoutItem*> items_;
};

}  // namespace kelmora
