#pragma once

#include <vector>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Observation/Subscription.hpp"

class QLabel;

namespace kelmora {

// The workspace's plain inspector while the real one is not installed: the selected photo's file name
// and, when installed, the review controls. Main thread only.
class ShootingInterimInspector : public ShootingInspectorPart {
 public:
  ShootingInterimInspector(ShootingLiveViewContext& context, QWidget* parent);
  QWidget* reviewControls() const { return reviewControls_; }
  // It edits no crop.
  bool cropEditing() const override { return false; }
  bool cropDraftIsDirty() const override { return false; }
  void applyCrop() override {}
  void cancelCrop() override {}

 private:
  void refresh();

  ShootingLiveViewContext& context_;
  QLabel* name_ = nullptr;
  QWidget* reviewControls_ = nullptr;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora
