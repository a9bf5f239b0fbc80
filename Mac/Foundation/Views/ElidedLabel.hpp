#pragma once

#include <QLabel>
#include <QString>

namespace kelmora {

// A one-line plain-text label for names (shootings, phones, folders) that may be longer than the room
// they get: it shows as much as fits with "…" at the end and gives the whole name as its tooltip while it
// is clipped (above a tooltip of its own, when it has one). The text is never read as markup, and the
// accessible name is always the whole text. Its preferred width is the whole text's; it can shrink to the
// ellipsis alone. Main thread.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return fullText_; }
  // True while the shown text is shorter than the whole text.
  bool isElided() const { return elided_; }
  // A tooltip the label always shows, under the whole text while that is clipped.
  void setOwnToolTip(const QString& toolTip);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int horizontalChrome() const;
  int fullTextWidth() const;
  void updateShownText();

  QString fullText_;
  QString ownToolTip_;
  bool elided_ = false;
};

}  // namespace kelmora
