#pragma once
// The two section changes the conversion session asks of the main window, posted on the default
// notification centre without payload.

namespace kelmora {

// Photos were handed over from a shooting: show the conversion section.
struct ImageConvertNavigateNotification {};
// The back-to-shooting action: show the shooting again.
struct ImageConvertNavigateBackToShootingNotification {};

}  // namespace kelmora
