#pragma once

#include <set>
#include <string>

class QWidget;

namespace kelmora {

class ImageCaptureBackgroundShootingService;

// Opens the export sheet for these photos of the reviewed shooting, window-modal over `parent`, with a
// folder panel and the file manager's reveal; the sheet deletes itself when closed. Nothing opens when
// the model reviews no shooting. Main queue only.
void presentShootingOriginalExport(QWidget* parent, const ImageCaptureBackgroundShootingService& model,
                                   const std::set<std::string>& photoIDs);

}  // namespace kelmora
