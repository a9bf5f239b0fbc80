#pragma once

#include <functional>
#include <string_view>

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>
#include <QStyle>
#include <QWidget>

class QLabel;

// Small building blocks of the receive views.
namespace kelmora::ReceiveWidgets {

inline QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// For a container that paints nothing of its own and lays its children out from its top left: a change of
// its size repaints only what it newly shows and the children that moved, not all of it. The page grows
// and shrinks by a card whenever a file starts and ends; without this, each time every visible part of
// it above the card (the tiles, the header) was painted again as well.
inline void keepsContentsOnResize(QWidget* container) {
  container->setAttribute(Qt::WA_StaticContents);
}

// The catalog text of `key`.
QString catalogText(std::string_view key);

// A label that never interprets its text as markup: phones choose their names and file names freely.
QLabel* plainLabel(const QString& text, QWidget* parent);

// `label`'s font scaled by `factor` and made semibold or not.
void styleFont(QLabel* label, qreal factor, bool semibold);

// A plain label of `text` in the secondary colour, its font scaled by `factor`.
QLabel* captionedLabel(const QString& text, QWidget* parent, qreal factor = 0.85);

// The secondary text colour of `palette`.
QColor secondaryColor(const QPalette& palette);
void makeSecondary(QLabel* label);

// The pixmap kept under `key` for the application's life, made by `make` the first time. For the few
// fixed images views draw in every row.
QPixmap keptPixmap(const QString& key, const std::function<QPixmap()>& make);

// The style's standard icon of `which` drawn at `size` × `size` for `widget`, kept: the style loads its
// icon files anew on every request, which otherwise is much of what a settings pane costs to build
// each time it is shown.
QPixmap standardPixmap(const QWidget* widget, QStyle::StandardPixmap which, int size);

// The status colours of the dashboard's dots.
QColor connectedColor();
QColor pairingColor();
QColor idleColor(const QPalette& palette);

// A filled circle of a fixed diameter, hidden from accessibility.
class Dot : public QWidget {
 public:
  Dot(int diameter, QColor color, QWidget* parent = nullptr);
  QColor color() const { return color_; }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int diameter_;
  QColor color_;
};

// The chevron of a disclosure: pointing right, or down while what it discloses is open.
class DisclosureChevron : public QWidget {
 public:
  DisclosureChevron(bool open, QWidget* parent);
  void setOpen(bool open);
  bool isOpen() const { return open_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool open_;
};

// The rounded card background of the dashboard (`DashboardCardBackground`): the control background
// with a separator edge, or an accent edge when highlighted.
class DashboardCard : public QFrame {
 public:
  explicit DashboardCard(QWidget* parent = nullptr, bool highlighted = false);
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool highlighted_;
};

}  // namespace kelmora::ReceiveWidgets
