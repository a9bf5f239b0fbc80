#pragma once

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

namespace kelmora::test {

// Sets the model's transfer counts as the camera transfer service reports them (noteTransferProgress):
// the counts it shows now, with `change` made to them.
template <class Change>
void noteTransferProgress(ImageCaptureBackgroundShootingService& model, Change change) {
  ShootingSessionProgress progress;
  progress.total = model.sessionTotal.value();
  progress.queued = model.sessionQueued.value();
  progress.transferring = model.transferringCount.value();
  progress.received = model.receivedCount.value();
  progress.failed = model.errorCount.value();
  progress.remaining = model.sessionRemaining.value();
  change(progress);
  model.noteTransferProgress(progress);
}

}  // namespace kelmora::test
