#pragma once

#include <QFont>

class QAbstractButton;

namespace kelmora::InterfaceFonts {

// Text styles relative to the widget's body font, in the proportions of the design (13 pt body), so
// the overview and the banners it shares with the live panel keep one scale.
QFont headline(const QFont& body);     // 13 pt semibold
QFont callout(const QFont& body);      // 12 pt
QFont caption(const QFont& body);      // 10 pt
QFont subheadline(const QFont& body);  // 11 pt
QFont title2(const QFont& body);       // 17 pt
QFont title3(const QFont& body);       // 15 pt

// A button at the small control size: its label in the 11 pt style and a symbol to match, for the
// secondary actions that sit beside a row's text rather than lead it.
void makeSmallControl(QAbstractButton& button);

}  // namespace kelmora::InterfaceFonts
