#pragma once

#include <string>
#include <string_view>

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <QWidget>

class QLabel;

// Small building blocks of the shell's windows.
namespace kelmora {

inline QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A label that never interprets its text as markup: peers and files choose names freely.
QLabel* makePlainLabel(const QString& text, QWidget* parent = nullptr);

// The icon for one of the symbol names the windows use, from the desktop's icon theme; empty when the
// theme has none.
QIcon shellIcon(std::string_view symbolName);

// The theme's status colours for `palette`.
QColor shellLiveColor(const QPalette& palette);
QColor shellWarningColor(const QPalette& palette);

// A filled circle of a fixed diameter, hidden from accessibility.
class ShellDot : public QWidget {
 public:
  ShellDot(int diameter, QColor color, QWidget* parent = nullptr);
  void setColor(QColor color);
  QColor color() const { return color_; }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int diameter_;
  QColor color_;
};

// A placeholder that says which part of the window is not part of this build yet.
QWidget* makeShellPlaceholder(const QString& what, QWidget* parent = nullptr);

}  // namespace kelmora
