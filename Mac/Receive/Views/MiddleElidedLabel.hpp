#pragma once

#include <QLabel>
#include <QString>

namespace kelmora {

// One line of plain text that keeps both ends of a long folder path and cuts its middle (or, with
// Qt::ElideLeft, keeps its end and cuts its head) to the width it is given. It asks for the whole text's
// width but gives way to anything beside it (the buttons of its row), down to nothing. Main thread.
class MiddleElidedLabel : public QLabel {
 public:
  MiddleElidedLabel(QString text, QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

  const QString& fullText() const { return full_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString full_;
  Qt::TextElideMode mode_;
};

}  // namespace kelmora
