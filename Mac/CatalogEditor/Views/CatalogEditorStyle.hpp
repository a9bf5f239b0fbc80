#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>

#include <string_view>

// Small pieces the catalog editor's views share: plain-text labels (names come from phones and files)
// and the two status colours, light and dark, matching the application's status palette.
namespace kelmora::CatalogEditorStyle {

inline QString text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline QLabel* plainLabel(const QString& content, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(content);
  return label;
}

inline bool isDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

inline QColor warning(const QPalette& palette) {
  return QColor::fromRgb(isDark(palette) ? 0xFFB547 : 0xA86400);
}
inline QColor danger(const QPalette& palette) {
  return QColor::fromRgb(isDark(palette) ? 0xFF5D61 : 0xC9282B);
}

}  // namespace kelmora::CatalogEditorStyle
