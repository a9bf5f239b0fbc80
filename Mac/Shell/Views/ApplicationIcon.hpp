#pragma once

#include <QIcon>

namespace kelmora {

// Kelmora's own icon in every size the build carries (16 to 256 pixels), from the application's
// resources; the same drawing the desktop entry names. Main thread.
QIcon applicationIcon();

// Gives the application its icon and its desktop entry ("app.kelmora.mac"), so window lists, docks and
// the Wayland compositor show the launcher's icon and name. Call once after the QApplication exists.
void installApplicationIdentity();

}  // namespace kelmora
