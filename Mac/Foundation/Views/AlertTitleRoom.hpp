#pragma once

class QMessageBox;

namespace kelmora {

// Keeps `box` wide enough for its whole window title, in the bold face title bars use, beside a title
// bar's icon and buttons. A message box is only as wide as its texts, and a window manager cuts a wider
// title in the middle ("Move this …the Trash?", "Ext…itor"). The room is measured each time the box
// shows, so it may be called as soon as the box is made: later titles, texts and icons are taken into
// account. Main thread only.
void keepRoomForTitle(QMessageBox& box);

}  // namespace kelmora
