#pragma once

#include <QString>
#include <QWidget>

#include "Mac/Shell/Views/KelmoraMacTheme.hpp"

namespace kelmora {

// The capsule-shaped label of a short status (folder rows, the live badge): an optional dot, the text
// on one line (elided when the pill is narrower than its text), both in the status colour, over a
// capsule of that colour at low opacity. The colour is resolved at each paint, so a change between
// light and dark appearance recolours it. The text is painted as plain text, never as markup; it is
// the pill's accessible name, so the pill reads as one element. Main thread.
class KelmoraMacStatusPill : public QWidget {
  Q_OBJECT

 public:
  KelmoraMacStatusPill(QString text, AdaptiveColor color, bool showsDot, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  bool showsDot() const { return showsDot_; }
  // The text as painted at the current width.
  QString displayedText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int dotDiameter = 7;
  static constexpr int spacing = 5;
  static constexpr int horizontalPadding = 8;
  static constexpr int verticalPadding = 3;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont captionFont() const;
  int leadingWidth() const;

  QString text_;
  AdaptiveColor color_;
  bool showsDot_;
};

}  // namespace kelmora
