/*
 * Builds a footer label at nine tenths of its default font size (13 pt gives 11.7), coloured
 * through a palette role so it follows palette changes.
 */
#include "Mac/Foundation/Views/SettingsPaneText.hpp"

#include <QLabel>

#include "Mac/Foundation/L.hpp"

namespace kelmora::settings {

QLabel* footer(std::string_view key, QWidget* parent) {
  auto* label = new QLabel(qt(L::text(key)), parent);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace kelmora::settings
