#pragma once

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

namespace kelmora {

// The workspace model: the observable model behind the shooting workspace, its published values each
// written by one owner (the model or one of its topics). The class keeps the name the camera service
// gave it; see ImageCaptureBackgroundShootingService for its contract and for which topic owns which
// value.
using ShootingWorkspaceModel = ImageCaptureBackgroundShootingService;

}  // namespace kelmora
