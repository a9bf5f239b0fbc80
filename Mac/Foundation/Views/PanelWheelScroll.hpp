#pragma once

class QAbstractScrollArea;

namespace kelmora {

// Keeps the mouse wheel of a scrolling panel for scrolling. A slider, spin box or combo box inside
// `area` takes the wheel only while it has keyboard focus (the user chose it, by click or Tab); over any
// other such control the wheel scrolls the panel, so scrolling down to a section never moves a value on
// the way. Scroll bars keep their wheel. One event filter on the application serves every guarded panel;
// guarding a panel twice is harmless. Main thread.
void guardPanelWheel(QAbstractScrollArea* area);

}  // namespace kelmora
