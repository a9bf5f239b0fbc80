#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace kelmora::ShootingsOverviewStyle {

// The overview's status colours, chosen against the palette at paint time so a switch between light and
// dark appearance recolours them: live green and paused amber, as the rest of the application shows them.
bool isDark(const QPalette& palette);
QColor live(const QPalette& palette);
QColor warning(const QPalette& palette);
// The label colour (window text) at `opacity`.
QColor label(const QPalette& palette, double opacity);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor separator(const QPalette& palette);

// Text styles relative to the widget's body font, in the proportions of the design (13 pt body).
QFont headline(const QFont& body);     // 13 pt semibold
QFont callout(const QFont& body);      // 12 pt
QFont caption(const QFont& body);      // 10 pt
QFont subheadline(const QFont& body);  // 11 pt
QFont title2(const QFont& body);       // 17 pt
QFont title3(const QFont& body);       // 15 pt

}  // namespace kelmora::ShootingsOverviewStyle
