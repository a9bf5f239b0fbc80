#pragma once

#include <QString>

namespace kelmora {

// A tooltip that shows `text` exactly as it stands. Qt renders a tooltip as rich text whenever
// Qt::mightBeRichText says it might be, so a name a phone, a file or a catalog chose ("<b>x</b>",
// "<img src=…>") would be styled or would load a picture; such text is escaped and kept on one line, as
// a plain tooltip is. Any other text is returned unchanged.
QString plainToolTip(const QString& text);

}  // namespace kelmora
