#pragma once

#include <vector>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Observation/Subscription.hpp"

class QLabel;

namespace kelmora {

// A plain inspector for workspace view tests that do not build the application's: the selected photo's
// file name and the parts' review controls, where they build any. Main thread only.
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
