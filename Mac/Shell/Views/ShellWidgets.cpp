/*
 * Builds the shell's small shared pieces: plain labels, theme icons, status colours, a painted dot
 * and a placeholder. The widgets are created with new and belong to the parent they are given, or
 * to the caller until a layout or parent adopts them.
 */
#include "Mac/Shell/Views/ShellWidgets.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/Views/KelmoraMacTheme.hpp"

namespace kelmora {

QLabel* makePlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  // The format is set before the text, so QLabel's automatic detection of rich text doesn't get to
  // see the string.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QIcon shellIcon(std::string_view symbolName) {
  // Symbol names of the windows mapped onto freedesktop icon names.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kIcons{{
      {"iphone.and.arrow.forward", "phone"},
      {"arrow.up.forward.app", "document-send"},
      {"camera", "camera-photo"},
      {"arrow.triangle.2.circlepath.camera", "view-refresh"},
      {"dot.radiowaves.left.and.right", "network-wireless"},
      {"square.stack.3d.up", "folder-pictures"},
      {"lock.fill", "security-high"},
      {"iphone", "phone"},
      {"sidebar.leading", "view-split-left-right"},
      {"gearshape", "preferences-system"},
  }};
  // A linear search over ten entries; \"camera\" gives \"camera-photo\", for example. The whole
  // name must match, so \"iphone\" isn't taken for the longer name that begins with it.
  for (const auto& [symbol, themeName] : kIcons) {
    if (symbol == symbolName) {
      return QIcon::fromTheme(toQString(themeName));
    }
  }
  // An unmapped symbol gives a null icon, the same kind of result as a theme without the icon.
  return {};
}

QColor shellLiveColor(const QPalette& palette) {
  return KelmoraMacTheme::live().resolved(palette);
}

QColor shellWarningColor(const QPalette& palette) {
  return KelmoraMacTheme::warning().resolved(palette);
}

ShellDot::ShellDot(int diameter, QColor color, QWidget* parent)
    : QWidget(parent), diameter_(diameter), color_(color) {
  setFixedSize(diameter, diameter);
  setAccessibleName(QString());
}

void ShellDot::setColor(QColor color) {
  color_ = color;
  // Schedules a repaint through the event loop; several colour changes in one turn can merge into
  // one paint.
  update();
}

void ShellDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Without a pen no outline is drawn around the disc, which then shows in the one colour.
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  painter.drawEllipse(rect());
}

QWidget* makeShellPlaceholder(const QString& what, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  QLabel* label = makePlainLabel(
      toQString(L::format("mac.shell.placeholder", {CatalogArgument(what.toStdString())})), box);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setObjectName("shellPlaceholder");
  // Equal stretches above and below keep the label vertically centred.
  layout->addStretch();
  layout->addWidget(label);
  layout->addStretch();
  return box;
}

}  // namespace kelmora
