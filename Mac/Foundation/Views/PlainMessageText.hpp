#pragma once

#include <QString>

class QMessageBox;

namespace kelmora {

// Sets `box`'s informative text, shown as it stands. QMessageBox::setTextFormat reaches its main text
// only: the informative text stays rich text whenever Qt::mightBeRichText says it might be, with its
// links opened, so a shooting's, a folder's or an attribute's name in it could style itself, load a
// picture or offer a link. Main thread only.
void setPlainInformativeText(QMessageBox& box, const QString& text);

}  // namespace kelmora
