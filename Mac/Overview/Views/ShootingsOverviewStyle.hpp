#pragma once

#include <QColor>
#include <QPalette>

namespace kelmora::ShootingsOverviewStyle {

// The overview's status colours, chosen against the palette at paint time so a switch between light and
// dark appearance recolours them: live green and paused amber, as the rest of the application shows them.
// Its text sizes are Mac/Foundation/Views' InterfaceFonts.
bool isDark(const QPalette& palette);
QColor live(const QPalette& palette);
QColor warning(const QPalette& palette);
// The label colour (window text) at `opacity`.
QColor label(const QPalette& palette, double opacity);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor separator(const QPalette& palette);

}  // namespace kelmora::ShootingsOverviewStyle
