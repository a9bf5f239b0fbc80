#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Mac/CameraTransfer/CameraTransferService.hpp"
#include "Mac/Workspace/ShootingWorkspaceTopics.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;

// The application's camera transfer service: cameras on USB through libgphoto2, the shared ledger and
// session index, the session's destination from the receiver (`acquireDestination`, main queue), and the
// workspace model as its host (session, counters, destination label, the status line's text, the
// capture identities of network receipts, the workspace reset when a session begins), and the model's
// progress and queue-count hooks pointed back at the service (its intake and viewer report there, as the
// service alone knows the camera's queue). `options` gives the destination and may replace the cameras,
// ledger, index and folders; its host is filled here. `topics` are the model's. Main queue.
std::shared_ptr<CameraTransferService> makeApplicationCameraTransfer(
    const std::shared_ptr<ImageCaptureBackgroundShootingService>& model, ShootingWorkspaceTopics topics,
    CameraTransferService::Options options);

}  // namespace kelmora
