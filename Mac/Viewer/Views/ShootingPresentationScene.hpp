#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace kelmora {

class ImageCaptureBackgroundShootingService;

// Where the viewer meets the application's window scene "shooting-presentation" without including the
// shell: the shell installs `open` (build or bring forward the scene's window) and `window` (the open
// one, or null); the viewer names the workspace model whose mirror the window shows. Main thread only.
struct ShootingPresentationScene {
  std::function<QWidget*()> open;
  std::function<QWidget*()> window;
  // The model whose presentation mirror a window built now shows (held weakly).
  std::weak_ptr<ImageCaptureBackgroundShootingService> source;

  static ShootingPresentationScene& shared();
};

}  // namespace kelmora
