#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kelmora {

// The two clipping figures under the develop histogram, shadows first: side by side when the width holds
// both at their widest ("… 100%"), else one above the other. The arrangement and the height follow the
// width alone, never the figures, so a figure that grows during a slider drag cannot wrap to a second
// line and push the panel down under the pointer; a width too narrow even for one figure elides it.
// Main thread only.
class ShootingClippingLabels : public QWidget {
 public:
  ShootingClippingLabels(QString shadowsTitle, QString highlightsTitle, QWidget* parent = nullptr);

  // Fractions 0…1, shown rounded to whole percent.
  void setFractions(double shadows, double highlights);
  QLabel* shadows() const { return labels_[0]; }
  QLabel* highlights() const { return labels_[1]; }
  // The full text of each figure (a label may show it elided).
  QString shadowsText() const { return texts_[0]; }
  QString highlightsText() const { return texts_[1]; }
  // Whether the figures stand side by side at `width`.
  bool sideBySideAt(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // "Shadows clipped 3%": the fraction rounded to whole percent, halves away from zero.
  static QString label(const QString& title, double fraction);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The width a figure takes at its widest.
  int widest(int index) const;
  int lineHeight() const;
  void place();

  QString titles_[2];
  QString texts_[2];
  QLabel* labels_[2] = {nullptr, nullptr};
};

}  // namespace kelmora
