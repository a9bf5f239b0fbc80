#pragma once

class QLabel;

namespace kelmora {

// Makes the label's text selectable with the mouse, as Qt::TextSelectableByMouse does, but only once
// the pointer reaches it: a selectable label carries a whole text document, and views that show a
// few hundred of them (a folder library) spent most of their build and layout on documents nobody
// selects in. The first pointer entry or press turns selection on before the label sees the event, so
// a drag to select works from the first press. Main thread.
void makeSelectableOnPointer(QLabel* label);

}  // namespace kelmora
