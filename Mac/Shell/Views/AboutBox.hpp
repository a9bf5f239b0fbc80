#pragma once

class QMessageBox;
class QWidget;

namespace kelmora {

// Opens the about box over `parent` (window-modal, deleted when closed): the product's name and icon,
// its version with the build number ("Version 0.1.0 (212)") and the build line ("Build: 14.03.2025 ·
// 09:05:00"). Returns the box, which is already open. Main thread.
QMessageBox* openAboutBox(QWidget* parent);

}  // namespace kelmora
