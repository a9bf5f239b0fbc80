#pragma once

#include <memory>

namespace kelmora {

class ImageCaptureBackgroundShootingService;
class ShootingWorkspaceFilters;
class ShootingWorkspaceHistory;
class ShootingWorkspaceIntake;
class ShootingWorkspaceMarks;
class ShootingWorkspaceOrder;
class ShootingWorkspaceSelection;

// The workspace model's topics as their writers reach them. The model hands its topics out read only;
// this handle, the one way to a topic's named writes, goes to whoever makes the model
// (ImageCaptureBackgroundShootingService::makeWithTopics, which the workspace assembly calls), and from
// there to the parts that write a topic, so holding the model alone never lets a part change one.
//
// It holds the model weakly: each call answers the topic while the model lives (the answer shares the
// model's lifetime while it is held) and null once the model is gone, as a part that held the model
// weakly would find it. A default-made handle answers null. Any thread, as the topic allows (the intake's
// live originals); the rest on the main queue.
class ShootingWorkspaceTopics {
 public:
  ShootingWorkspaceTopics() = default;

  std::shared_ptr<ShootingWorkspaceFilters> filters() const;
  std::shared_ptr<ShootingWorkspaceSelection> selection() const;
  std::shared_ptr<ShootingWorkspaceMarks> marks() const;
  std::shared_ptr<ShootingWorkspaceOrder> order() const;
  std::shared_ptr<ShootingWorkspaceHistory> history() const;
  std::shared_ptr<ShootingWorkspaceIntake> intake() const;

 private:
  friend class ImageCaptureBackgroundShootingService;
  explicit ShootingWorkspaceTopics(std::weak_ptr<ImageCaptureBackgroundShootingService> model)
      : model_(std::move(model)) {}

  std::weak_ptr<ImageCaptureBackgroundShootingService> model_;
};

}  // namespace kelmora
