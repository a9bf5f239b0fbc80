#pragma once

#include <QColor>
#include <QIcon>

#include <string_view>

namespace kelmora {

// The icon of one of the interface's named symbols ("chevron.backward", "play.fill", "stop.fill",
// "plus", "square.and.arrow.down", "ellipsis.circle", "camera.fill", "rectangle.stack", "tag", "folder",
// and the media kinds' "photo", "video", "video.fill", "livephoto", "photo.on.rectangle"):
// the desktop theme's icon of the same meaning when the theme has one, else a simple drawing of our own
// in the text colour of the palette it is painted with, so a button never loses its symbol on a desktop
// whose theme lacks it. A name not listed gives a null icon. Main thread only.
QIcon symbolIcon(std::string_view symbol);
// Our drawing of the symbol in `color`, whatever the theme holds (a theme's icons cannot be tinted): for
// symbols drawn in a colour of their own, as the live colour of the capture heading.
QIcon tintedSymbolIcon(std::string_view symbol, const QColor& color);

}  // namespace kelmora
