#pragma once

namespace kelmora {

// Whether the shooting section shows the workspace. Pure.
namespace ShootingWorkspacePresentation {

// An opened live shooting always shows; otherwise a save-to-folder session shows unless the workspace
// was hidden.
constexpr bool shows(bool hasOpenedLiveSession, bool hasImageCaptureSession, bool imageCaptureSuppressed) {
  return hasOpenedLiveSession || (hasImageCaptureSession && !imageCaptureSuppressed);
}

}  // namespace ShootingWorkspacePresentation

}  // namespace kelmora
