/*
 * Turns the weak model handle into owning pointers to the model's topic members. Each accessor
 * names one member and leaves the work to topicOf, which locks the model for that call and answers
 * null when it is gone.
 */
#include "Mac/Workspace/ShootingWorkspaceTopics.hpp"

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

namespace kelmora {
namespace {

// The topic shares the model's ownership, so it cannot outlive the model while a caller holds it.
template <class Topic>
std::shared_ptr<Topic> topicOf(const std::weak_ptr<ImageCaptureBackgroundShootingService>& weak,
                               Topic ImageCaptureBackgroundShootingService::*member) {
  auto model = weak.lock();
  if (!model) return nullptr;
  // The address is taken before the model pointer is moved from. The returned pointer points at
  // the member but counts references on the whole model, so no topic is ever deleted by itself;
  // the last holder to let go destroys the model.
  Topic* topic = &((*model).*member);
  return std::shared_ptr<Topic>(std::move(model), topic);
}

}  // namespace

std::shared_ptr<ShootingWorkspaceFilters> ShootingWorkspaceTopics::filters() const {
  return topicOf(model_, &ImageCaptureBackgroundShootingService::filters_);
}
std::shared_ptr<ShootingWorkspaceSelection> ShootingWorkspaceTopics::selection() const {
  return topicOf(model_, &ImageCaptureBackgroundShootingService::selection_);
}
std::shared_ptr<ShootingWorkspaceMarks> ShootingWorkspaceTopics::marks() const {
  return topicOf(model_, &ImageCaptureBackgroundShootingService::marks_);
}
std::shared_ptr<ShootingWorkspaceOrder> ShootingWorkspaceTopics::order() const {
  return topicOf(model_, &ImageCaptureBackgroundShootingService::order_);
}
std::shared_ptr<ShootingWorkspaceHistory> ShootingWorkspaceTopics::history() const {
  return topicOf(model_, &ImageCaptureBackgroundShootingService::history_);
}
std::shared_ptr<ShootingWorkspaceIntake> ShootingWorkspaceTopics::intake() const {
  return topicOf(model_, &ImageCaptureBackgroundShootingService::intake_);
}

}  // namespace kelmora
