#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Viewer/ShootingInspectorPane.hpp"

class QLabel;
class QToolButton;

namespace kelmora {

class ShootingAttributesPage;
class ShootingCropControls;
class ShootingCropFooter;
class ShootingCropSession;
class ShootingFilesPage;
class ShootingInspectorAdjustments;
struct ShootingInspectorState;

// The inspector column of the workspace window: the tab bar of the four pages, the header with the
// page's title and the review controls, the scrolling page, and the crop footer while the crop page is
// shown. It keeps the chosen page in the user defaults and owns the window's crop
// session, whose commands it answers as the view's inspector part and which it hands to the crop
// canvas. It follows the workspace model, the viewer's bitmaps and the edits component
// itself. Main thread only; Qt owns it, the context outlives it.
class ShootingInspector : public ShootingInspectorPart {
 public:
  ShootingInspector(ShootingLiveViewContext& context, QWidget* parent);
  ~ShootingInspector() override;

  ShootingCropSession& cropSession() const { return *crop_; }
  bool cropEditing() const override;
  bool cropDraftIsDirty() const override;
  void applyCrop() override;
  void cancelCrop() override;
  ShootingInspectorState& state() const { return *state_; }
  QToolButton* tabButton(ShootingInspectorPane pane) const;
  QLabel* title() const { return title_; }
  ShootingInspectorAdjustments* adjustmentsPage() const { return adjustments_; }
  ShootingCropControls* cropPage() const { return cropControls_; }
  ShootingAttributesPage* attributesPage() const { return attributes_; }
  ShootingFilesPage* filesPage() const { return files_; }
  ShootingCropFooter* cropFooter() const { return footer_; }

  // Rebuilds the shown page from the workspace now (changes otherwise refresh on the next event turn).
  void refresh();

 private:
  // The constructor's steps.
  void makeCropSession();
  void buildLayout();
  void scheduleRefresh();
  void observe();

  ShootingLiveViewContext& context_;
  std::unique_ptr<ShootingInspectorState> state_;
  std::unique_ptr<ShootingCropSession> crop_;
  std::deque<Subscription> subscriptions_;
  QToolButton* tabs_[4] = {};
  QLabel* title_ = nullptr;
  ShootingInspectorAdjustments* adjustments_ = nullptr;
  ShootingCropControls* cropControls_ = nullptr;
  ShootingAttributesPage* attributes_ = nullptr;
  ShootingFilesPage* files_ = nullptr;
  ShootingCropFooter* footer_ = nullptr;
  bool refreshQueued_ = false;
  std::optional<std::uint64_t> displayImageID_;
};

// The inspector as a child of `parent`, over the context's workspace.
ShootingInspectorPart* makeShootingInspectorPart(ShootingLiveViewContext& context, QWidget* parent);

}  // namespace kelmora
